// Tables and the order inbox against the real backend: tables made, renamed and switched off,
// a table's self-ordering card, a guest ordering from the table page without a session, a
// staff dine-in order, both taken through the inbox or rejected, and the customer-order dialog;
// what the table page and the dialog offer can be ordered: a size chosen, a sold-out item not.
import assert from "node:assert/strict";
import { test } from "node:test";
import { OWNER, closeShiftKeepingAll, notice, openPage, openShift, openTab, ownerToken, refusal, screenshotPath, signIn, tillWithDrinks, until } from "./harness.mjs";

const noticeStarting = (page, text) =>
  page.locator(".banner-notice").getByText(new RegExp(`^${text}`)).waitFor();

const card = (page, number) => page.locator(`.inbox-card[data-order="${number}"]`);
const tableCard = (page, number) => page.locator(`.table-card[data-table="${number}"]`);

test(
  "tables are made and switched off, a guest orders from the table page, and the inbox takes orders to the end or rejects them",
  async (t) => {
    const { backend, browser, page, call, tea } = await tillWithDrinks(t);
    await openShift(page, "100");

    // Tables: one made, renamed, another switched off.
    await openTab(page, "TABLES");
    await page.getByText('لا توجد طاولات مضافة حتى الآن. قم بالضغط على "إضافة طاولة جديدة" للبدء.').waitFor();
    for (const [number, label] of [["5", "الشرفة"], ["6", ""]]) {
      await page.getByRole("button", { name: "إضافة طاولة جديدة" }).click();
      const add = page.getByRole("dialog", { name: "إضافة طاولة جديدة" });
      await add.getByLabel("رقم أو كود الطاولة (فريد)").fill(number);
      await add.getByLabel("المسمى / المنطقة (اختياري)").fill(label);
      await add.getByRole("button", { name: "إنشاء الطاولة" }).click();
      await noticeStarting(page, "تم إنشاء الطاولة بنجاح");
      await tableCard(page, number).waitFor();
    }
    await tableCard(page, "6").getByText("بدون مسمى").waitFor();
    await tableCard(page, "5").getByRole("button", { name: "تعديل الاسم" }).click();
    const rename = page.getByRole("dialog", { name: "تعديل اسم الطاولة" });
    assert.equal(await rename.getByLabel("الاسم كما يظهر للزبون").inputValue(), "الشرفة");
    await rename.getByLabel("الاسم كما يظهر للزبون").fill("الجنينة");
    await rename.getByRole("button", { name: "حفظ" }).click();
    await noticeStarting(page, "تم تعديل اسم الطاولة");
    await tableCard(page, "5").getByText("الجنينة").waitFor();
    await tableCard(page, "6").getByRole("button", { name: "تعطيل" }).click();
    await noticeStarting(page, "تم تعطيل الطاولة");
    await tableCard(page, "6").getByRole("button", { name: "تفعيل" }).waitFor();
    assert.match(await tableCard(page, "6").getAttribute("class"), /is-inactive/);
    await page.locator('nav .nav-item[data-tab="TABLES"] .nav-badge').getByText("2").waitFor();

    // The self-ordering card of table 5 carries its token; with the store not linked to the
    // online platform it has no ordering link to give (the card links once it is).
    const tables = await call("list_tables");
    const five = tables.find((x) => x.tableNumber === "5");
    const six = tables.find((x) => x.tableNumber === "6");
    assert.equal(six.isActive, false);
    await tableCard(page, "5").getByRole("button", { name: "رمز QR للطلب" }).click();
    const qr = page.getByRole("dialog", { name: "رمز QR لطاولة 5" });
    await qr.locator(".qr-token").getByText(five.qrToken).waitFor();
    await qr.locator(".qr-no-link").waitFor();
    assert.equal(await qr.locator(".qr-link").count(), 0);
    await page.screenshot({ path: screenshotPath("tables-qr-card.png") });
    await qr.getByRole("button", { name: "إغلاق", exact: true }).last().click();
    await call("set_table_active", { tableId: six.id, isActive: true });

    // A guest's phone: the table page with the table's token and no session.
    const guestUrl = new URL(backend.url);
    guestUrl.pathname = "/order";
    guestUrl.searchParams.set("table", five.qrToken);
    const guest = await openPage(browser.context, guestUrl.toString());
    await guest.getByRole("heading", { name: "طاولة 5" }).waitFor();
    await guest.getByText("الجنينة").waitFor();
    const teaTile = guest.locator('.preview-product[data-product="شاي"]');
    await teaTile.getByRole("button", { name: "+ إضافة" }).click();
    await teaTile.getByRole("button", { name: "+ أضف (1)" }).click();
    await guest.locator('[data-total="cart"]').getByText("30.00 ج.م").waitFor();
    const [sent] = await Promise.all([
      guest.waitForRequest((r) => r.url().endsWith("/invoke/create_unified_order")),
      guest.getByRole("button", { name: "إرسال الطلب" }).click(),
    ]);
    assert.equal("sessionToken" in sent.postDataJSON(), false);
    assert.equal(sent.postDataJSON().input.tableToken, five.qrToken);
    await guest.locator(".banner-notice").getByText(/^اتبعت طلبك رقم #/).waitFor();
    await guest.screenshot({ path: screenshotPath("table-order-page.png") });
    await guest.close();

    // A waiter's order for table 6, taken on the waiter's own session and named by the table's id
    // (a counter-channel order would be a finished sale, never an open one).
    await call("create_user", { input: { username: "waiter", fullName: "النادل", role: "CASHIER", pin: "1357" } });
    const waiter = await backend.invoke("login", { input: { username: "waiter", pin: "1357" } });
    const staffOrder = await backend.invoke("create_unified_order", {
      sessionToken: waiter.sessionToken,
      input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: six.id, items: [{ productId: tea.id, quantity: 1 }], paymentMethod: "CASH" },
    });

    // The inbox: both arrive; the counters and the badge follow.
    await openTab(page, "INBOX");
    await page.locator('[data-counter="dine-in"]').getByText("صالة معلقة: 2").waitFor();
    await page.locator('nav .nav-item[data-tab="INBOX"] .nav-badge').getByText("2").waitFor();
    await page.getByText("لا توجد طلبات أونلاين أو توصيل حالياً. الطلبات الواردة ستظهر هنا فوراً.").waitFor();
    const inbox = await call("get_order_inbox");
    const qrOrder = inbox.dineInOrders.find((o) => o.orderChannel === "TABLE_QR");
    assert.equal(qrOrder.totalCents, 3000);
    await card(page, qrOrder.orderNumber).getByText("QR الذاتي").waitFor();
    await card(page, qrOrder.orderNumber).getByText("غير مدفوع").waitFor();
    await card(page, staffOrder.orderNumber).getByText("طاولة 6").waitFor();
    await page.screenshot({ path: screenshotPath("inbox.png") });

    await card(page, qrOrder.orderNumber).getByRole("button", { name: "التفاصيل" }).click();
    const details = page.getByRole("dialog", { name: `تفاصيل الطلب #${qrOrder.orderNumber}` });
    await details.getByText("طلب عبر الإنترنت (العميل مباشرة)").waitFor();
    await details.getByText("صالة — طاولة 5").waitFor();
    await details.getByRole("button", { name: "إغلاق", exact: true }).last().click();

    // The guest's order: accepted, prepared, ready, then paid and completed in one press.
    await card(page, qrOrder.orderNumber).getByRole("button", { name: "قبول" }).click();
    await notice(page, "تم تحديث حالة الطلب: مقبول");
    await page.locator('[data-counter="dine-in"]').getByText("صالة معلقة: 1").waitFor();
    await card(page, qrOrder.orderNumber).getByRole("button", { name: "بدء التحضير" }).click();
    await notice(page, "تم تحديث حالة الطلب: قيد التحضير");
    await card(page, qrOrder.orderNumber).getByRole("button", { name: "جاهز للتقديم" }).click();
    await card(page, qrOrder.orderNumber).getByText("جاهز للتقديم", { exact: true }).waitFor();
    await card(page, qrOrder.orderNumber).getByRole("button", { name: "استلام الفلوس وإنهاء" }).click();
    const pay = page.getByRole("dialog", { name: `استلام فلوس الطلب #${qrOrder.orderNumber}` });
    await pay.getByLabel("المبلغ المستلم من العميل").fill("50");
    await pay.locator('[data-total="change"]').getByText("20.00 ج.م").waitFor();
    await pay.getByRole("button", { name: "تأكيد الدفع وإنهاء الطلب" }).click();
    await notice(page, "تم تسجيل الدفع وإنهاء الطلب.");
    await pay.waitFor({ state: "detached" });
    await card(page, qrOrder.orderNumber).waitFor({ state: "detached" });
    const done = await call("get_order_details", { orderId: qrOrder.id });
    assert.deepEqual([done.orderStatus, done.paymentStatus], ["COMPLETED", "PAID"]);

    // The waiter's order is rejected with a reason.
    await card(page, staffOrder.orderNumber).getByRole("button", { name: "رفض" }).click();
    const reject = page.getByRole("dialog", { name: `سبب رفض الطلب #${staffOrder.id}` });
    const confirm = reject.getByRole("button", { name: "تأكيد الرفض" });
    await reject.getByLabel("سبب الرفض").fill("   ");
    assert.equal(await confirm.isDisabled(), true);
    await reject.getByLabel("سبب الرفض").fill("الصنف خلص");
    await confirm.click();
    await notice(page, "تم تحديث حالة الطلب: مرفوض");
    await page.getByText("لا توجد طلبات صالة حالياً. الطلبات المنشأة من QR الطاولة أو الكاشير ستظهر هنا فوراً.").waitFor();
    await page.locator('[data-counter="dine-in"]').getByText("صالة معلقة: 0").waitFor();
    assert.equal(await page.locator('nav .nav-item[data-tab="INBOX"] .nav-badge').count(), 0);
    assert.equal((await call("get_order_details", { orderId: staffOrder.id })).rejectionReason, "الصنف خلص");

    // The customer-order dialog from table 5's card sends a guest order to the inbox.
    await openTab(page, "TABLES");
    await tableCard(page, "5").getByRole("button", { name: "رمز QR للطلب" }).click();
    await page.getByRole("button", { name: "فتح في محاكي العميل (Preview)" }).click();
    const preview = page.getByRole("dialog", { name: "محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" });
    await preview.getByText("تم التحقق: طاولة 5 (الجنينة)", { exact: false }).waitFor();
    await preview.locator('.preview-product[data-product="لاتيه"]').getByRole("button", { name: "+ إضافة" }).click();
    await preview.getByRole("button", { name: "تأكيد وإرسال طلب العميل للـ Inbox" }).click();
    await preview.getByText(/^تم إرسال طلب الصالة بنجاح! رقم الطلب #.* \(الحالة: وارد جديد\)$/).waitFor();
    await page.screenshot({ path: screenshotPath("customer-preview.png") });
    await preview.getByRole("button", { name: "الانتقال لشاشة الوارد" }).click();
    await page.locator('main.main-area[data-tab="INBOX"]').waitFor();
    await page.locator('[data-counter="dine-in"]').getByText("صالة معلقة: 1").waitFor();
    await openTab(page, "TABLES");
    await tableCard(page, "5").getByText("مشغولة").waitFor();
    await tableCard(page, "5").locator('[data-col="active-orders"]').getByText("1").waitFor();
    await page.screenshot({ path: screenshotPath("tables.png") });
  },
);

// The person taking a table's money says how it was paid: a 585.00 table paid by card leaves
// the drawer as it was, a 30.00 one paid in cash (50 handed over, 20 back) adds to it, and the
// close expects the float and that cash alone. The card order is in the recent sales, where
// its payment can be corrected.
test("a table paid by card in the inbox leaves the drawer, and the close expects only the cash", async (t) => {
  const { backend, page, call, tea, latte } = await tillWithDrinks(t);
  await openShift(page, "100");
  await call("create_table", { input: { tableNumber: "7" } });
  const [seven] = await call("list_tables");
  const guestOrder = (productId, quantity) =>
    backend.invoke("create_unified_order", {
      input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableToken: seven.qrToken, items: [{ productId, quantity }], paymentMethod: "CASH" },
    });
  const big = await guestOrder(latte.id, 13);
  const small = await guestOrder(tea.id, 2);
  assert.deepEqual([big.totalCents, small.totalCents], [58500, 3000]);

  await openTab(page, "INBOX");
  await card(page, big.orderNumber).getByRole("button", { name: "سداد" }).click();
  const byCard = page.getByRole("dialog", { name: `استلام فلوس الطلب #${big.orderNumber}` });
  await byCard.locator('[data-total="due"]').getByText("585.00 ج.م").waitFor();
  await byCard.getByRole("button", { name: "فيزا / ماستر" }).click();
  await byCard.getByRole("button", { name: "تأكيد الدفع" }).click();
  await notice(page, "تم تسجيل الدفع.");
  await card(page, big.orderNumber).getByText("مدفوع", { exact: true }).waitFor();
  const paid = await call("get_order_details", { orderId: big.id });
  assert.deepEqual(
    paid.payments.map((p) => [p.paymentMethod, p.amountCents]),
    [["CREDIT_CARD", 58500]],
  );
  assert.equal(paid.paymentMethod, "CREDIT_CARD");

  for (const step of ["قبول", "بدء التحضير", "جاهز للتقديم"]) {
    await card(page, small.orderNumber).getByRole("button", { name: step }).click();
    await notice(page, `تم تحديث حالة الطلب: ${{ قبول: "مقبول", "بدء التحضير": "قيد التحضير", "جاهز للتقديم": "جاهز" }[step]}`);
  }
  await card(page, small.orderNumber).getByRole("button", { name: "استلام الفلوس وإنهاء" }).click();
  const inCash = page.getByRole("dialog", { name: `استلام فلوس الطلب #${small.orderNumber}` });
  await inCash.getByRole("button", { name: "50 ج.م" }).click();
  await inCash.locator('[data-total="change"]').getByText("20.00 ج.م").waitFor();
  await inCash.getByRole("button", { name: "تأكيد الدفع وإنهاء الطلب" }).click();
  await notice(page, "تم تسجيل الدفع وإنهاء الطلب.");
  await card(page, small.orderNumber).waitFor({ state: "detached" });

  await page.getByRole("button", { name: "سجل المبيعات" }).click();
  const history = page.getByRole("dialog", { name: "سجل المبيعات الأخيرة" });
  await history.locator(`tr[data-order="${big.orderNumber}"]`).getByText("585.00 ج.م").waitFor();
  await history.locator(`tr[data-order="${big.orderNumber}"]`).getByRole("button", { name: "تعديل الدفع" }).waitFor();
  await history.getByRole("button", { name: "إغلاق" }).click();

  const row = await closeShiftKeepingAll(page, "130");
  await row("expected").getByText("130.00 ج.م").waitFor();
  await row("variance").getByText("0.00 ج.م").waitFor();
  assert.deepEqual(page.problems, []);
});

// A latte whose size must be chosen (medium, or large at 10.00 more), a croissant sold out and
// one muffin left.
async function menuWithChoices(call, latte) {
  const size = await call("create_modifier_group", { input: { name: "الحجم", isRequired: true, allowMultiple: false } });
  await call("create_modifier_option", { input: { groupId: size, name: "وسط", priceDeltaCents: 0 } });
  await call("create_modifier_option", { input: { groupId: size, name: "كبير", priceDeltaCents: 1000 } });
  await call("link_product_modifier", { input: { productId: latte.id, groupId: size } });
  const pastry = await call("create_category", { input: { name: "مخبوزات" } });
  const stocked = (name, stock) =>
    call("create_product", { input: { categoryId: pastry.id, name, costPriceCents: 0, sellingPriceCents: 2000, stock, trackInventory: true } });
  await stocked("كرواسون", 0);
  return stocked("مافن", 1);
}

test("a guest chooses a drink's size on the table page, cannot add a sold-out item, and is told which item ran short", async (t) => {
  const { backend, browser, call, latte } = await tillWithDrinks(t);
  const muffin = await menuWithChoices(call, latte);
  const seven = await call("create_table", { input: { tableNumber: "7" } });
  const guestUrl = new URL(backend.url);
  guestUrl.pathname = "/order";
  guestUrl.searchParams.set("table", seven.qrToken);
  const guest = await openPage(browser.context, guestUrl.toString());
  await guest.getByRole("heading", { name: "طاولة 7" }).waitFor();
  const tile = (name) => guest.locator(`.preview-product[data-product="${name}"]`);

  // The croissant reads sold out and offers nothing to press.
  assert.equal(await tile("كرواسون").getByRole("button", { name: "نفد" }).isDisabled(), true);
  assert.equal(await tile("كرواسون").getByRole("button", { name: "+ إضافة" }).count(), 0);

  // The latte asks its size first, as the till does; the large one goes into the cart.
  await tile("لاتيه").getByRole("button", { name: "+ إضافة" }).click();
  const options = guest.getByRole("dialog", { name: "لاتيه" });
  await options.locator('[data-group="الحجم"]').getByText("مطلوب", { exact: false }).waitFor();
  assert.equal(await options.getByRole("button", { name: "وسط" }).getAttribute("aria-pressed"), "true");
  await options.getByRole("button", { name: "كبير" }).click();
  await options.getByRole("button", { name: "إضافة إلى السلة" }).click();
  await options.waitFor({ state: "detached" });
  await guest.locator('.pos-total-row[data-line="لاتيه"]').getByText("(كبير)").waitFor();
  await guest.locator('[data-total="cart"]').getByText("55.00 ج.م").waitFor();

  // Two muffins of the one left: the refusal names the muffin, and nothing is ordered.
  await tile("مافن").getByRole("button", { name: "+ إضافة" }).click();
  await tile("مافن").getByRole("button", { name: "+ أضف (1)" }).click();
  const short = guest.allowFailure("create_unified_order", `Insufficient stock for 'مافن' (ID ${muffin.id}): available 1, requested 2`);
  await guest.getByRole("button", { name: "إرسال الطلب" }).click();
  await refusal(guest, "مخزون «مافن» مش كفاية: متاح 1 والمطلوب 2");
  await short.end();
  assert.equal(backend.sql("SELECT COUNT(*) FROM orders;").trim(), "0");

  // Without the muffins the large latte goes to the inbox.
  await guest.getByRole("button", { name: "إزالة مافن" }).click();
  await guest.getByRole("button", { name: "إرسال الطلب" }).click();
  await guest.locator(".banner-notice").getByText(/^اتبعت طلبك رقم #/).waitFor();
  const [order] = (await call("get_order_inbox")).dineInOrders;
  const details = await call("get_order_details", { orderId: order.id });
  assert.deepEqual(
    details.items.map((i) => [i.productName, i.quantity, i.modifiersSummary]),
    [["لاتيه", 1, "كبير"]],
  );
  assert.equal(details.totalCents, 5500);
  await guest.screenshot({ path: screenshotPath("table-order-page-options.png") });
});

test("the customer-order dialog asks a drink's size and offers no sold-out item", async (t) => {
  const { page, call, latte } = await tillWithDrinks(t);
  await menuWithChoices(call, latte);
  // Signed in again, the till has loaded the new products.
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.getByRole("button", { name: "معاينة طلب العميل" }).click();
  const preview = page.getByRole("dialog", { name: "محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" });
  await preview.getByRole("button", { name: "استلام خارجي" }).click();
  await preview.getByLabel("اسم العميل *").fill("منى");
  await preview.getByLabel("رقم الهاتف *").fill("01000000000");
  const tile = (name) => preview.locator(`.preview-product[data-product="${name}"]`);
  assert.equal(await tile("كرواسون").getByRole("button", { name: "نفد" }).isDisabled(), true);

  await tile("لاتيه").getByRole("button", { name: "+ إضافة" }).click();
  const options = page.getByRole("dialog", { name: "لاتيه" });
  await options.getByRole("button", { name: "كبير" }).click();
  await options.getByRole("button", { name: "إضافة إلى السلة" }).click();
  await options.waitFor({ state: "detached" });
  await preview.locator('.pos-total-row[data-line="لاتيه"]').getByText("(كبير)").waitFor();
  await preview.getByRole("button", { name: "تأكيد وإرسال طلب العميل للـ Inbox" }).click();
  await preview.getByText(/^تم إرسال الطلب بنجاح! رقم الطلب #.* \(الحالة: وارد جديد\)$/).waitFor();
  const [order] = (await call("get_order_inbox")).onlineOrders;
  const details = await call("get_order_details", { orderId: order.id });
  assert.deepEqual(details.items.map((i) => [i.productName, i.modifiersSummary]), [["لاتيه", "كبير"]]);
});

test("after a fresh sign-in the customer-order dialog lists the tables, and the kitchen names the table with its area", async (t) => {
  const { backend, browser, page, call } = await tillWithDrinks(t);
  await call("create_table", { input: { tableNumber: "1", displayLabel: "الصالة" } });
  await call("create_table", { input: { tableNumber: "2", displayLabel: "الصالة" } });
  // Signed in afresh, the tables screen never opened.
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.getByRole("button", { name: "معاينة طلب العميل" }).click();
  const preview = page.getByRole("dialog", { name: "محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" });
  const choice = preview.getByLabel("اختر الطاولة (محاكاة مسح رمز الـ QR):");
  await until("the dialog lists both tables", async () => (await choice.locator("option").count()) === 3);
  assert.deepEqual(await choice.locator("option").allTextContents(), ["-- اختر طاولة مسجلة --", "طاولة 1 (الصالة)", "طاولة 2 (الصالة)"]);
  await choice.selectOption({ label: "طاولة 1 (الصالة)" });
  await preview.getByText(/^تم التحقق: طاولة 1 \(الصالة\)/).waitFor();
  await preview.locator(`.preview-product[data-product="شاي"]`).getByRole("button", { name: "+ إضافة" }).click();
  await preview.getByRole("button", { name: "تأكيد وإرسال طلب العميل للـ Inbox" }).click();
  await preview.getByText(/^تم إرسال طلب الصالة بنجاح!/).waitFor();
  await preview.getByRole("button", { name: "إغلاق", exact: true }).last().click();

  // Accepted, the order reaches the kitchen, which calls the table by number and area.
  const [order] = (await call("get_order_inbox")).dineInOrders;
  assert.equal(order.tableNumber, "1");
  await call("update_order_status", { input: { orderId: order.id, status: "ACCEPTED" } });
  const kitchen = await openPage(browser.context, `${backend.url}#bar/${await ownerToken(backend)}`);
  await kitchen.locator(".nv-tag").getByText("طاولة 1 · الصالة", { exact: true }).waitFor();
});
