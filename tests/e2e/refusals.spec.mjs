// The refusals a cashier meets every day read in Arabic in the banner: a wrong PIN at the
// sign-in, and a sale of more pieces than the stock holds, with its numbers carried over; a
// session the backend no longer accepts; a guest's table page with a code that is no table's,
// and a program that stopped answering. The backend's own texts stay as they are (the console
// still logs them).
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  addFromTile,
  asOwner,
  closeBanners,
  firstRun,
  openPage,
  openShift,
  openTab,
  OWNER,
  refusal,
  screenshotPath,
  setup,
  signIn,
  signOut,
} from "./harness.mjs";

test("a wrong PIN and a sale short of stock are refused in the page's words", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const mango = await call("create_product", {
    input: { categoryId: drinks.id, name: "عصير مانجو", costPriceCents: 0, sellingPriceCents: 2500, stock: 1, trackInventory: true },
  });

  // The wrong PIN: the page's sentence, the form kept as typed.
  await signOut(page);
  const wrongPin = page.allowFailure("login", "Invalid username, PIN, or password");
  await signIn(page, OWNER.username, "9999");
  await refusal(page, "اسم المستخدم أو رمز الدخول غير صحيح.");
  await wrongPin.end();
  assert.equal(await page.getByLabel("رمز الدخول (PIN)").inputValue(), "9999");
  await page.getByRole("button", { name: "إغلاق التنبيه" }).click();
  await page.getByLabel("رمز الدخول (PIN)").fill(OWNER.pin);
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();

  // Three juices when one is left: the sale is refused with the juice's name and both numbers.
  await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  const juice = page.locator('.pos-tile[data-product="عصير مانجو"]');
  for (let i = 0; i < 3; i++) await juice.click();
  await page.locator('[data-total="grand"]').getByText("75.00 ج.م", { exact: true }).waitFor();
  const short = page.allowFailure("complete_sale", `Insufficient stock for 'عصير مانجو' (ID ${mango.id}): available 1, requested 3`);
  await page.locator(".pos-checkout").click();
  const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  await refusal(
    page,
    "البيع ما اتسجلش ومفيش وصل اتطبع. متعملش الطلب وماتاخدش فلوسه غير لما يتسجل. السبب: مخزون «عصير مانجو» مش كفاية: متاح 1 والمطلوب 3",
  );
  await short.end();
  assert.equal(backend.sql("SELECT COUNT(*) FROM orders;").trim(), "0");
  assert.deepEqual(page.problems, []);
});

// A café with tea on the menu and the cashier سارة signed in at its till.
async function saraAtTheTill(t) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await product(drinks.id, "شاي", 1500);
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  const sara = (await call("list_users")).find((u) => u.username === "sara");
  await signOut(page);
  await signIn(page, "sara", "1357");
  return { backend, page, call, sara };
}

test("a cashier switched off while signed in is told the session ended, not shown an empty café", async (t) => {
  const { page, call, sara } = await saraAtTheTill(t);
  const tea = page.locator('.pos-tile[data-product="شاي"]');
  await tea.waitFor();
  await closeBanners(page);

  // Whatever the page asks from now on is refused for the session it holds.
  const refused = [
    "get_inbox_counters",
    "held_orders_load",
    "my_tabs",
    "display_status",
    "get_active_shift",
    "list_categories",
    "list_products",
    "get_store_settings",
    "promotions_active_now",
  ].map((command) => page.allowFailure(command, "User account is deactivated"));
  await call("deactivate_user", { userId: sara.id });
  // A change of screen asks the counters; the till, back again, loads its held carts.
  await openTab(page, "RETURNS");
  await openTab(page, "POS");

  const banner = page.locator('[data-banner="session-ended"]');
  await banner.getByText("تنبيه: جلستك انتهت على الجهاز ده. اخرج وسجّل الدخول تاني.", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("session-ended-banner.png") });
  // One red banner, no green notice that reads as good news, and the café's menu still there:
  // the page stays signed in until the cashier signs out.
  assert.equal(await page.locator(".banner-error").count(), 1);
  assert.equal(await page.locator(".banner-notice").count(), 0);
  await tea.waitFor();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();

  await banner.getByRole("button", { name: "خروج" }).click();
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  assert.equal(await banner.count(), 0);
  for (const allowance of refused) await allowance.end();
});

test("after the session ended, a list says so rather than that it is empty, under one red banner", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  const sara = (await call("list_users")).find((u) => u.username === "sara");
  await signOut(page);
  await signIn(page, "sara", "1357");
  await page.locator("main.main-area[data-tab=POS]").waitFor();
  await closeBanners(page);
  const refused = [
    "get_inbox_counters",
    "get_order_inbox",
    "held_orders_load",
    "get_store_settings",
    "promotions_active_now",
    "shift_suggested_float",
    "list_categories",
    "list_products",
    "open_shift",
    "get_active_shift",
    "my_tabs",
    "display_status",
  ].map((command) => page.allowFailure(command, "User account is deactivated"));
  await call("deactivate_user", { userId: sara.id });

  await openTab(page, "INBOX");
  const banner = page.locator('[data-banner="session-ended"]');
  await banner.waitFor();
  await page.locator(".empty-state").first().getByText("جلستك انتهت على الجهاز ده. اخرج وسجّل الدخول تاني.", { exact: true }).waitFor();
  assert.equal(await page.getByText("لا توجد طلبات صالة حالياً", { exact: false }).count(), 0);

  // A write refused for the same reason is told by the session's banner alone.
  await openTab(page, "POS");
  await page.getByRole("button", { name: "فتح وردية جديدة" }).click();
  const dialog = page.getByRole("dialog", { name: "فتح وردية جديدة" });
  await dialog.getByLabel("عهدة البداية (ج.م)").fill("100");
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  await page.waitForFunction(() => !document.querySelector('[role="dialog"] button[disabled]'));
  await page.settleCalls();
  assert.equal(await page.locator(".banner-error").count(), 1);
  assert.equal(await page.getByText("الحساب ده موقوف. كلّم المالك.", { exact: true }).count(), 0);
  for (const allowance of refused) await allowance.end();
});

// Every command a cashier's screens and dialogs may ask once the backend no longer accepts the
// session: each answers with the same refusal.
const CASHIER_CALLS = [
  "get_inbox_counters", "get_order_inbox", "held_orders_load", "held_orders_save", "get_store_settings",
  "promotions_active_now", "shift_suggested_float", "list_categories", "list_products", "get_active_shift", "suggest_addons", "complete_sale",
  "get_device_open_shift", "my_tabs", "display_status", "recalculate_cart",
  "list_recent_sales", "list_tables", "list_expense_categories", "list_operational_expenses",
  "shift_close_preview", "close_shift", "get_shift_summary", "materials_to_count", "list_raw_materials",
  "connector_status", "resolve_table_qr", "list_modifier_groups", "product_modifiers",
];

test("once the session ended: one red banner over a refused sale, the simulator and the close; no count read as 0; the sales log says why", async (t) => {
  const { page, call, sara } = await saraAtTheTill(t);
  await call("create_table", { input: { tableNumber: "1", displayLabel: "الصالة" } });
  await page.locator("main.main-area[data-tab=POS]").waitFor();
  await openShift(page, "100");
  await addFromTile(page, "شاي", 1);
  await closeBanners(page);
  const refused = CASHIER_CALLS.map((command) => page.allowFailure(command, "User account is deactivated"));
  await call("deactivate_user", { userId: sara.id });
  const oneRedBanner = async (what) => {
    await page.settleCalls();
    assert.equal(await page.locator(".banner-error").count(), 1, `${what}: one red banner`);
    assert.equal(await page.locator(".dialog-alert, .pos-pricing-refusal").count(), 0, `${what}: no second one`);
  };
  const banner = page.locator('[data-banner="session-ended"]');

  // The sale, refused for the session.
  await page.locator(".pos-checkout").click();
  const checkout = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  await checkout.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  await banner.waitFor();
  await oneRedBanner("the sale");
  await checkout.getByRole("button", { name: "إغلاق", exact: true }).click();

  // The sales log opens and says why it holds nothing.
  await page.getByRole("button", { name: "سجل المبيعات" }).click();
  const history = page.getByRole("dialog", { name: "سجل المبيعات الأخيرة" });
  await history.locator(".empty-state").getByText("جلستك انتهت على الجهاز ده. اخرج وسجّل الدخول تاني.", { exact: true }).waitFor();
  await history.getByRole("button", { name: "إغلاق", exact: true }).click();

  // The customer-order dialog loads its tables, refused as well.
  await page.getByRole("button", { name: "معاينة طلب العميل" }).click();
  const preview = page.getByRole("dialog", { name: "محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" });
  await preview.waitFor();
  await oneRedBanner("the customer-order dialog");
  await preview.getByRole("button", { name: "إغلاق", exact: true }).last().click();

  // The close of the shift.
  await page.locator(".shift-block").getByRole("button", { name: "إغلاق الوردية" }).click();
  const close = page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" });
  await close.waitFor();
  await oneRedBanner("the close");
  await close.getByRole("button", { name: "إغلاق", exact: true }).first().click();

  // Counts that could not be read are not shown as 0.
  await openTab(page, "TABLES");
  await page.locator(".empty-state").first().waitFor();
  assert.equal(await page.getByText("طاولات مسجلة", { exact: false }).count(), 0);
  await openTab(page, "INBOX");
  await page.locator(".empty-state").first().waitFor();
  assert.equal(await page.locator(".inbox-counters").count(), 0);
  assert.equal(await page.locator(".inbox-panel .badge").count(), 0);
  await openTab(page, "EXPENSES");
  await page.locator(".empty-state").first().waitFor();
  assert.equal(await page.locator('.stat-card[data-tile="total"]').count(), 0);
  await oneRedBanner("the lists");
  await page.screenshot({ path: screenshotPath("session-ended-one-banner.png") });
  for (const allowance of refused) await allowance.end();
});

test("a guest's table page says in Arabic to ask the staff, and that the program is not answering", async (t) => {
  const { backend, browser } = await setup(t);
  // The owner's page makes the café and goes: its polls would meet the stopped program below.
  const ownerPage = await openPage(browser.context, backend.url);
  await firstRun(ownerPage);
  await ownerPage.close();
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await product(drinks.id, "شاي", 1500);
  await call("create_table", { input: { tableNumber: "5" } });
  await call("create_table", { input: { tableNumber: "6" } });
  const tables = await call("list_tables");
  const [five, six] = ["5", "6"].map((n) => tables.find((x) => x.tableNumber === n));
  await call("set_table_active", { tableId: six.id, isActive: false });
  const guestPage = (token) => {
    const url = new URL(backend.url);
    url.pathname = "/order";
    url.searchParams.set("table", token);
    return openPage(browser.context, url.toString());
  };

  for (const [token, backendText, words] of [
    ["nope", "Table with QR token 'nope' was not found", "كود الطاولة ده مش معروف عندنا. اطلب من حد من فريق المحل يساعدك."],
    [six.qrToken, "Table '6' is inactive", "الطاولة «6» مش متاحة للطلب دلوقتي. اطلب من حد من فريق المحل يساعدك."],
  ]) {
    const wrong = await guestPage(token);
    const menuRefused = wrong.allowFailure("table_menu", backendText);
    await refusal(wrong, words);
    await menuRefused.end();
    await wrong.close();
  }

  // The table's own page, then the program stops before the guest sends the order.
  const guest = await guestPage(five.qrToken);
  await guest.getByRole("heading", { name: "طاولة 5" }).waitFor();
  const tile = guest.locator('.preview-product[data-product="شاي"]');
  await tile.getByRole("button", { name: "+ إضافة" }).click();
  await tile.getByRole("button", { name: "+ أضف (1)" }).click();
  await backend.stop();
  const gone = guest.allowFailure("create_unified_order", "request failed: net::ERR_CONNECTION_REFUSED");
  await guest.getByRole("button", { name: "إرسال الطلب" }).click();
  await refusal(guest, "البرنامج مش بيرد دلوقتي. اتأكد إنه شغال على الجهاز (أو شغّله تاني)، وبعدين جرب تاني.");
  await gone.end();
  await guest.screenshot({ path: screenshotPath("table-page-backend-gone.png") });
});
