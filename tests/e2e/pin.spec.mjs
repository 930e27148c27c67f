// The signed-in user's change of PIN.
import assert from "node:assert/strict";
import { test } from "node:test";
import { OWNER, firstRun, openPage, openTab, setup, signIn, signOut } from "./harness.mjs";

test("a change of PIN shows the backend's refusal and keeps the user signed in after success", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);

  await page.getByRole("button", { name: OWNER.fullName, exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "تغيير رمز الدخول" });
  const save = dialog.getByRole("button", { name: "حفظ" });
  assert.equal(await save.isDisabled(), true, "nothing to save without the current PIN");

  await dialog.getByLabel("الرمز الحالي").fill("0000");
  await dialog.getByLabel("الرمز الجديد (4–8 أرقام)").fill("1357");
  await dialog.getByLabel("تأكيد الرمز الجديد").fill("1357");
  const wrongPin = page.allowFailure("change_pin", "Invalid PIN format: Incorrect old PIN");
  await save.click();
  await dialog.getByRole("alert").getByText("الرمز الحالي غلط.").waitFor();
  await wrongPin.end();

  await dialog.getByLabel("الرمز الحالي").fill(OWNER.pin);
  await save.click();
  await page.getByText("تم تغيير رمز الدخول.").waitFor();
  assert.equal(await dialog.count(), 0);

  // The old session was ended by the backend; the page carries on with a new one.
  await openTab(page, "USERS");
  await page.locator('tr[data-username="owner"]').waitFor();
  assert.equal(await page.locator(".banner-error").count(), 0);

  await signOut(page);
  const refused = page.allowFailure("login", "Invalid username, PIN, or password");
  await signIn(page, OWNER.username, OWNER.pin);
  await page.getByText("تنبيه: اسم المستخدم أو رمز الدخول غير صحيح.").waitFor();
  await refused.end();
  await page.getByLabel("رمز الدخول (PIN)").fill("1357");
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
});

test("a PIN typed in Arabic-Indic or Persian digits is the same PIN everywhere it is typed", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  // The owner set up in Arabic-Indic digits signs in with the Latin ones, and the other way round.
  await firstRun(page, { pin: "٢٤٦٨" });
  await signOut(page);
  await signIn(page, OWNER.username, "2468");
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  await signOut(page);
  await signIn(page, OWNER.username, "٢٤٦٨");
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  assert.equal(await page.locator(".banner-error").count(), 0);

  // A new PIN in Persian digits passes the page's own check and is the PIN 1357.
  await page.getByRole("button", { name: OWNER.fullName, exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "تغيير رمز الدخول" });
  await dialog.getByLabel("الرمز الحالي").fill("٢٤٦٨");
  await dialog.getByLabel("الرمز الجديد (4–8 أرقام)").fill("۱۳۵۷");
  await dialog.getByLabel("تأكيد الرمز الجديد").fill("1357");
  await dialog.getByRole("button", { name: "حفظ" }).click();
  await page.getByText("تم تغيير رمز الدخول.").waitFor();
  await signOut(page);
  await signIn(page, OWNER.username, "١٣٥٧");
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  const session = await backend.invoke("login", { input: { username: OWNER.username, pin: "1357" } });
  assert.ok(session.sessionToken);
});
