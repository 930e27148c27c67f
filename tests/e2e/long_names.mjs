// Records whose names are one long word, on everything the screens list, and what of a screen
// then sticks out of the window: the same data and the same measure in both engines.

// One word of `letters` Arabic letters: nothing a line may break at.
export const longName = (head, letters = 60) => (head + "ابتثجحخدذرزسشصضطظعغفقكلمنهوي".repeat(8)).slice(0, letters);

// What of the screen sticks out of the main area or the window, and the rows' buttons that are
// not inside the area's width.
export function overflow() {
  const main = document.querySelector("main.main-area");
  const box = main.getBoundingClientRect();
  const out = [];
  if (document.documentElement.scrollWidth > window.innerWidth) out.push(`page ${document.documentElement.scrollWidth} px`);
  if (main.scrollWidth > main.clientWidth + 1) out.push(`main area ${main.scrollWidth} px in ${main.clientWidth}`);
  for (const button of main.querySelectorAll("table button")) {
    const r = button.getBoundingClientRect();
    if (r.width > 0 && (r.left < box.left - 1 || r.right > box.right + 1)) out.push(`«${button.textContent.trim()}» out of view`);
  }
  return [...new Set(out)];
}

// Seeds them through the backend as the owner (`call`); `withSize` is one more product that
// gets the size group.
export async function seedLongNames(call, withSize = null) {
  const category = await call("create_category", { input: { name: longName("قسم") } });
  const products = [];
  for (let i = 0; i < 8; i++)
    products.push(
      await call("create_product", {
        input: { categoryId: category.id, name: longName(`صنف${i}`), costPriceCents: 0, sellingPriceCents: 99_999_999, stock: 999_999_999, trackInventory: true },
      }),
    );
  const size = await call("create_modifier_group", { input: { name: longName("الحجم", 40), isRequired: true, allowMultiple: false } });
  await call("create_modifier_option", { input: { groupId: size, name: longName("كبير", 40), priceDeltaCents: 1000 } });
  const addons = await call("create_modifier_group", { input: { name: longName("إضافات", 40), isRequired: false, allowMultiple: true } });
  await call("create_modifier_option", { input: { groupId: addons, name: longName("شوت", 40), priceDeltaCents: 1500 } });
  for (const groupId of [size, addons]) await call("link_product_modifier", { input: { productId: products[0].id, groupId } });
  if (withSize) await call("link_product_modifier", { input: { productId: withSize.id, groupId: size } });
  const material = await call("create_raw_material", {
    input: { sku: longName("RM", 30), name: longName("مادة"), category: "PACKAGING", baseUnit: "PCS", initialStockMilli: 0, minimumThresholdMilli: 1000, costPerBaseUnitMilliCents: 12_500 },
  });
  const supplier = await call("create_supplier", {
    input: { name: longName("مورد"), contactPerson: longName("مسؤول"), phone: null, email: null, address: longName("عنوان"), taxNumber: null, notes: null },
  });
  await call("create_purchase_invoice", {
    input: {
      supplierId: supplier.id,
      supplierInvoiceRef: longName("فاتورة", 40),
      invoiceDate: "2026-02-10",
      dueDate: null,
      taxCents: 0,
      notes: null,
      items: [{ rawMaterialId: material.id, quantityMilli: 50_000, unitCostMilliCents: 12_500, discountPercent: null }],
      discountPercent: null,
      discountAmountCents: null,
    },
  });
  await call("create_table", { input: { tableNumber: longName("ط", 20), displayLabel: longName("منطقة") } });
  await call("create_user", { input: { username: "longname", fullName: longName("موظف"), role: "CASHIER", pin: "1357" } });
  await call("customer_save", { phone: "01055554444", name: longName("عميل"), notes: longName("ملاحظة") });

}
