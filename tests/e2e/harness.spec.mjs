// The journeys' own waits against a page whose answer is held back: a step that waits for the
// backend goes on only once the page has its answers, and a step that fails tells every call
// since it began with what became of it, the banners shown, and the page as it stood.
import assert from "node:assert/strict";
import { test } from "node:test";
import { afterAnswers, answered, setup, until } from "./harness.mjs";

test("a step waits for an answer held back, and a failed step tells its calls, banners and page", async (t) => {
  const { backend, browser } = await setup(t);
  const command = "get_database_health";
  const text = "Database error: held back on purpose";
  let release;
  const held = new Promise((resolve) => (release = resolve));
  let reached;
  const arrived = new Promise((resolve) => (reached = resolve));
  await browser.context.route(`**/invoke/${command}`, async (route) => {
    reached();
    await held;
    const refusal = { success: false, error: { code: "DATABASE_ERROR", message: text } };
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(refusal) });
  });
  const page = await browser.context.newPage();
  const refused = page.allowFailure(command, text);
  await page.goto(backend.url);
  await arrived;

  let done = false;
  const waiting = answered(page).then(() => (done = true));
  await until("the held call in the page's own record", () =>
    page.evaluate((name) => window.__talvikCalls.some((c) => c.command === name && !c.answered), command),
  );
  assert.equal(done, false, "the wait for the page's calls ended with an answer still held back");
  release();
  await waiting;

  const failure = await afterAnswers(page, async () => {
    await page.locator(".banner-error").waitFor();
    throw new Error("the state never came");
  }).then(
    () => assert.fail("the step passed"),
    (e) => e.message,
  );
  const said = (pattern, what) => assert.match(failure, pattern, `${what}, in:\n${failure}`);
  said(/^the state never came\n/, "the step's own failure first");
  said(new RegExp(`\\+\\d+ ms ${command} \\{\\}: refused: ${text} at \\+\\d+ ms`), "the held call, refused");
  said(/\+\d+ ms check_admin_exists \{\}: answered at \+\d+ ms/, "a call beside it, answered");
  said(/\+\d+ ms shown: banner «تنبيه: .+»/, "the banner the refusal brought");
  said(/^the page: http:\/\/127\.0\.0\.1:\d+\/\?key=\w+, screen /m, "the page's address and screen");
  said(/^ {2}calls on their way in its record: none$/m, "the calls still on their way");
  said(/^ {2}buttons: .*إغلاق التنبيه/m, "the buttons it shows");
  said(/^ {2}picture: \/.+\.png$/m, "its picture");
  await refused.end();
});
