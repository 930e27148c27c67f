// One machine, two users in turn: what the first user left open must not reach the next one.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, navKeys, openPage, openTab, ownerToken, recordCalls, setup, signIn, signOut, until } from "./harness.mjs";

const USERS_COMMANDS = new Set([
  "list_users",
  "create_user",
  "update_user",
  "get_user",
  "deactivate_user",
  "reactivate_user",
  "reset_user_pin",
  "list_role_permissions",
  "set_role_permission",
]);

// Until the session's permitted screens have been asked for and every call made so far has its
// answer (a screen that should not have mounted would have shown its refusal by then).
const untilQuiet = (page, calls) =>
  until("every call answered", () => calls.some((c) => c.command === "my_tabs") && calls.every((c) => c.done), {
    explain: () => `calls still open: ${calls.filter((c) => !c.done).map((c) => c.command)}`,
  });

test("a cashier signing in after the owner left the users screen open never gets that screen", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await backend.invoke("create_user", {
    sessionToken: await ownerToken(backend),
    input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" },
  });

  await openTab(page, "USERS");
  await page.locator('tr[data-username="sara"]').waitFor();
  await page.locator(".permission-matrix").waitFor();
  await signOut(page);

  const calls = recordCalls(page);
  await signIn(page, "sara", "1357");
  await page.getByText("تم تسجيل الدخول: سارة (كاشير)").waitFor();
  await page.locator('main.main-area[data-tab="POS"]').waitFor();
  await untilQuiet(page, calls);
  // No bar screen: it waits for a second monitor (mode "AUTO"), which a browser run has not.
  assert.deepEqual(await navKeys(page), ["POS", "INBOX", "TABLES", "RETURNS", "EXPENSES"]);

  assert.equal(await page.locator(".users-table").count(), 0);
  assert.equal(await page.locator(".permission-matrix").count(), 0);
  assert.equal(await page.locator(".banner-error").count(), 0);
  assert.deepEqual(calls.filter((c) => USERS_COMMANDS.has(c.command)).map((c) => c.command), []);

  // The sign-in goes out without a session; everything after it carries the cashier's.
  const login = calls.find((c) => c.command === "login");
  assert.ok(login, "the sign-in was sent");
  assert.equal("sessionToken" in login.args, false);
  const after = calls.slice(calls.indexOf(login) + 1);
  assert.ok(after.length > 0);
  const tokens = new Set(after.map((c) => c.args.sessionToken));
  assert.equal(tokens.size, 1, `one session for every call: ${after.map((c) => c.command)}`);
  assert.equal(typeof [...tokens][0], "string");
  assert.deepEqual(page.problems, []);
});
