// Cash moved outside a sale on the open shift: a pay-in, a drop to the safe, the owner's
// withdrawal and a payment to a new supplier, each followed into the shift's close figures; a
// closed shift's shortage paid afterwards from the picker that a cashier never sees.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  closeShiftKeepingAll,
  firstRun,
  notice,
  openPage,
  openShift,
  openTab,
  ownerToken,
  refusal,
  screenshotPath,
  setup,
  signIn,
  signOut,
} from "./harness.mjs";

test("drawer movements outside a sale show in the expected cash at the close", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await openShift(page, "100");

  await openTab(page, "EXPENSES");
  const section = page.getByRole("region", { name: "درج الكاشير" });
  await section.getByRole("button", { name: "إيداع في الدرج" }).click();
  let dialog = page.getByRole("dialog", { name: "إيداع في الدرج" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("12a");
  await dialog.getByLabel("السبب").fill("فكة");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await refusal(page, "المبلغ يجب أن يكون رقمًا أكبر من صفر.");
  await dialog.getByLabel("المبلغ (ج.م)").fill("50");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await notice(page, "تم إيداع 50.00 في الدرج.");

  await section.getByRole("button", { name: "سحب للخزنة" }).click();
  dialog = page.getByRole("dialog", { name: "سحب من الدرج للخزنة" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("20,5");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await refusal(page, "اكتب السبب.");
  await dialog.getByLabel("السبب").fill("للخزنة");
  await dialog.getByRole("button", { name: "تأكيد" }).click();
  await notice(page, "تم سحب 20.50 من الدرج للخزنة.");

  const block = page.locator(".shift-block");
  await block.getByRole("button", { name: "سحب للمالك" }).click();
  dialog = page.getByRole("dialog", { name: "سحب للمالك من الدرج" });
  await dialog.getByLabel("المبلغ (ج.م)").fill("30");
  await dialog.getByRole("button", { name: "سجّل 30.00 ج.م" }).click();
  await notice(page, "اتسجل سحب للمالك: 30.00 ج.م من الدرج. هيظهر في تقفيل الوردية في سطر لوحده.");

  await block.getByRole("button", { name: "دفع لمورد" }).click();
  dialog = page.getByRole("dialog", { name: "دفع لمورد من الدرج" });
  await dialog.getByLabel("المورد").fill("  مورد اللبن ");
  await dialog.getByText("مورد جديد: هيتضاف باسم «مورد اللبن».").waitFor();
  await dialog.getByLabel("المبلغ (ج.م)").fill("25");
  await page.screenshot({ path: screenshotPath("drawer-supplier.png") });
  await dialog.getByRole("button", { name: "سجّل 25.00 ج.م" }).click();
  await notice(
    page,
    "اتسجل: 25.00 ج.م من الدرج لـ «مورد اللبن». مش هتطلع عجز في التقفيل. لما تدخل فاتورة المورد استلمها واربطها بالدفعة دي.",
  );
  const token = await ownerToken(backend);
  const suppliers = await backend.invoke("list_suppliers", { sessionToken: token, filter: {} });
  assert.deepEqual(suppliers.map((s) => s.name), ["مورد اللبن"]);

  // The close counts what the movements left: 100 + 50 - 20.50 - 30 - 25.
  const row = await closeShiftKeepingAll(page, "74.5");
  await row("payIns").getByText("50.00 ج.م").waitFor();
  await row("expected").getByText("74.50 ج.م").waitFor();
  await row("variance").getByText("0.00 ج.م").waitFor();
  await page.screenshot({ path: screenshotPath("drawer-close.png") });
});

test("the owner pays a closed shift's shortage from the picker; a cashier has neither picker nor new supplier", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  const call = (command, args = {}) => backend.invoke(command, { sessionToken: token, ...args });
  await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });
  const sara = await backend.invoke("login", { input: { username: "sara", pin: "1357" } });
  const asSara = (command, args = {}) => backend.invoke(command, { sessionToken: sara.sessionToken, ...args });
  // Sara's shift closed 20.00 short; a supplier switched off stays out of the active list.
  const shift = await asSara("open_shift", { cashierId: sara.userId, openingCashCents: 10000 });
  await asSara("close_shift", { shiftId: shift.id, actualCashCents: 8000 });
  const old = await call("create_supplier", {
    input: { name: "مورد قديم", contactPerson: null, phone: null, email: null, address: null, taxNumber: null, notes: null },
  });
  await call("toggle_supplier_active", { id: old.id, isActive: false });

  await openTab(page, "SUPPLIERS");
  await page.getByRole("button", { name: "النشطون فقط", pressed: true }).waitFor();
  await page.getByRole("button", { name: "دفعة من درج وردية" }).click();
  const dialog = page.getByRole("dialog", { name: "دفع لمورد من الدرج" });
  const picker = dialog.getByLabel("من درج أنهي وردية؟");
  await picker.selectOption(String(shift.id));
  await dialog.getByText("الوردية دي متقفلة: الحركة هتتسجل عليها ويتعدّل المتوقع في الدرج، فالعجز اللي كان بسببها هيروح.").waitFor();
  await dialog.getByLabel("المورد").fill("مورد العيش");
  await dialog.getByText("مورد جديد: هيتضاف باسم «مورد العيش».").waitFor();
  await dialog.getByLabel("المبلغ (ج.م)").fill("20");
  await dialog.getByRole("button", { name: "سجّل 20.00 ج.م" }).click();
  await notice(
    page,
    `اتسجل: 20.00 ج.م من الدرج لـ «مورد العيش» على الوردية #${shift.id} (العجز اتعدّل). لما تدخل فاتورة المورد استلمها واربطها بالدفعة دي.`,
  );
  const options = await call("drawer_shift_options");
  assert.equal(options.find((o) => o.id === shift.id).varianceCents, 0);
  // The suppliers screen reloads under its own filter: the active one only, and its badge.
  await page.locator('tr[data-supplier="مورد العيش"]').waitFor();
  assert.equal(await page.locator('tr[data-supplier="مورد قديم"]').count(), 0);
  await page.locator('nav .nav-item[data-tab="SUPPLIERS"] .nav-badge').getByText("1", { exact: true }).waitFor();

  await signOut(page);
  await signIn(page, "sara", "1357");
  await openShift(page, "50");
  await page.locator(".shift-block").getByRole("button", { name: "دفع لمورد" }).click();
  const own = page.getByRole("dialog", { name: "دفع لمورد من الدرج" });
  await own.getByLabel("المورد").fill("مورد جديد خالص");
  await own.getByLabel("المبلغ (ج.م)").fill("5");
  await own.getByRole("button", { name: "سجّل 5.00 ج.م" }).waitFor();
  assert.equal(await own.getByLabel("من درج أنهي وردية؟").count(), 0);
  assert.equal(await own.getByText(/مورد جديد: هيتضاف/).count(), 0);
});
