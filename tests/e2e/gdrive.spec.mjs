// The backup screen's Google Drive section against the fake Google: the backend's every Google
// address points at it, the refresh token goes to a keyring of the test's own, and the opener
// stand-in plays the browser (it follows the fake's authorization redirect back).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { backupSetup } from "./backup_support.mjs";
import { answerTo, notice, openTab, refusal, screenshotPath } from "./harness.mjs";
import { startKeyring } from "./platform.mjs";

// The fake Google program built beside the application; `send` runs one of its commands and
// answers the lines before its "end".
async function startFakeGoogle(t) {
  const program = join(dirname(process.env.TALVIK_BIN), "talvik_fake_gdrive");
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const queue = [];
  const waiting = [];
  lines.on("line", (line) => (waiting.length ? waiting.shift()(line) : queue.push(line)));
  const next = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => waiting.push(resolve)));
  const first = await next();
  const base = /^Fake Google on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first)?.[1];
  if (!base) throw new Error(`the fake Google said: ${first}`);
  t.after(() => child.stdin.end());
  const send = async (command) => {
    child.stdin.write(`${command}\n`);
    const answer = [];
    for (let line = await next(); line !== "end"; line = await next()) answer.push(line);
    return answer;
  };
  return { base, send };
}

// The backend pointed at the fake, with a keyring of its own and the opener stand-in.
async function driveSetup(t) {
  const keyring = await startKeyring();
  t.after(keyring.stop);
  const google = await startFakeGoogle(t);
  const owner = await backupSetup(t, {
    DBUS_SESSION_BUS_ADDRESS: keyring.address,
    TALVIK_GDRIVE_CLIENT_ID: "client-1",
    TALVIK_GDRIVE_CLIENT_SECRET: "secret-1",
    TALVIK_GDRIVE_AUTH_URL: `${google.base}/auth`,
    TALVIK_GDRIVE_OAUTH_BASE: google.base,
    TALVIK_GDRIVE_API_BASE: google.base,
  });
  const { page } = owner;
  // Holds the page's next call of one command until the test lets it go, to see the page
  // meanwhile.
  const hold = async (command) => {
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    await page.route(
      `**/invoke/${command}`,
      async (route) => {
        await gate;
        await route.continue();
      },
      { times: 1 },
    );
    return release;
  };
  // The page's clock from here on is the test's, for the status poll.
  await page.clock.install();
  const statusAsked = [];
  page.on("request", (r) => r.url().endsWith("/invoke/gdrive_status") && statusAsked.push(r));
  await openTab(page, "BACKUP");
  const drive = page.locator(".gdrive-section");
  await drive.getByRole("heading", { name: "جوجل درايف" }).waitFor();
  const uploaded = () => google.send("files").then((lines) => lines.map((l) => JSON.parse(l)).flatMap((f) => f.files));
  return { ...owner, google, hold, drive, uploaded, statusAsked };
}

// Links the Drive from the section, checking the button while the owner signs in.
async function link({ page, drive, hold }) {
  await drive.getByText("اربط حساب جوجل بتاع المحل", { exact: false }).waitFor();
  const letGo = await hold("gdrive_connect");
  await drive.getByRole("button", { name: "ربط جوجل درايف" }).click();
  const linking = drive.getByRole("button", { name: "كمّل تسجيل الدخول في المتصفح…" });
  await linking.waitFor();
  assert.equal(await linking.isDisabled(), true, "one Drive action at a time");
  letGo();
  await notice(page, "تم ربط جوجل درايف (owner@example.com) ورفع نسخة النهارده.");
  await drive.locator(".badge").getByText("مربوط", { exact: true }).waitFor();
  await drive.getByText("الحساب: owner@example.com", { exact: true }).waitFor();
}

test("linking with a failing upload, the last error, unlinking, a failing status", async (t) => {
  const env = await driveSetup(t);
  const { page, drive, google, openerCalls, statusAsked } = env;
  // The status is asked every 30 s while the screen is open.
  const asked = statusAsked.length;
  // Waited for before the clock moves: the answer can come back before fastForward returns.
  const polled = answerTo(page, "gdrive_status");
  await page.clock.fastForward(30_000);
  await polled;
  assert.equal(statusAsked.length, asked + 1);
  // Every upload of this journey is refused by Google.
  await google.send('script upload_start 500 {"error":{"code":500,"message":"backend down"}}');
  await link(env);
  assert.ok(openerCalls().some(([address]) => address.startsWith(`${google.base}/auth`)), "the browser was opened on Google's sign-in");
  await drive.getByText("آخر رفع: لسه", { exact: true }).waitFor();
  // The refusal Google answered, as the owner reads it.
  const unreachable = `مفيش اتصال بجوجل درايف دلوقتي (HTTP status 500 for url (${google.base}/upload/drive/v3/files)). اتأكد من الإنترنت.`;
  const failed = drive.locator(".gdrive-error");
  await failed.getByText(`آخر محاولة فشلت: ${unreachable}`, { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("backup-gdrive-failed.png"), fullPage: true });

  await google.send('script upload_start 500 {"error":{"code":500,"message":"backend down"}}');
  const refused = page.allowFailure("gdrive_upload_now", unreachable);
  const letGo = await env.hold("gdrive_upload_now");
  await drive.getByRole("button", { name: "ارفع نسخة دلوقتي" }).click();
  await drive.getByRole("button", { name: "جاري الرفع…" }).waitFor();
  assert.equal(await drive.getByRole("button", { name: "فك الربط" }).isDisabled(), true);
  letGo();
  await refusal(page, unreachable);
  await failed.waitFor();
  await refused.end();

  await drive.getByRole("button", { name: "فك الربط" }).click();
  await notice(page, "تم فك ربط جوجل درايف. النسخ اللي اترفعت فاضلة على الدرايف.");
  await drive.getByRole("button", { name: "ربط جوجل درايف" }).waitFor();
  assert.equal(await drive.locator(".badge").count(), 0);
  assert.deepEqual(await google.send("violations"), [], "every request to Google was well formed");

  // A status that fails hides the section until the next answer.
  await page.route("**/invoke/gdrive_status", (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({ success: false, data: null, error: { code: "GDRIVE_ERROR", message: "boom" } }),
    }),
  );
  const boom = page.allowFailure("gdrive_status", "boom");
  await openTab(page, "POS");
  const failedStatus = answerTo(page, "gdrive_status");
  await openTab(page, "BACKUP");
  await failedStatus;
  await page.locator(".backup-screen .backup-info").waitFor();
  assert.equal(await drive.count(), 0);
  await page.unroute("**/invoke/gdrive_status");
  await boom.end();
  await openTab(page, "POS");
  await openTab(page, "BACKUP");
  await drive.getByRole("button", { name: "ربط جوجل درايف" }).waitFor();

  // And never once the screen is left.
  await openTab(page, "POS");
  const left = statusAsked.length;
  await page.clock.fastForward(120_000);
  await page.evaluate(() => 0);
  assert.equal(statusAsked.length, left);
});

test("linking uploads today's copy, and upload now adds another", async (t) => {
  const env = await driveSetup(t);
  const { page, drive, uploaded } = env;
  await link(env);
  const lastUpload = drive.getByText(/^آخر رفع: /);
  await lastUpload.waitFor();
  assert.notEqual(await lastUpload.innerText(), "آخر رفع: لسه");
  assert.equal(await drive.locator(".gdrive-error").count(), 0);
  await page.screenshot({ path: screenshotPath("backup-gdrive.png"), fullPage: true });
  assert.equal((await uploaded()).length, 1, "today's copy went up with the link");

  await drive.getByRole("button", { name: "ارفع نسخة دلوقتي" }).click();
  await notice(page, "تم رفع نسخة جديدة على جوجل درايف.");
  assert.equal((await uploaded()).length, 2);
});
