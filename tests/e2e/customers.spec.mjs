// The customers screen against the real backend: search, the stayed-away list, a customer's
// visits and favourites, a stamp correction, a top-up with its bonus and a cash-out.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, cashSale, firstRun, notice, openPage, openTab, OWNER, recordCalls, screenshotPath, setup, signIn } from "./harness.mjs";

test("customers are searched, filtered by absence, corrected and paid in and out", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const latte = await product(drinks.id, "لاتيه", 4000);
  const croissant = await product(drinks.id, "كرواسون", 3000);
  await call("set_loyalty_settings", { settings: { enabled: true, rewardAfter: 3, categoryIds: [] } });
  await call("set_balance_settings", { settings: { bonusPercent: 10, bonusMinCents: 10000 } });
  await call("open_shift", { cashierId: 1, openingCashCents: 100000 });
  const salma = await call("customer_save", { phone: "01055554444", name: "سلمى", notes: null });
  const karim = await call("customer_save", { phone: "01066667777", name: "كريم", notes: null });
  const sell = (customerId, lines) => cashSale(call, lines, { customerId });
  await sell(salma.id, [[latte, 2]]);
  await sell(salma.id, [[latte, 1], [croissant, 1]]);
  await sell(karim.id, [[croissant, 1]]);
  // Karim's only visit was weeks ago.
  backend.sql(`UPDATE orders SET created_at = datetime('now', '-40 days') WHERE customer_id = ${karim.id}`);

  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await openTab(page, "CUSTOMERS");
  const rows = page.locator(".customers-table tbody tr");
  const row = (phone) => page.locator(`tr[data-customer="${phone}"]`);
  await row(salma.phone).waitFor();
  assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.dataset.customer)), [salma.phone, karim.phone]);
  await page.locator("[data-outstanding]").getByText("الرصيد المدفوع مقدمًا على المحل للعملاء: 0.00 ج.م").waitFor();
  // Four stamps of a card of three: the reward is due.
  await row(salma.phone).locator('[data-cell="stamps"]').getByText("4/3 🎁", { exact: true }).waitFor();
  await row(salma.phone).getByRole("button", { name: "مكافأة 🎁" }).waitFor();
  await row(karim.phone).getByRole("button", { name: "وحشتنا" }).waitFor();

  // Search by a part of the phone.
  await page.getByPlaceholder("دوّر بالاسم أو التليفون").fill("6666");
  await row(salma.phone).waitFor({ state: "detached" });
  assert.equal(await rows.count(), 1);
  await page.getByPlaceholder("دوّر بالاسم أو التليفون").fill("");
  await row(salma.phone).waitFor();

  // The stayed-away list: a month away leaves only Karim, and the search box waits for «الكل».
  await page.getByRole("button", { name: "مجاش من شهر", exact: true }).click();
  await page.getByPlaceholder("البحث بيشتغل مع «الكل»").waitFor();
  assert.equal(await page.getByPlaceholder("البحث بيشتغل مع «الكل»").isDisabled(), true);
  await row(salma.phone).waitFor({ state: "detached" });
  await row(karim.phone).waitFor();
  await page.getByText("ابعتلهم «وحشتنا» من زرار الواتساب.", { exact: true }).waitFor();
  await page.getByRole("button", { name: "مجاش من شهرين", exact: true }).click();
  await page.getByText("مفيش عملاء بالشرط ده.", { exact: true }).waitFor();
  await page.getByRole("button", { name: "الكل", exact: true }).click();

  // Salma's visits, newest first, and her favourites.
  await row(salma.phone).locator("td").first().click();
  const detail = page.getByRole("complementary", { name: "بيانات العميل" });
  await detail.getByRole("heading", { name: "سلمى" }).waitFor();
  await detail.locator("[data-summary]").getByText("2 زيارة · 150.00 ج.م · الطوابع 4 من 3").waitFor();
  const visits = detail.getByRole("list", { name: "الزيارات" }).locator("li");
  await visits.first().waitFor();
  assert.equal(await visits.count(), 2);
  await visits.first().getByText("1 × لاتيه، 1 × كرواسون", { exact: false }).waitFor();
  await visits.first().getByText("+2 طابع", { exact: true }).waitFor();
  await visits.nth(1).getByText("+2 طابع", { exact: true }).waitFor();
  await detail.getByText("مشروباته وطلباته المفضلة:").waitFor();
  await detail.locator(".favourites li").first().getByText("لاتيه", { exact: true }).waitFor();
  await detail.locator(".favourites li").first().getByText("2 مرة · آخر مرة", { exact: false }).waitFor();

  // A stamp correction: nonsense sends nothing and stays in the field, -1 leaves three. The one
  // call the two clicks sent, read once the second one's notice is shown, is the -1.
  const calls = recordCalls(page);
  await detail.getByLabel("تعديل الطوابع").fill("abc");
  await detail.getByRole("button", { name: "تعديل الطوابع" }).click();
  assert.equal(await detail.getByLabel("تعديل الطوابع").inputValue(), "abc");
  await detail.getByLabel("تعديل الطوابع").fill("-1");
  await detail.getByRole("button", { name: "تعديل الطوابع" }).click();
  await notice(page, "رصيد سلمى بقى 3 طابع.");
  assert.deepEqual(
    calls.filter((c) => c.command === "customer_adjust_stamps").map((c) => c.args.delta),
    [-1],
  );
  await row(salma.phone).locator('[data-cell="stamps"]').getByText("3/3 🎁", { exact: true }).waitFor();
  assert.equal((await call("customers_list", { search: salma.phone, awayDays: null }))[0].stamps, 3);

  // The notes, saved only once they differ.
  assert.equal(await detail.getByRole("button", { name: "حفظ" }).count(), 0);
  await detail.getByPlaceholder("ملاحظات").fill("بتحب اللبن قليل");
  await detail.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "اتحفظت بيانات العميل.");
  await detail.getByRole("button", { name: "حفظ" }).waitFor({ state: "detached" });

  // A top-up of 500 pounds by wallet earns the 10 % bonus.
  const box = detail.getByRole("region", { name: "الرصيد المدفوع مقدمًا" });
  assert.equal(await box.getByRole("button", { name: "رجّعله كاش" }).isDisabled(), true);
  await box.getByPlaceholder("المبلغ").fill("500٫00");
  await box.getByLabel("الزبون دفع إزاي").selectOption("WALLET");
  await box.getByRole("button", { name: "شحن" }).click();
  await notice(page, "اتشحن 500.00 + بونص 50.00. الرصيد دلوقتي 550.00 ج.م.");
  await box.locator("[data-balance]").getByText("550.00 ج.م").waitFor();
  await page.locator("[data-outstanding]").getByText("الرصيد المدفوع مقدمًا على المحل للعملاء: 550.00 ج.م").waitFor();
  await box.locator('li[data-entry="TOPUP"]').getByText("شحن · فودافون كاش", { exact: true }).waitFor();
  await box.locator('li[data-entry="BONUS"]').getByText("+50.00", { exact: true }).waitFor();

  await page.screenshot({ path: screenshotPath("customers.png"), fullPage: true });

  // A cash-out: declined once, then 120.50 paid back.
  const questions = [];
  let accept = false;
  page.on("dialog", (d) => {
    questions.push(d.message());
    void (accept ? d.accept() : d.dismiss());
  });
  await box.getByPlaceholder("مبلغ", { exact: true }).fill("١٢٠٫٥");
  await box.getByPlaceholder("السبب").fill("مسافر");
  await box.getByRole("button", { name: "رجّعله كاش" }).click();
  await notice(page, "اتلغى.");
  accept = true;
  await box.getByRole("button", { name: "رجّعله كاش" }).click();
  await notice(page, "اترد 120.50 ج.م كاش. الرصيد بقى 429.50 ج.م.");
  assert.deepEqual(questions, ["ترجّع 120.50 ج.م كاش من الدرج للعميل؟", "ترجّع 120.50 ج.م كاش من الدرج للعميل؟"]);
  await box.locator("[data-balance]").getByText("429.50 ج.م").waitFor();
  // A movement down is written with the minus sign, as the history writes every movement.
  await box.locator('li[data-entry="CASH_OUT"]').getByText("\u2212120.50", { exact: true }).waitFor();
  await box.locator('li[data-entry="CASH_OUT"]').getByText("رد كاش · مسافر", { exact: true }).waitFor();
  await page.locator("[data-outstanding]").getByText("الرصيد المدفوع مقدمًا على المحل للعملاء: 429.50 ج.م").waitFor();
  const history = await call("balance_history", { customerId: salma.id });
  assert.deepEqual(
    history.map((e) => [e.reason, e.deltaCents]),
    [["CASH_OUT", -12050], ["BONUS", 5000], ["TOPUP", 50000]],
  );
  assert.deepEqual(page.problems, []);
});
