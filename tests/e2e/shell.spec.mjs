// First run, the shell as the owner sees it, failures and sign-out.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  NOT_BUILT_YET,
  OWNER,
  answerTo,
  callOutcome,
  firstRun,
  navKeys,
  notFoundText,
  openPage,
  screenshotPath,
  setup,
  signIn,
  signOut,
} from "./harness.mjs";

const GROUPS = ["التشغيل", "الإدارة", "المخزون", "المشتريات", "الإعدادات"];

test("first run: kind of store, owner account, then the Arabic right-to-left shell", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);

  assert.deepEqual(
    await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]),
    ["ar", "rtl"],
  );
  // The start-up's business_type answer retitles the page.
  await page.waitForFunction(() => document.title === "TALVIK Café");
  await page.getByText("غير مسجل الدخول").waitFor();

  // Going back from the owner form shows the chooser again with nothing chosen.
  await page.getByRole("radio", { name: "مطعم" }).click();
  await page.getByRole("button", { name: "رجوع لاختيار نوع المحل (مطعم)" }).click();
  assert.equal(await page.locator('[role="radio"][aria-checked="true"]').count(), 0);
  await page.getByRole("radio", { name: "كافيه" }).click();
  assert.equal(await page.getByLabel("اسم المستخدم").inputValue(), "owner");
  assert.equal(await page.getByLabel("الاسم الكامل للمدير").inputValue(), "المالك");
  await page.getByRole("button", { name: "رجوع لاختيار نوع المحل (كافيه)" }).click();

  await firstRun(page);
  await page.getByRole("status").getByText(`تم تهيئة حساب المدير بنجاح: ${OWNER.fullName}`).waitFor();
  await page.locator(".health-dot.is-healthy").waitFor();
  assert.equal(await page.locator(".app-title").textContent(), "TALVIK Café");
  assert.equal(await page.locator(".role-badge").textContent(), "المالك");

  const groups = await page.locator("nav .nav-group-title").allTextContents();
  assert.deepEqual(groups, GROUPS);
  // Every screen but the bar's, which waits for a second monitor (mode "AUTO").
  assert.equal((await navKeys(page)).length, 23);
  assert.equal(await page.locator('nav .nav-item[aria-current="page"]').getAttribute("data-tab"), "POS");

  // Right to left: the navigation sits at the right edge, the main area to its left.
  const nav = await page.locator("nav.app-nav").boundingBox();
  const main = await page.locator("main.main-area").boundingBox();
  assert.ok(nav && main && nav.x > main.x, "the navigation is on the right");
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).direction), "rtl");

  // The Arabic face is loaded from the page's own fonts.
  await page.evaluate(() => document.fonts.ready);
  assert.ok(await page.evaluate(() => document.fonts.check('16px "IBM Plex Sans Arabic"', "نقطة البيع")));

  await page.screenshot({ path: screenshotPath("shell-owner.png"), fullPage: true });
  assert.deepEqual(page.problems, []);
});

test("a failed action shows the backend's own message in the red banner", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await signOut(page);

  const refused = page.allowFailure("login", "Invalid username, PIN, or password");
  await signIn(page, "owner", "9999");
  const banner = page.locator(".banner-error");
  await banner.waitFor();
  assert.equal((await banner.locator("span").textContent()).trim(), "تنبيه: اسم المستخدم أو رمز الدخول غير صحيح.");
  // The form keeps what was typed; the banner stays until closed.
  assert.equal(await page.getByLabel("رمز الدخول (PIN)").inputValue(), "9999");
  await page.getByRole("button", { name: "إغلاق التنبيه" }).click();
  assert.equal(await banner.count(), 0);
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await banner.waitFor();
  await refused.end();

  // The next attempt clears the banner when it starts and signs in.
  await page.getByLabel("رمز الدخول (PIN)").fill(OWNER.pin);
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  assert.equal(await banner.count(), 0);
  await page.getByText("تم تسجيل الدخول: المالك (المالك)").waitFor();
});

test("sign-out returns to the login card and a reload never restores a session", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);

  await signOut(page);
  assert.equal(await page.getByRole("navigation", { name: "الشاشات" }).count(), 0);
  await page.getByText("غير مسجل الدخول").waitFor();
  assert.equal(await page.getByLabel("اسم المستخدم").inputValue(), "");

  // Without a link to the online platform the owner recovery says it is not available: the
  // store is not paired (any answer but "PLATFORM"), or, until the command lands, the call
  // fails because the backend does not know it. Any other failure fails the test.
  const mode = answerTo(page, "owner_recovery_mode");
  await page.getByRole("button", { name: "نسيت الـ PIN بتاع المالك؟" }).click();
  const outcome = await callOutcome(await mode);
  if (NOT_BUILT_YET.includes("owner_recovery_mode")) {
    assert.deepEqual(outcome, { command: "owner_recovery_mode", ok: false, message: notFoundText("owner_recovery_mode") });
  } else {
    assert.equal(outcome.ok, true, outcome.message);
    assert.equal(typeof outcome.data, "string");
    assert.notEqual(outcome.data, "PLATFORM");
  }
  const recovery = page.getByRole("dialog", { name: "نسيت الـ PIN بتاع المالك" });
  await recovery.getByText("استرجاع حساب المالك بيشتغل بس لما البرنامج يكون مربوط", { exact: false }).waitFor();
  await recovery.getByRole("button", { name: "إلغاء" }).click();
  assert.equal(await recovery.count(), 0);

  await signIn(page, OWNER.username, OWNER.pin);
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  await page.reload();
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  assert.equal(await page.getByRole("navigation", { name: "الشاشات" }).count(), 0);
});
