// Tables and the order inbox against the real backend: tables made, renamed and switched off,
// a table's self-ordering card, a guest ordering from the table page without a session, a
// staff dine-in order, both taken through the inbox or rejected, and the customer-order dialog.
import assert from "node:assert/strict";
import { test } from "node:test";
import { notice, openPage, openShift, openTab, screenshotPath, tillWithDrinks } from "./harness.mjs";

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

    // The self-ordering card of table 5 carries its token and its ordering link.
    const tables = await call("list_tables");
    const five = tables.find((x) => x.tableNumber === "5");
    const six = tables.find((x) => x.tableNumber === "6");
    assert.equal(six.isActive, false);
    await tableCard(page, "5").getByRole("button", { name: "رمز QR للطلب" }).click();
    const qr = page.getByRole("dialog", { name: "رمز QR لطاولة 5" });
    await qr.locator(".qr-token").getByText(five.qrToken).waitFor();
    const link = await qr.locator(".qr-link").textContent();
    assert.ok(link.endsWith(`/order?table=${five.qrToken}`), link);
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
    await notice(page, "تم تسجيل الدفع وإنهاء الطلب.");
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
