// A negative figure on each screen that draws one reads with its minus first: left of the
// digits on the screen, as a left-to-right figure is read inside the right-to-left page. The
// shift close's shortage, the till's promotion line, the sale summary's and the order details'
// discount, the recipe card's profit and margin, and the invoice form's discounts.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  asOwner,
  closeShiftKeepingAll,
  firstRun,
  openPage,
  openShift,
  openTab,
  OWNER,
  readsMinusFirst,
  screenshotPath,
  setup,
  signIn,
} from "./harness.mjs";

test("at the counter a shortage, a promotion and a discount read with the minus left of the digits", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await product(drinks.id, "شاي", 4500);
  await call("promotion_save", {
    promotion: { name: "خصم الافتتاح", kind: "PERCENT", percent: 20, couponCode: "open20", isActive: true, days: [] },
  });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await openShift(page, "100");

  // Two teas at 45.00 with a coupon of twenty percent: the promotion line takes 18.00.
  const tea = page.locator('.pos-tile[data-product="شاي"]');
  await tea.click();
  await tea.click();
  await page.getByRole("button", { name: "+ كوبون خصم" }).click();
  await page.getByLabel("كود الكوبون").fill("open20");
  await readsMinusFirst(page.locator(".pos-promo").first(), "-18.00", "the till's promotion line");
  await page.screenshot({ path: screenshotPath("signed-figures-till.png") });

  // The sale summary's discount.
  await page.locator(".pos-checkout").click();
  const checkout = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  await checkout.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  const summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
  await summary.locator('[data-total="paid"]').getByText("72.00 ج.م").waitFor();
  await readsMinusFirst(summary.locator(".pos-total-row", { hasText: "الخصم:" }), "-18.00", "the sale summary's discount");
  await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();

  // The shift closes 60.00 short of the 100.00 float and the 72.00 sold.
  const row = await closeShiftKeepingAll(page, "112");
  await readsMinusFirst(row("variance"), "-60.00", "the shift close's shortage");
  await page.screenshot({ path: screenshotPath("signed-figures-shift-close.png") });
  await page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" }).getByRole("button", { name: "إغلاق التقرير" }).click();

  // An order of table 5 with a discount of 14.00, accepted: its details in the inbox.
  const five = await call("create_table", { input: { tableNumber: "5" } });
  const teaId = Number(backend.sql("SELECT id FROM products WHERE name = 'شاي';").trim());
  const order = await call("create_unified_order", {
    input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: five.id, items: [{ productId: teaId, quantity: 1 }], paymentMethod: "CASH" },
  });
  backend.sql(`UPDATE orders SET discount_cents = 1400, total_cents = total_cents - 1400 WHERE id = ${order.id};`);
  await call("update_order_status", { input: { orderId: order.id, status: "ACCEPTED" } });
  await openTab(page, "INBOX");
  await page.locator(`.inbox-card[data-order="${order.orderNumber}"]`).getByRole("button", { name: "التفاصيل" }).click();
  const details = page.getByRole("dialog", { name: `تفاصيل الطلب #${order.orderNumber}` });
  await readsMinusFirst(details.locator(".pos-total-row", { hasText: "الخصم" }), "-14.00", "the order details' discount");
  // The codes of the order read in the page's words, its type and channel too.
  assert.match(await details.locator(".order-details-line").innerText(), /^طاولة • QR الطاولة • /);
  await details.getByText("مقبول", { exact: true }).waitFor();
  await details.getByText("كاش (لسه ما اتدفعش)", { exact: true }).waitFor();
  await details.getByRole("button", { name: "إغلاق", exact: true }).last().click();
  assert.deepEqual(page.problems, []);
});

test("in the back office a loss-making recipe and an invoice's discounts read with the minus left of the digits", async (t) => {
  const { backend, browser } = await setup(t, { viewport: { width: 1280, height: 1400 } });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const cocktail = await product(drinks.id, "كوكتيل", 1500);
  const fruit = await call("create_raw_material", {
    input: {
      sku: "RM-FRUIT",
      name: "فاكهة مشكلة",
      category: "PACKAGING",
      baseUnit: "PCS",
      initialStockMilli: 10_000,
      minimumThresholdMilli: 0,
      costPerBaseUnitMilliCents: 3_764_000,
    },
  });
  const fruitId = typeof fruit === "number" ? fruit : fruit.id;
  await call("set_product_recipe", { input: { productId: cocktail.id, items: [{ rawMaterialId: fruitId, quantityMilli: 1000, isCritical: true }] } });
  await call("create_supplier", {
    input: { name: "مورد الفاكهة", contactPerson: null, phone: null, email: null, address: null, taxNumber: null, notes: null },
  });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);

  // A cocktail sold at 15.00 whose fruit costs 37.64: 22.64 lost, a margin of -150.9%.
  await openTab(page, "RECIPES");
  const main = page.locator(".recipes-main");
  await main.getByRole("heading", { name: "كوكتيل" }).waitFor();
  const figure = (label) => main.locator(".stat-card", { hasText: label }).locator("strong");
  await readsMinusFirst(figure("مجمل الربح التقديري"), "-22.64", "the recipe card's profit");
  await readsMinusFirst(figure("هامش الربح"), "-150.9%", "the recipe card's margin");
  await page.screenshot({ path: screenshotPath("signed-figures-recipe.png") });

  // An invoice line of 13.00 with ten percent off, and one pound off the invoice.
  await openTab(page, "PURCHASES");
  await page.getByRole("button", { name: "فاتورة مشتريات جديدة" }).click();
  const form = page.getByRole("dialog", { name: "إنشاء فاتورة مشتريات جديدة" });
  await form.locator(".picker-closed").click();
  await form.getByPlaceholder("اكتب اسم الخامة…").fill("فاكهة");
  await form.getByPlaceholder("اكتب اسم الخامة…").press("Enter");
  await form.getByLabel("سعر القطعة (ج.م)").fill("13");
  await form.getByLabel("خصم الصنف %").fill("10");
  await form.getByRole("button", { name: "+ إضافة" }).click();
  await form.getByLabel("أو خصم بمبلغ (ج.م)").fill("1");
  const total = (label) => form.locator(".invoice-totals > div", { hasText: label });
  await readsMinusFirst(total("خصم الأصناف"), "-1.30", "the invoice form's line discount");
  await readsMinusFirst(total("خصم الفاتورة"), "-1.00", "the invoice form's invoice discount");
  await page.screenshot({ path: screenshotPath("signed-figures-invoice-form.png") });
  assert.deepEqual(page.problems, []);
});
