// Users and role permissions: what each role sees, and the owner changing it while others work.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, navKeys, openPage, openTab, ownerToken, refusal, setup, signIn, until } from "./harness.mjs";

// The bar screen waits for a second monitor (its mode is "AUTO"), which a browser run has not.
const CASHIER_SCREENS = ["POS", "INBOX", "TABLES", "RETURNS", "EXPENSES"];

async function refocus(page) {
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
}

const waitForNav = (page, predicate) =>
  until("the navigation settling", async () => predicate(await navKeys(page)), {
    everyMs: 100,
    explain: async () => `it shows ${await navKeys(page)}`,
  });

test("the owner adds a cashier, who then sees exactly the cashier's screens", async (t) => {
  const { backend, browser } = await setup(t);
  const owner = await openPage(browser.context, backend.url);
  await firstRun(owner);
  await openTab(owner, "USERS");

  const ownRow = owner.locator('tr[data-username="owner"]');
  await ownRow.getByText("(أنت)").waitFor();
  assert.equal(await ownRow.getByRole("button", { name: "إيقاف" }).count(), 0);

  await owner.getByRole("button", { name: "إضافة مستخدم" }).click();
  const dialog = owner.getByRole("dialog", { name: "مستخدم جديد" });
  await dialog.getByLabel("الاسم الكامل").fill("سارة");
  await dialog.getByLabel("اسم الدخول").fill("sara");
  // Letters typed into a PIN are dropped at once; three digits never reach the backend.
  await dialog.getByLabel("رمز الدخول (PIN) — من 4 إلى 8 أرقام").fill("1a3");
  assert.equal(await dialog.getByLabel("رمز الدخول (PIN) — من 4 إلى 8 أرقام").inputValue(), "13");
  await dialog.getByRole("button", { name: "حفظ" }).click();
  await refusal(owner, "رمز الدخول يجب أن يكون من 4 إلى 8 أرقام.");
  await dialog.getByLabel("رمز الدخول (PIN) — من 4 إلى 8 أرقام").fill("1357");
  await dialog.getByRole("button", { name: "حفظ" }).click();
  await owner.getByText("تمت إضافة «سارة».").waitFor();
  await owner.locator('tr[data-username="sara"]').getByText("نشط").waitFor();
  assert.equal(await dialog.count(), 0);

  // A refused create keeps the dialog open with the backend's text.
  await owner.getByRole("button", { name: "إضافة مستخدم" }).click();
  await dialog.getByLabel("الاسم الكامل").fill("سارة تانية");
  await dialog.getByLabel("اسم الدخول").fill("SARA");
  await dialog.getByLabel("رمز الدخول (PIN) — من 4 إلى 8 أرقام").fill("2468");
  const taken = owner.allowFailure("create_user", "Username 'SARA' already exists");
  await dialog.getByRole("button", { name: "حفظ" }).click();
  await refusal(owner, "اسم المستخدم «SARA» مستخدم بالفعل.");
  await taken.end();
  assert.equal(await dialog.count(), 1);

  const cashier = await openPage(browser.context, backend.url);
  await signIn(cashier, "sara", "1357");
  await cashier.getByText("تم تسجيل الدخول: سارة (كاشير)").waitFor();
  await waitForNav(cashier, (keys) => keys.length === CASHIER_SCREENS.length);
  assert.deepEqual(await navKeys(cashier), CASHIER_SCREENS);
  const cashierSession = await backend.invoke("login", { input: { username: "sara", pin: "1357" } });
  const granted = await backend.invoke("my_tabs", { sessionToken: cashierSession.sessionToken });
  assert.deepEqual([...granted].sort(), [...CASHIER_SCREENS, "BAR"].sort());
  assert.equal(await cashier.locator(".role-badge").textContent(), "كاشير");
});

test("a screen withdrawn from the manager drops out of a manager's open session", async (t) => {
  const { backend, browser } = await setup(t);
  const owner = await openPage(browser.context, backend.url);
  await firstRun(owner);
  await backend.invoke("create_user", {
    sessionToken: await ownerToken(backend),
    input: { username: "mona", fullName: "منى", role: "MANAGER", pin: "8642" },
  });

  const manager = await openPage(browser.context, backend.url);
  await signIn(manager, "mona", "8642");
  await waitForNav(manager, (keys) => keys.includes("PRINTERS") && !keys.includes("REPORTS"));
  await openTab(manager, "PRINTERS");

  await openTab(owner, "USERS");
  const printers = owner.getByRole("switch", { name: "الطابعات لـالمدير" });
  assert.equal(await printers.textContent(), "ظاهرة");
  await printers.click();
  await owner.getByText("اتقفلت «الطابعات» لـالمدير.").waitFor();
  assert.equal(await printers.textContent(), "مخفية");
  assert.equal(await owner.getByRole("switch", { name: "نقطة البيع لـالمدير" }).isDisabled(), true);
  await owner.locator('tr[data-tab="STORE"]').getByText("للمالك بس").first().waitFor();

  await refocus(manager);
  await waitForNav(manager, (keys) => !keys.includes("PRINTERS"));
  await manager.locator('main.main-area[data-tab="POS"]').waitFor();

  // Opening a screen with money in it asks first; declining changes nothing.
  const reports = owner.getByRole("switch", { name: "التقارير والأرباح لـالمدير" });
  owner.once("dialog", (d) => {
    assert.equal(d.message(), "«التقارير والأرباح» فيها فلوس أو مرتبات. تفتحها لـالمدير؟");
    void d.dismiss();
  });
  await reports.click();
  assert.equal(await reports.textContent(), "مخفية");
  owner.once("dialog", (d) => void d.accept());
  await reports.click();
  await owner.getByText("اتفتحت «التقارير والأرباح» لـالمدير.").waitFor();

  await refocus(manager);
  await waitForNav(manager, (keys) => keys.includes("REPORTS"));
  // Closing it again asks nothing.
  await reports.click();
  await owner.getByText("اتقفلت «التقارير والأرباح» لـالمدير.").waitFor();
  assert.equal((await backend.invoke("list_role_permissions", { sessionToken: await ownerToken(backend) }))
    .find((row) => row.tab === "REPORTS").manager, false);
});
