// Expenses recorded from the drawer and from the safe, one cancelled by the owner, a pay-in to the
// drawer, and what a cashier may not see.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, firstRun, notice, openPage, openTab, OWNER, refusal, screenshotPath, setup, signIn, signOut } from "./harness.mjs";

const tile = (page, key) => page.locator(`.stat-card[data-tile="${key}"] strong`);

test("expenses from the drawer and the safe are listed with their totals, and a cancelled one drops out", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  await call("open_shift", { cashierId: 1, openingCashCents: 50000 });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.locator(".shift-block").waitFor();

  await openTab(page, "EXPENSES");
  await page.getByText("مفيش مصاريف في الفترة دي.", { exact: true }).waitFor();
  const categories = page.getByRole("region", { name: "بنود المصاريف" });
  // The store starts with the usual categories; one more is added.
  await categories.getByText("إيجار", { exact: true }).waitFor();
  await categories.getByPlaceholder("بند جديد").fill(" صيانة ");
  await categories.getByRole("button", { name: "إضافة" }).click();
  await notice(page, "تمت إضافة بند «صيانة».");
  await categories.getByText("صيانة", { exact: true }).waitFor();

  // From the drawer of the open shift: the form starts there.
  await page.getByRole("button", { name: "تسجيل مصروف" }).click();
  const form = page.getByRole("dialog", { name: "تسجيل مصروف" });
  assert.equal(await form.getByRole("button", { name: "من درج الكاشير" }).getAttribute("aria-pressed"), "true");
  await form.getByLabel("البند").selectOption({ label: "كهرباء" });
  await form.getByLabel("المبلغ (ج.م)").fill("1.2.3");
  await form.getByLabel("المستلم").fill("شركة الكهرباء");
  await form.getByLabel("الوصف").fill("فاتورة نوفمبر");
  await form.getByRole("button", { name: "حفظ المصروف" }).click();
  await refusal(page, "المبلغ يجب أن يكون رقمًا أكبر من صفر.");
  await form.getByLabel("المبلغ (ج.م)").fill("150,5");
  await form.getByRole("button", { name: "حفظ المصروف" }).click();
  await form.waitFor({ state: "detached" });
  let listed = await call("list_operational_expenses", { filter: {} });
  const drawerExpense = listed[0];
  assert.deepEqual(
    [drawerExpense.amountCents, drawerExpense.paymentSource, drawerExpense.categoryName, drawerExpense.payee],
    [15050, "CASHIER_DRAWER", "كهرباء", "شركة الكهرباء"],
  );
  await notice(page, `تم تسجيل المصروف ${drawerExpense.expenseNumber} بمبلغ 150.50 ج.م.`);

  // From the safe, with a receipt number.
  await page.getByRole("button", { name: "تسجيل مصروف" }).click();
  await form.getByLabel("البند").selectOption({ label: "إيجار" });
  await form.getByLabel("المبلغ (ج.م)").fill("2000");
  await form.getByRole("button", { name: "من الخزنة" }).click();
  await form.getByLabel("المستلم").fill("صاحب العقار");
  await form.getByLabel("الوصف").fill("إيجار ديسمبر");
  await form.getByLabel("رقم الإيصال (اختياري)").fill("R-77");
  await form.getByRole("button", { name: "حفظ المصروف" }).click();
  await form.waitFor({ state: "detached" });
  listed = await call("list_operational_expenses", { filter: {} });
  const safeExpense = listed.find((e) => e.paymentSource === "EXTERNAL_SAFE");
  await notice(page, `تم تسجيل المصروف ${safeExpense.expenseNumber} بمبلغ 2,000.00 ج.م.`);
  const safeRow = page.locator(`tr[data-expense="${safeExpense.expenseNumber}"]`);
  await safeRow.getByText("إيجار ديسمبر · إيصال R-77", { exact: true }).waitFor();
  await safeRow.getByText("من الخزنة", { exact: true }).waitFor();
  assert.equal(await tile(page, "total").textContent(), "2,150.50");
  await page.locator('.stat-card[data-tile="total"]').getByText("2 مصروف", { exact: true }).waitFor();
  assert.equal(await tile(page, "CASHIER_DRAWER").textContent(), "150.50");
  assert.equal(await tile(page, "EXTERNAL_SAFE").textContent(), "2,000.00");
  assert.equal(await tile(page, "BANK_TRANSFER").textContent(), "0.00");

  // Money put into the drawer.
  await page.getByRole("button", { name: "إيداع في الدرج" }).click();
  const payIn = page.getByRole("dialog", { name: "إيداع في الدرج" });
  await payIn.getByLabel("المبلغ (ج.م)").fill("12,5");
  await payIn.getByLabel("السبب").fill("فكة");
  await payIn.getByRole("button", { name: "تأكيد" }).click();
  await notice(page, "تم إيداع 12.50 في الدرج.");
  await payIn.waitFor({ state: "detached" });

  await page.screenshot({ path: screenshotPath("expenses.png"), fullPage: true });

  // The drawer expense cancelled: it stays, faded and struck through, and leaves the tiles.
  await page.getByRole("button", { name: `إلغاء المصروف ${drawerExpense.expenseNumber}` }).click();
  const cancel = page.getByRole("dialog", { name: "إلغاء مصروف" });
  await cancel.getByRole("button", { name: "إلغاء المصروف" }).click();
  await refusal(page, "اكتب سبب الإلغاء.");
  await cancel.getByLabel("سبب الإلغاء").fill("اتسجل بالغلط");
  await cancel.getByRole("button", { name: "إلغاء المصروف" }).click();
  await notice(page, "تم إلغاء المصروف.");
  const drawerRow = page.locator(`tr[data-expense="${drawerExpense.expenseNumber}"]`);
  await drawerRow.getByText("ملغي: اتسجل بالغلط", { exact: true }).waitFor();
  assert.match(await drawerRow.getAttribute("class"), /is-dimmed/);
  assert.equal(await drawerRow.getByRole("button").count(), 0);
  assert.equal(await tile(page, "total").textContent(), "2,000.00");
  assert.equal(await tile(page, "CASHIER_DRAWER").textContent(), "0.00");
  listed = await call("list_operational_expenses", { filter: {} });
  assert.deepEqual(
    listed.map((e) => [e.expenseNumber, e.status, e.cancellationReason]).sort(),
    [
      [drawerExpense.expenseNumber, "CANCELLED", "اتسجل بالغلط"],
      [safeExpense.expenseNumber, "COMMITTED", null],
    ].sort(),
  );

  // A cashier lists the expenses but neither keeps categories nor cancels; without a shift the
  // drawer section waits for one.
  await signOut(page);
  await signIn(page, "sara", "1357");
  await openTab(page, "EXPENSES");
  await page.locator(`tr[data-expense="${safeExpense.expenseNumber}"]`).waitFor();
  assert.equal(await page.getByRole("region", { name: "بنود المصاريف" }).count(), 0);
  assert.equal(await page.getByRole("button", { name: /^إلغاء المصروف/ }).count(), 0);
  await page.getByText("افتح وردية من نقطة البيع الأول.", { exact: true }).waitFor();
  assert.equal(await page.getByRole("button", { name: "إيداع في الدرج" }).isDisabled(), true);
  await page.getByRole("button", { name: "تسجيل مصروف" }).click();
  assert.equal(await form.getByRole("button", { name: "من الخزنة" }).getAttribute("aria-pressed"), "true");
  assert.equal(await form.getByRole("button", { name: "من درج الكاشير" }).isDisabled(), true);
  assert.deepEqual(page.problems, []);
});
