// Purchasing from the page: a supplier made with its form, a purchase invoice drafted with the
// invoice form and its live totals, edited, received into stock, paid in part from the safe;
// the payables, the invoice details and the supplier's statement.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, closeBanners, firstRun, notice, openPage, openTab, refusal, screenshotPath, setup } from "./harness.mjs";

const navBadge = (page, key, text) => page.locator(`nav .nav-item[data-tab="${key}"]`).getByText(text, { exact: true }).waitFor();

async function pick(form, name) {
  await form.locator(".picker-closed").click();
  await form.getByPlaceholder("اكتب اسم الخامة…").fill(name);
  await form.getByPlaceholder("اكتب اسم الخامة…").press("Enter");
}

test("a supplier, an invoice drafted, received and paid in part, the payables and the statement", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const material = (sku, name, baseUnit, costPerBaseUnitMilliCents) =>
    call("create_raw_material", {
      input: { sku, name, category: "COFFEE_BEANS", baseUnit, initialStockMilli: 0, minimumThresholdMilli: 0, costPerBaseUnitMilliCents },
    });
  const beans = await material("RM-1", "بن برازيلي", "G", 5_000);
  const milk = await material("RM-2", "لبن كامل", "ML", 44_000);

  // --- the supplier ---
  await openTab(page, "SUPPLIERS");
  await page.getByText("لم يتم العثور على أي موردين", { exact: true }).waitFor();
  await page.getByRole("button", { name: "إضافة مورد جديد" }).click();
  const form = page.getByRole("dialog", { name: "إضافة مورد جديد" });
  await form.getByRole("button", { name: "تسجيل المورد" }).click();
  await refusal(page, "اسم المورد مطلوب");
  await form.getByLabel(/^اسم المورد \/ الشركة/).fill("شركة البن الذهبي");
  await form.getByLabel("الشخص المسؤول (جهة الاتصال)").fill("  أ. سامح ");
  await form.getByLabel("رقم الهاتف").fill("01001234567");
  await form.getByLabel("البريد الإلكتروني").fill("sameh@");
  await form.getByRole("button", { name: "تسجيل المورد" }).click();
  // The page refuses the malformed address itself, in its own words: nothing is stored.
  await refusal(page, "البريد الإلكتروني غير صحيح");
  assert.deepEqual(await call("list_suppliers", { filter: {} }), []);
  await form.getByLabel("البريد الإلكتروني").fill("sameh@example.com");
  await form.getByLabel("العنوان / المقر").fill("العبور");
  await form.getByRole("button", { name: "تسجيل المورد" }).click();
  await notice(page, 'تم تسجيل المورد "شركة البن الذهبي" بنجاح');
  await form.waitFor({ state: "detached" });
  const supplierRow = page.locator('tr[data-supplier="شركة البن الذهبي"]');
  await supplierRow.getByText("0.00 ج.م (مسوّى)", { exact: true }).waitFor();
  await supplierRow.getByText("أ. سامح", { exact: true }).waitFor();
  await navBadge(page, "SUPPLIERS", "1");
  const [supplier] = await call("list_suppliers", { filter: {} });
  assert.deepEqual([supplier.contactPerson, supplier.taxNumber, supplier.notes], ["أ. سامح", null, null]);

  // --- the invoice form ---
  await openTab(page, "PURCHASES");
  await page.getByText("لا توجد فواتير مشتريات تطابق الفلتر", { exact: true }).waitFor();
  await page.getByRole("button", { name: "فاتورة مشتريات جديدة" }).click();
  const invoiceForm = page.getByRole("dialog", { name: "إنشاء فاتورة مشتريات جديدة" });
  assert.equal(await invoiceForm.getByLabel(/^المورد/).inputValue(), String(supplier.id));
  assert.equal(await invoiceForm.getByLabel(/^تاريخ الفاتورة/).inputValue(), new Date().toISOString().slice(0, 10));
  await invoiceForm.getByText("لم تتم إضافة أي بنود بعد. أضف بنود المواد الخام أعلاه.", { exact: true }).waitFor();
  await invoiceForm.getByRole("button", { name: "حفظ الفاتورة كمسودة" }).click();
  await refusal(page, "يجب إضافة بند واحد على الأقل لفاتورة المشتريات");

  await pick(invoiceForm, "بن");
  assert.equal(await invoiceForm.getByLabel("سعر الكيلو (ج.م)").inputValue(), "50.00");
  await invoiceForm.getByLabel("الكمية (كيلو)").fill("10");
  await invoiceForm.getByRole("button", { name: "+ إضافة" }).click();
  await pick(invoiceForm, "لبن");
  await invoiceForm.getByLabel("الكمية (لتر)").fill("3");
  await invoiceForm.getByLabel("سعر اللتر (ج.م)").fill("440");
  await invoiceForm.getByLabel("خصم الصنف %").fill("150");
  await invoiceForm.getByRole("button", { name: "+ إضافة" }).click();
  await refusal(page, "خصم الصنف لازم يكون من 0 لـ 100%");
  await invoiceForm.getByLabel("خصم الصنف %").fill("10");
  await invoiceForm.getByRole("button", { name: "+ إضافة" }).click();
  await invoiceForm.getByText("2 بنود", { exact: true }).waitFor();
  await invoiceForm.locator('tr[data-line="لبن كامل"]').getByText("1,188.00 ج.م", { exact: true }).waitFor();
  await invoiceForm.getByLabel("خصم على الفاتورة كلها (%)").fill("5");
  await invoiceForm.getByText("-132.00 ج.م", { exact: true }).waitFor();
  await invoiceForm.getByText("-84.40 ج.م", { exact: true }).waitFor();
  const total = invoiceForm.getByTestId("invoice-total");
  assert.equal(await total.textContent(), "1,603.60 ج.م");
  // A discount amount beyond the net is shown, and capped in the preview.
  await invoiceForm.getByLabel("أو خصم بمبلغ (ج.م)").fill("5000");
  await invoiceForm.getByText("خصم الفاتورة أكبر من قيمتها.", { exact: true }).waitFor();
  assert.equal(await total.textContent(), "0.00 ج.م");
  await invoiceForm.getByLabel("أو خصم بمبلغ (ج.م)").fill("");
  await invoiceForm.getByLabel("ضريبة الفاتورة (ج.م)").fill("14");
  await invoiceForm.getByText("+14.00 ج.م", { exact: true }).waitFor();
  assert.equal(await total.textContent(), "1,617.60 ج.م");
  await invoiceForm.getByLabel("رقم فاتورة المورد (المرجع)").fill(" INV-77 ");
  await page.screenshot({ path: screenshotPath("purchase-invoice-form.png"), fullPage: true });
  await invoiceForm.getByRole("button", { name: "حفظ الفاتورة كمسودة" }).click();
  await notice(page, "تم إنشاء فاتورة المشتريات بنجاح في حالة مسودة");
  await invoiceForm.waitFor({ state: "detached" });

  const [draft] = await call("list_purchase_invoices", { filter: {} });
  const stored = await call("get_purchase_invoice", { id: draft.id });
  assert.equal(stored.supplierInvoiceRef, "INV-77");
  assert.deepEqual(
    stored.items.map((i) => [i.rawMaterialId, i.quantityMilli, i.unitCostMilliCents, i.discountPercent]),
    [
      [beans.id, 10_000_000, 5_000, 0],
      [milk.id, 3_000_000, 44_000, 10],
    ],
  );
  // The backend prices the invoice the way the preview did.
  assert.equal(stored.totalCostCents, 161_760);
  const row = page.locator(`tr[data-invoice="${draft.invoiceNumber}"]`);
  await row.getByText("مرجع: INV-77", { exact: true }).waitFor();
  await row.getByText("مسودة", { exact: true }).waitFor();
  await row.getByText("1,617.60 ج.م", { exact: true }).first().waitFor();

  // --- an edit of the draft keeps its lines and never changes the supplier ---
  await row.getByRole("button", { name: "تعديل" }).click();
  const editForm = page.getByRole("dialog", { name: "تعديل فاتورة مشتريات" });
  assert.ok(await editForm.getByLabel(/^المورد/).isDisabled());
  assert.equal(await editForm.getByLabel("خصم على الفاتورة كلها (%)").inputValue(), "5");
  await editForm.locator('tr[data-line="بن برازيلي"]').getByText("10 كيلو", { exact: true }).waitFor();
  await editForm.locator('tr[data-line="بن برازيلي"]').getByRole("button", { name: "حذف" }).click();
  await pick(editForm, "بن");
  await editForm.getByLabel("الكمية (كيلو)").fill("12");
  await editForm.getByRole("button", { name: "+ إضافة" }).click();
  await editForm.getByLabel("ملاحظات الفاتورة").fill("تسليم الصبح");
  await editForm.getByRole("button", { name: "تحديث الفاتورة" }).click();
  await notice(page, "تم تحديث فاتورة المشتريات بنجاح");
  const edited = await call("get_purchase_invoice", { id: draft.id });
  assert.equal(edited.notes, "تسليم الصبح");
  const totalCents = edited.totalCostCents;
  // 12 kilos at 50 and the milk as before, 5 % off, 14 pounds of tax.
  assert.equal(totalCents, 171_260);

  // --- receiving: the question, then the price check ---
  const asked = [];
  page.on("dialog", (d) => {
    asked.push(d.message());
    d.accept();
  });
  await row.getByRole("button", { name: "استلام" }).click();
  await notice(page, `تم استلام الفاتورة #${draft.invoiceNumber} بنجاح وتحديث أرصدة المخزون وحساب المورد`);
  assert.equal(
    asked[0],
    "هل أنت متأكد من استلام هذه الفاتورة؟\nسيتم إضافة الكميات للمخزون فوراً، وتحديث المتوسط المرجح للتكلفة، وإثبات القيد في كشف حساب المورد.\nلا يمكن التراجع عن الاستلام.",
  );
  await row.getByText("تم الاستلام بالمخزن", { exact: true }).waitFor();
  await row.getByText("غير مسددة", { exact: true }).waitFor();
  await navBadge(page, "PURCHASES", "1 غير مسدد");
  const stock = await call("list_raw_materials", { filter: {} });
  assert.deepEqual(stock.map((m) => [m.name, m.currentStockMilli]).sort(), [["بن برازيلي", 12_000_000], ["لبن كامل", 3_000_000]].sort());

  // --- paid in part from the safe ---
  await row.getByRole("button", { name: "سداد" }).click();
  const pay = page.getByRole("dialog", { name: "تسجيل سداد لمورد (Record Supplier Payment)" });
  assert.equal(await pay.getByLabel(/^مبلغ السداد/).inputValue(), "1712.60");
  assert.equal(await pay.getByLabel("تخصيص الفاتورة (اختياري)").inputValue(), String(draft.id));
  await pay.getByText("لا توجد وردية مفتوحة حالياً! يجب فتح وردية كاشير أولاً للصرف من الدرج، أو اختيار الخزينة الخارجية.").waitFor();
  await pay.getByLabel(/^مبلغ السداد/).fill("600");
  await pay.getByRole("button", { name: "تأكيد تسجيل السداد" }).click();
  await refusal(page, "يجب فتح وردية كاشير أولاً للصرف من درج الكاشير");
  // A cheque needs no source; back to cash selects the drawer again.
  await pay.getByLabel("طريقة السداد").selectOption("CHECK");
  assert.equal(await pay.getByText("مصدر النقدية (Strict Tender Source)").count(), 0);
  await pay.getByLabel("طريقة السداد").selectOption("CASH");
  assert.ok(await pay.getByLabel("درج الكاشير (الوردية النشطة) — تسجيل منصرف نقدي PAY_OUT_EXPENSE").isChecked());
  await pay.getByLabel("الخزينة الخارجية / عهدة الإدارة (لا يؤثر على درج الكاشير)").check();
  await pay.getByLabel("ملاحظات / رقم الإيصال").fill("إيصال 12");
  await page.screenshot({ path: screenshotPath("supplier-payment.png"), fullPage: true });
  await pay.getByRole("button", { name: "تأكيد تسجيل السداد" }).click();
  // The notice comes with the answer: the payment is stored by then.
  await page.locator(".banner-notice").getByText(/^تم تسجيل سداد المورد بنجاح — سند سداد #.+ بمبلغ 600\.00 ج\.م$/).waitFor();
  const [payment] = await call("get_supplier_statement", { supplierId: supplier.id }).then((s) =>
    s.entries.filter((e) => e.entryType === "PAYMENT"),
  );
  assert.ok(payment, "the payment is on the supplier's account");
  await pay.waitFor({ state: "detached" });
  await row.getByText("مسددة جزئياً", { exact: true }).waitFor();
  let remaining = totalCents - 60_000;
  const money = (cents) => `${(cents / 100).toLocaleString("en-US", { minimumFractionDigits: 2 })} ج.م`;
  await row.getByText(money(remaining), { exact: true }).waitFor();

  // --- cash paid to the supplier from a drawer earlier, counted towards this invoice ---
  const owner = await backend.invoke("login", { input: { username: "owner", pin: "2468" } });
  const shift = await call("open_shift", { cashierId: owner.userId, openingCashCents: 50_000 });
  await call("drawer_pay_supplier", {
    input: { supplierId: supplier.id, supplierName: null, amountCents: 10_000, notes: "عربون", shiftId: null, idempotencyKey: "drawer-e2e-1" },
  });
  await row.getByRole("button", { name: "تفاصيل" }).click();
  const linkDetails = page.getByRole("dialog", { name: `فاتورة مشتريات #${draft.invoiceNumber}` });
  const box = linkDetails.locator(".unlinked-payments");
  await box.getByText("دفعات للمورد ده لسه مش مربوطة بفاتورة (زي فلوس اتدفعت من الدرج):", { exact: true }).waitFor();
  await box.getByText(new RegExp(`^100\\.00 ج\\.م · .+ · وردية #${shift.id} · عربون$`)).waitFor();
  await box.getByRole("button", { name: "اربطها بالفاتورة" }).click();
  await notice(page, "اتربطت دفعة 100.00 ج.م بالفاتورة.");
  remaining -= 10_000;
  await box.waitFor({ state: "detached" });
  await linkDetails.locator(".invoice-totals").getByText(money(remaining), { exact: true }).waitFor();
  await linkDetails.getByRole("button", { name: "إغلاق" }).last().click();
  await row.getByText(money(remaining), { exact: true }).waitFor();

  // --- the payables ---
  const summary = await call("get_payable_summary");
  assert.deepEqual(
    [summary.totalOutstandingPayablesCents, summary.unpaidInvoicesCount, summary.partiallyPaidInvoicesCount, summary.activeSuppliersCount],
    [remaining, 0, 1, 1],
  );
  const figure = (label) => page.locator(".stat-card", { hasText: label }).locator("strong");
  assert.equal(await figure("إجمالي المستحقات غير المسددة").textContent(), money(remaining));
  assert.equal(await figure("فواتير مسددة جزئياً").textContent(), "1");
  assert.equal(await figure("فواتير بانتظار السداد").textContent(), "0");
  await page.getByLabel("حالة السداد:").selectOption({ label: "مسددة بالكامل" });
  await page.getByText("لا توجد فواتير مشتريات تطابق الفلتر", { exact: true }).waitFor();
  await page.getByLabel("حالة السداد:").selectOption({ label: "الكل" });
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("purchases.png"), fullPage: true });

  // --- the invoice's details ---
  await row.getByRole("button", { name: "تفاصيل" }).click();
  const details = page.getByRole("dialog", { name: `فاتورة مشتريات #${draft.invoiceNumber}` });
  await details.getByText("المورد: شركة البن الذهبي | مرجع المورد: INV-77", { exact: true }).waitFor();
  await details.locator('tr[data-item="لبن كامل"]').getByText("440.00 ج.م / لتر", { exact: true }).waitFor();
  await details.locator('tr[data-item="بن برازيلي"]').getByText("12 كيلو", { exact: true }).waitFor();
  await details.getByText(money(70_000), { exact: true }).waitFor();
  await details.getByRole("button", { name: `سداد متبقي الفاتورة (${money(remaining).replace(" ج.م", "")} ج.م)` }).waitFor();
  await page.screenshot({ path: screenshotPath("purchase-invoice-details.png"), fullPage: true });
  await details.getByRole("button", { name: "إغلاق" }).last().click();

  // --- the supplier's balance and statement ---
  await openTab(page, "SUPPLIERS");
  await supplierRow.getByText(`${money(remaining)} (مستحق)`, { exact: true }).waitFor();
  await page.locator(".stat-card", { hasText: "إجمالي مستحقات الموردين" }).getByText(money(remaining)).waitFor();
  await supplierRow.getByRole("button", { name: "كشف حساب" }).click();
  const statement = page.getByRole("dialog", { name: "كشف حساب المورد: شركة البن الذهبي" });
  await statement.getByText(`${money(remaining)} (مستحق للمورد)`, { exact: true }).waitFor();
  const entries = statement.locator("tr[data-entry]");
  assert.deepEqual(await entries.evaluateAll((rows) => rows.map((r) => r.dataset.entry)), ["INVOICE", "PAYMENT", "PAYMENT"]);
  await entries.nth(0).getByText(`+${money(totalCents)}`, { exact: true }).waitFor();
  await entries.nth(0).getByText("استلام فاتورة (+)", { exact: true }).waitFor();
  await entries.nth(1).getByText("-600.00 ج.م", { exact: true }).waitFor();
  await entries.nth(1).getByText(money(totalCents - 60_000), { exact: true }).waitFor();
  await entries.nth(1).getByText("سداد دفعة (-)", { exact: true }).waitFor();
  await entries.nth(2).getByText("-100.00 ج.م", { exact: true }).waitFor();
  await entries.nth(2).getByText(money(remaining), { exact: true }).waitFor();
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("supplier-statement.png"), fullPage: true });
  await statement.getByRole("button", { name: "إغلاق" }).last().click();
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("suppliers.png"), fullPage: true });
  // The receiving asked one question only: these prices raise no warning.
  assert.equal(asked.length, 1);

  // --- a supplier switched off, then removed ---
  const spare = await call("create_supplier", {
    input: { name: "مورد تجريبي", contactPerson: null, phone: null, email: null, address: null, taxNumber: null, notes: null },
  });
  await page.getByRole("button", { name: "تحديث" }).first().click();
  const spareRow = page.locator('tr[data-supplier="مورد تجريبي"]');
  await spareRow.getByRole("button", { name: "تعطيل" }).click();
  await notice(page, 'تم تعطيل المورد "مورد تجريبي"');
  await spareRow.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "المعطلون فقط" }).click();
  await spareRow.getByText("معطل", { exact: true }).waitFor();
  await page.getByRole("button", { name: /^الكل \(/ }).click();
  await page.getByRole("button", { name: "الكل (2)" }).waitFor();
  await spareRow.getByRole("button", { name: "مسح" }).click();
  assert.equal(asked.at(-1), "تمسح المورد «مورد تجريبي»؟ لو عليه فواتير أو دفعات هيتوقف بدل ما يتمسح.");
  await spareRow.waitFor({ state: "detached" });
  assert.deepEqual((await call("list_suppliers", { filter: {} })).map((s) => s.id), [supplier.id]);
  assert.notEqual(spare.id, supplier.id);

  // --- a draft cancelled with a blank reason ---
  const second = await call("create_purchase_invoice", {
    input: {
      supplierId: supplier.id,
      supplierInvoiceRef: null,
      invoiceDate: "2026-01-05",
      dueDate: null,
      taxCents: 0,
      notes: null,
      items: [{ rawMaterialId: milk.id, quantityMilli: 1_000_000, unitCostMilliCents: 44_000, discountPercent: null }],
      discountPercent: null,
      discountAmountCents: null,
    },
  });
  await openTab(page, "PURCHASES");
  const secondRow = page.locator(`tr[data-invoice="${second.invoiceNumber}"]`);
  await secondRow.getByRole("button", { name: "إلغاء الفاتورة" }).click();
  await notice(page, "تم إلغاء الفاتورة بنجاح");
  assert.equal(asked.at(-1), "يرجى إدخال سبب إلغاء الفاتورة:");
  await secondRow.getByText("ملغاة", { exact: true }).waitFor();
  assert.equal((await call("get_purchase_invoice", { id: second.id })).status, "CANCELLED");
});
