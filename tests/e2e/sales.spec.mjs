// Looking back at sales and correcting them: the recent-sales list, a payment change from cash
// to card and the backend's refusal for a returned sale; partial returns for cash and to the
// customer's balance; a sale found for return by the number its receipt prints; and a role
// without the returns screen never reaching it.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  addFromTile,
  asOwner,
  closeShiftKeepingAll,
  firstRun,
  navKeys,
  notice,
  openPage,
  openShift,
  openTab,
  refusal,
  screenshotPath,
  setup,
  signIn,
  signOut,
  tillWithDrinks,
} from "./harness.mjs";

async function sell(page, name, times) {
  for (let qty = 1; qty <= times; qty++) await addFromTile(page, name, qty);
  await page.locator(".pos-checkout").click();
  await page.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  return page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
}

test(
  "a cash sale becomes a card sale, a sale is returned in part for cash and to the balance, and its payment then stays",
  async (t) => {
    const { backend, page, call } = await tillWithDrinks(t);
    const customer = await call("customer_save", { phone: "01011112222", name: "هالة", notes: null });
    await openShift(page, "100");

    // The first sale, paid in cash, is changed to card from its summary without a reprint.
    let summary = await sell(page, "لاتيه", 1);
    await summary.getByRole("button", { name: "تعديل طريقة الدفع" }).click();
    let change = page.getByRole("dialog", { name: "تعديل طريقة الدفع" });
    await change.getByText("الدفع الحالي: كاش 45.00").waitFor();
    await change.getByRole("button", { name: "فيزا" }).click();
    await change.getByLabel("اطبع الفاتورة تاني بطريقة الدفع الجديدة").uncheck();
    await change.getByRole("button", { name: "حفظ" }).click();
    const [first] = await call("list_recent_sales", { limit: 50 });
    await notice(page, `اتغيرت طريقة دفع الفاتورة ${first.orderNumber}.`);
    await summary.locator('[data-total="tenders"]').getByText("فيزا", { exact: true }).waitFor();
    await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
    const changed = await call("get_order_details", { orderId: first.id });
    assert.deepEqual(changed.payments.map((p) => [p.paymentMethod, p.amountCents]), [["CREDIT_CARD", 4500]]);

    // The second sale, three teas for the customer.
    for (let qty = 1; qty <= 3; qty++) await addFromTile(page, "شاي", qty);
    const panel = page.locator(".pos-customer");
    await panel.getByLabel("تليفون العميل").fill("01011112222");
    await panel.getByRole("button", { name: "بحث" }).click();
    await panel.getByText("هالة", { exact: false }).first().waitFor();
    await page.locator(".pos-checkout").click();
    await page.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
    await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
    const second = (await call("list_recent_sales", { limit: 50 })).find((s) => s.id !== first.id);

    // The list shows both, newest first, with their payments.
    await page.getByRole("button", { name: "سجل المبيعات" }).click();
    const history = page.getByRole("dialog", { name: "سجل المبيعات الأخيرة" });
    const rows = history.locator("tbody tr");
    await rows.nth(1).waitFor();
    assert.equal(await rows.count(), 2);
    await history.locator(`tr[data-order="${second.orderNumber}"]`).getByText("45.00 ج.م").waitFor();
    await history.locator(`tr[data-order="${first.orderNumber}"]`).getByText("45.00 ج.م").waitFor();
    await page.screenshot({ path: screenshotPath("sales-recent.png") });
    await history.getByRole("button", { name: "إغلاق" }).click();

    // One tea back for cash, one to the customer's balance.
    await openTab(page, "RETURNS");
    await page.getByRole("button", { name: "بحث عن الفاتورة" }).click();
    await refusal(page, "يرجى إدخال رقم فاتورة صحيح");
    await page.getByLabel("رقم الفاتورة").fill(second.orderNumber);
    await page.getByRole("button", { name: "بحث عن الفاتورة" }).click();
    const line = page.locator('tr[data-line="شاي"]');
    const qty = line.getByLabel("الكمية المراد إرجاعها: شاي");
    await qty.fill("5");
    assert.equal(await qty.inputValue(), "3");
    await qty.fill("1");
    await page.locator('[data-total="refund"]').getByText("15.00 ج.م").waitFor();
    await page.getByRole("button", { name: "تأكيد وإتمام المرتجع" }).click();
    await refusal(page, "سبب الإرجاع إلزامي");
    await page.getByLabel("سبب الإرجاع (إلزامي للرقابة)").fill("بارد");
    await page.getByRole("button", { name: "تأكيد وإتمام المرتجع" }).click();
    await page.locator(".return-summary").getByText("طريقة الرد: كاش", { exact: false }).waitFor();
    await line.locator('[data-col="returned"]').getByText("1").waitFor();
    await line.locator('[data-col="remaining"]').getByText("2").waitFor();
    assert.equal(await qty.inputValue(), "0");

    // The form outlives a tab change, and the order, returnable still, is not shown as a warning.
    await qty.fill("1");
    await page.getByLabel("سبب الإرجاع (إلزامي للرقابة)").fill("طلب غلط");
    await openTab(page, "POS");
    await openTab(page, "RETURNS");
    await line.locator('[data-col="remaining"]').getByText("2").waitFor();
    assert.equal(await qty.inputValue(), "1");
    assert.equal(await page.getByLabel("سبب الإرجاع (إلزامي للرقابة)").inputValue(), "طلب غلط");
    assert.match(await page.locator(".return-form .badge").getAttribute("class"), /tone-accent/);

    await page.getByLabel("رصيد العميل (لو الطلب عليه عميل)").check();
    await page.getByRole("button", { name: "تأكيد وإتمام المرتجع" }).click();
    await page.locator(".return-summary").getByText("طريقة الرد: رصيد العميل", { exact: false }).waitFor();
    await line.locator('[data-col="remaining"]').getByText("1").waitFor();
    const found = await call("customer_find", { phone: "01011112222" });
    assert.equal(found.id, customer.id);
    assert.equal(found.balanceCents, 1500);
    await page.screenshot({ path: screenshotPath("returns.png") });

    // A returned sale keeps its payment: the backend says why.
    await page.getByRole("button", { name: "سجل المبيعات" }).click();
    await history.locator(`tr[data-order="${second.orderNumber}"]`).getByRole("button", { name: "تعديل الدفع" }).click();
    change = page.getByRole("dialog", { name: "تعديل طريقة الدفع" });
    await change.getByRole("button", { name: "فيزا" }).click();
    await change.getByLabel("اطبع الفاتورة تاني بطريقة الدفع الجديدة").uncheck();
    const why = "مينفعش تغيّر الدفع غير لطلب مكتمل ومدفوع ومافيهوش مرتجع.";
    const refused = page.allowFailure("change_order_payment", why);
    await change.getByRole("button", { name: "حفظ" }).click();
    await refusal(page, why);
    await refused.end();
    await change.getByRole("button", { name: "حفظ" }).waitFor();
    await page.screenshot({ path: screenshotPath("sales-payment-change.png") });
    await change.getByRole("button", { name: "إلغاء" }).click();
    await history.getByRole("button", { name: "إغلاق" }).click();

    // The drawer follows: the card sale brought no cash, the cash return took 15.00 out.
    const row = await closeShiftKeepingAll(page, "130");
    await row("cashSales").getByText("45.00 ج.م").waitFor();
    await row("refunds").getByText("15.00 ج.م").waitFor();
    await row("expected").getByText("130.00 ج.م").waitFor();
    await row("variance").getByText("0.00 ج.م").waitFor();
  },
);

test("a return opens the sale on the receipt in hand, found by its printed order number on the second shift", async (t) => {
  const { page } = await tillWithDrinks(t);
  const printed = (summary) => summary.locator(".sale-number small");

  // A latte on the first shift, two teas as the first sale of the second.
  await openShift(page, "100");
  let summary = await sell(page, "لاتيه", 1);
  const latteNumber = (await printed(summary).innerText()).trim();
  await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
  await closeShiftKeepingAll(page, "145");
  await page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" }).getByRole("button", { name: "إغلاق التقرير" }).click();
  await openShift(page, "100");
  summary = await sell(page, "شاي", 2);
  await summary.locator(".sale-number").getByText("طلب رقم 1", { exact: false }).waitFor();
  const teaNumber = (await printed(summary).innerText()).trim();
  assert.match(teaNumber, /^ORD-\d+$/);
  assert.notEqual(teaNumber, latteNumber);
  await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();

  await openTab(page, "RETURNS");
  const field = page.getByLabel("رقم الفاتورة");
  const search = page.getByRole("button", { name: "بحث عن الفاتورة" });
  const header = page.locator(".return-form .pos-chips");

  // The receipt's large number is no order number: it opens no sale, of this shift or another.
  const none = page.allowFailure("get_return_details_by_number", "Order number '1' was not found");
  await field.fill("1");
  await search.click();
  await refusal(page, "مفيش طلب بالرقم «\u20661\u2069». اكتب رقم الطلب المطبوع على الإيصال، زي \u2066ORD-1034\u2069.");
  await none.end();
  assert.equal(await page.locator(".return-form").count(), 0);

  // The printed number's digits alone open this shift's sale.
  await field.fill(teaNumber.replace("ORD-", ""));
  await search.click();
  await header.getByText(`فاتورة رقم: ${teaNumber}`).waitFor();
  await header.getByText("الوردية: #2").waitFor();
  await page.locator('tr[data-line="شاي"] [data-col="remaining"]').getByText("2").waitFor();

  // The printed number as it stands opens the first shift's sale, and its latte comes back.
  await field.fill(latteNumber);
  await search.click();
  await header.getByText(`فاتورة رقم: ${latteNumber}`).waitFor();
  await header.getByText("الوردية: #1").waitFor();
  await page.getByLabel("الكمية المراد إرجاعها: لاتيه").fill("1");
  await page.getByLabel("سبب الإرجاع (إلزامي للرقابة)").fill("اتطلب غلط");
  await page.getByRole("button", { name: "تأكيد وإتمام المرتجع" }).click();
  await page.locator(".return-summary").getByText("المبلغ المسترد: 45.00 ج.م", { exact: false }).waitFor();
  await page.locator('tr[data-line="لاتيه"] [data-col="remaining"]').getByText("0").waitFor();
  await header.getByText(`فاتورة رقم: ${latteNumber}`).waitFor();

  // A mistyped next receipt closes the sale still on screen: nothing is left to refund by mistake.
  await field.fill(teaNumber);
  await search.click();
  await header.getByText(`فاتورة رقم: ${teaNumber}`).waitFor();
  const unknown = page.allowFailure("get_return_details_by_number", "Order number 'ORD-9999' was not found");
  await field.fill("ORD-9999");
  await search.click();
  await refusal(page, "مفيش طلب بالرقم «\u2066ORD-9999\u2069». اكتب رقم الطلب المطبوع على الإيصال، زي \u2066ORD-1034\u2069.");
  await unknown.end();
  assert.equal(await page.locator(".return-form").count(), 0);
  await field.fill(teaNumber);
  await search.click();
  await header.getByText(`فاتورة رقم: ${teaNumber}`).waitFor();
  await field.fill("-");
  await search.click();
  await refusal(page, "يرجى إدخال رقم فاتورة صحيح");
  assert.equal(await page.locator(".return-form").count(), 0);
});

test("a role without the returns screen neither sees it nor reaches its commands", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  await call("set_role_permission", { input: { role: "CASHIER", tab: "RETURNS", allowed: false } });
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  assert.ok((await navKeys(page)).includes("RETURNS"));
  await signOut(page);
  await signIn(page, "sara", "1357");
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  await page.locator('nav .nav-item[data-tab="INBOX"]').waitFor();
  assert.ok(!(await navKeys(page)).includes("RETURNS"));
  const session = await backend.invoke("login", { input: { username: "sara", pin: "1357" } });
  await assert.rejects(
    backend.invoke("get_order_return_details", { sessionToken: session.sessionToken, orderId: 1 }),
    /RETURNS|screen|Access/i,
  );
});
