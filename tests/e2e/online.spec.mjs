// The owner's online screen against the fake platform: pairing with the uploads that follow it,
// the refused menu items, the three action cards, the owner-area login, a revoked device paired
// again, a platform that has gone away, and unpairing; the status poll ends with the screen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answerTo, asOwner, closeBanners, firstRun, notice, openPage, openTab, refusal, screenshotPath, setup, until } from "./harness.mjs";
import { platformUnavailable, startPlatform } from "./platform.mjs";

const skip = platformUnavailable;

const statusPanel = (page, state) => page.locator(`.online-status[data-state="${state}"]`);
const onlineBadge = (page) => page.locator('nav .nav-item[data-tab="ONLINE"] .nav-badge');
const fact = (page, label) => page.locator(`.online-fact[data-fact="${label}"] dd`);
const card = (page, title) => page.locator(".online-card").filter({ has: page.getByRole("heading", { name: title }) });

// A command line to the fake, known to have taken effect once its log answers after it.
async function tell(fake, line) {
  fake.send(line);
  await fake.requests();
}

async function pair(page, address, code) {
  const form = page.locator(".online-pairing");
  await form.getByLabel("رابط المنصة").fill(address);
  await form.getByLabel("كود الربط").fill(code);
  await form.getByRole("button", { name: "ربط" }).click();
}

const sentTo = (requests, path) => requests.filter((r) => r.method === "POST" && r.target === path);
const ordersPulls = (requests) => requests.filter((r) => r.target.startsWith("/api/devu/connector/orders?"));

// The worker pulls the platform's orders by itself between its waits, and a scripted answer goes
// to whichever request comes first. Its wait is made a minute long, and the step goes on after
// the worker's second pull since: the first may come from a cycle that read the old wait, the
// second cannot, so the minute after it belongs to the page's own call.
async function quietWorker(fake, backend) {
  backend.sql("UPDATE integration_connection SET poll_interval_seconds = 60 WHERE id = 1");
  const from = ordersPulls(await fake.requests()).length;
  const pulledTwice = async () => ordersPulls(await fake.requests()).length >= from + 2;
  await until("two pulls of the worker after its wait was lengthened", pulledTwice, { everyMs: 200 });
}

// A fresh till with the fake platform: two tables and a menu of two products.
async function onlineTill(t) {
  const { fake, env } = await startPlatform(t);
  const { backend, browser } = await setup(t, { env });
  await browser.context.clock.install();
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const product = (categoryId, name, sellingPriceCents) =>
    call("create_product", {
      input: { categoryId, name, costPriceCents: 0, sellingPriceCents, stock: 0, trackInventory: false, isAvailableOnline: true },
    });
  await call("create_table", { input: { tableNumber: "1" } });
  await call("create_table", { input: { tableNumber: "2" } });
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const tea = await product(drinks.id, "شاي", 1500);
  const latte = await product(drinks.id, "لاتيه", 4500);
  await openTab(page, "ONLINE");
  await closeBanners(page);
  return { fake, backend, browser, page, tea, latte };
}

test("the owner pairs, uploads, sets the owner login, loses the link and pairs again, then unpairs", { skip }, async (t) => {
  const { fake, backend, browser, page, latte } = await onlineTill(t);
  const fakeAddress = fake.base;

  // Unpaired: the steps and the form; no code, no pairing.
  await statusPanel(page, "UNPAIRED").getByRole("heading", { name: "غير مربوط" }).waitFor();
  await page.getByText("المحل مش مربوط بالمنيو الإلكتروني لسه.", { exact: true }).waitFor();
  await page.getByRole("heading", { name: "ربط المحل" }).waitFor();
  await page.getByText("اضغط «ربط». المنيو والطاولات هيترفعوا تلقائياً.", { exact: true }).waitFor();
  const form = page.locator(".online-pairing");
  assert.match(await form.getByLabel("رابط المنصة").inputValue(), /^https:\/\/[^/]+\/api\/devu$/);
  assert.equal(await form.getByRole("button", { name: "ربط" }).isDisabled(), true);
  await form.getByLabel("كود الربط").fill("   ");
  assert.equal(await form.getByRole("button", { name: "ربط" }).isDisabled(), true);
  assert.equal(await onlineBadge(page).textContent(), "غير مربوط");
  assert.equal(await page.locator(".online-card").count(), 0);
  assert.equal(await page.locator(".online-unpair").count(), 0);
  await page.screenshot({ path: screenshotPath("online-unpaired.png") });

  // Pairing: the code upper-cased as typed, the address sent without its trailing slashes,
  // then the menu and the tables uploaded with it, in one notice.
  await form.getByLabel("رابط المنصة").fill(`  ${fakeAddress}//`);
  await form.getByLabel("كود الربط").fill("abcd-efgh");
  assert.equal(await form.getByLabel("كود الربط").inputValue(), "ABCD-EFGH");
  await form.getByRole("button", { name: "ربط" }).click();
  await notice(page, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو و2 طاولة.");
  await statusPanel(page, "PAIRED_ONLINE").getByRole("heading", { name: "متصل" }).waitFor();
  await page.locator('nav .nav-item[data-tab="ONLINE"] .nav-badge.tone-ok').getByText("متصل", { exact: true }).waitFor();
  let seen = await fake.requests();
  const pairings = sentTo(seen, "/api/devu/connector/pair");
  assert.equal(pairings.length, 1);
  assert.equal(JSON.parse(pairings[0].body).pairingCode, "ABCD-EFGH");
  const pairedAt = seen.indexOf(pairings[0]);
  assert.ok(seen.findIndex((r, i) => i > pairedAt && r.target === "/api/devu/connector/catalog") > pairedAt, "a catalog upload after the pairing");
  const tablesUpload = seen.find((r, i) => i > pairedAt && r.target === "/api/devu/connector/tables");
  assert.equal(JSON.parse(tablesUpload.body).tables.length, 2);
  // The facts of a paired link; the pairing steps have gone.
  assert.equal(await fact(page, "المحل على المنصة").textContent(), "T1");
  assert.equal(await fact(page, "تحديثات لسه ماتبعتتش").textContent(), "0");
  assert.match(await fact(page, "مربوط من").textContent(), /\d{4}/);
  assert.equal(await page.locator(".online-pairing").count(), 0);
  await page.getByText(fakeAddress, { exact: true }).waitFor();

  // Reconnect now.
  await page.getByRole("button", { name: "إعادة الاتصال الآن" }).click();
  await notice(page, "المحل متصل بالمنيو الإلكتروني.");
  await page.screenshot({ path: screenshotPath("online-connected.png") });

  // A menu item the platform refuses: in the upload's notice and in the red panel.
  await tell(fake, `refuse product ${latte.id} مفيش صورة`);
  await card(page, "رفع المنيو الآن").getByRole("button", { name: "تنفيذ" }).click();
  await notice(page, "اترفع المنيو، بس اتشال: لاتيه، مفيش صورة");
  const refused = page.locator(".online-refused");
  await refused.getByRole("heading", { name: "أصناف مش ظاهرة في المنيو الإلكتروني" }).waitFor();
  await refused.getByText("لاتيه (صنف): مفيش صورة", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("online-refused.png") });
  await tell(fake, "forget refusals");
  await card(page, "رفع المنيو الآن").getByRole("button", { name: "تنفيذ" }).click();
  await notice(page, "تم رفع المنيو للمنصة.");
  await refused.waitFor({ state: "detached" });

  // The tables, and a tables upload that fails; the order updates with nothing left to send.
  await card(page, "رفع الطاولات").getByRole("button", { name: "تنفيذ" }).click();
  await notice(page, "تم رفع 2 طاولة للمنصة.");
  await tell(fake, 'script tables 500 {"error":"down"}');
  const down = 'Connector network error: HTTP 500: {"error":"down"}';
  const tablesDown = page.allowFailure("connector_sync_tables", down);
  await card(page, "رفع الطاولات").getByRole("button", { name: "تنفيذ" }).click();
  await refusal(page, `المنصة مش بترد زي ما المفروض دلوقتي، جرب تاني بعد شوية. رد المنصة: \u2066HTTP 500: {"error":"down"}\u2069`);
  await tablesDown.end();
  await closeBanners(page);
  await card(page, "إرسال حالات الطلبات").getByRole("button", { name: "تنفيذ" }).click();
  await notice(page, "اتبعت 0 تحديث.");

  // The owner-area login: the button waits for an e-mail and eight characters; a taken e-mail
  // shows the backend's text; a saved one empties the password and names the owner link.
  const owner = page.locator(".online-owner");
  const ownerLink = `${new URL(fakeAddress).origin}/owner/`;
  await owner.getByText(`الرابط: ${ownerLink}`, { exact: true }).waitFor();
  const save = owner.getByRole("button", { name: "حفظ" });
  await owner.getByLabel("باسورد (8 على الأقل)").fill("1234567");
  await owner.getByLabel("إيميل صاحب المحل").fill("owner@cafe.example");
  assert.equal(await save.isDisabled(), true);
  await owner.getByLabel("باسورد (8 على الأقل)").fill("12345678");
  await owner.getByLabel("إيميل صاحب المحل").fill("  ");
  assert.equal(await save.isDisabled(), true);
  await owner.getByLabel("إيميل صاحب المحل").fill("owner@cafe.example");
  assert.equal(await save.isDisabled(), false);
  await tell(fake, 'script owner-account 409 {"error":"EMAIL_TAKEN"}');
  const taken = page.allowFailure("connector_set_owner_account", "الإيميل ده مستخدم لكافيه تاني.");
  await save.click();
  await refusal(page, "الإيميل ده مستخدم لكافيه تاني.");
  await taken.end();
  assert.equal(await owner.getByLabel("باسورد (8 على الأقل)").inputValue(), "12345678");
  await closeBanners(page);
  await save.click();
  await notice(page, `تم. افتح ${ownerLink} من موبايلك وادخل بالإيميل ده والباسورد اللي كتبته.`);
  assert.equal(await owner.getByLabel("باسورد (8 على الأقل)").inputValue(), "");
  assert.equal(await save.isDisabled(), true);
  await owner.screenshot({ path: screenshotPath("online-owner-account.png") });
  seen = await fake.requests();
  const accounts = sentTo(seen, "/api/devu/connector/owner-account");
  assert.deepEqual(JSON.parse(accounts.at(-1).body), { email: "owner@cafe.example", password: "12345678" });
  // The password is nowhere in the page's storage.
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  assert.ok(!stored.includes("12345678"));

  // The platform revokes the device: the reconnect's refusal asks for a new pairing code (no
  // retry will bring the link back), the red panel, the pairing steps back, the actions and the
  // owner's section gone, the unpair section kept.
  await quietWorker(fake, backend);
  await tell(fake, 'script orders 403 {"error":"DEVICE_REVOKED"}');
  const unreachable = "مش قادرين نوصل للمنصة دلوقتي. اتأكد من الإنترنت، والبرنامج هيحاول تاني تلقائياً.";
  const revokedHint = "الجهاز ده اتفصل من لوحة TALVIK Admin. اطلب كود ربط جديد واربط تاني.";
  const revoked = page.allowFailure("connector_reconnect", "Connector forbidden: DEVICE_REVOKED");
  await page.getByRole("button", { name: "إعادة الاتصال الآن" }).click();
  await refusal(page, revokedHint);
  await revoked.end();
  await statusPanel(page, "REVOKED").getByRole("heading", { name: "الربط اتلغى" }).waitFor();
  await statusPanel(page, "REVOKED").getByText(revokedHint, { exact: true }).waitFor();
  await page.locator('nav .nav-item[data-tab="ONLINE"] .nav-badge.tone-alert').getByText("ملغي", { exact: true }).waitFor();
  await page.getByRole("heading", { name: "ربط المحل" }).waitFor();
  assert.equal(await page.locator(".online-card").count(), 0);
  assert.equal(await page.locator(".online-owner").count(), 0);
  await page.locator(".online-unpair").getByRole("button", { name: "فك الربط" }).waitFor();
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("online-revoked.png") });

  // Paired again with a new code.
  await pair(page, fakeAddress, "wxyz-2345");
  await notice(page, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو و2 طاولة.");
  await statusPanel(page, "PAIRED_ONLINE").waitFor();
  seen = await fake.requests();
  assert.equal(JSON.parse(sentTo(seen, "/api/devu/connector/pair").at(-1).body).pairingCode, "WXYZ-2345");

  // The platform goes away: reconnect says so in its own words, and the link is offline.
  await closeBanners(page);
  await fake.stop();
  const gone = page.allowFailure(
    "connector_reconnect",
    `Connector network error: error sending request for url (${fake.base}/connector/orders?limit=20)`,
  );
  await page.getByRole("button", { name: "إعادة الاتصال الآن" }).click();
  await refusal(page, unreachable);
  await gone.end();
  await statusPanel(page, "OFFLINE").getByRole("heading", { name: "غير متصل مؤقتاً" }).waitFor();
  await page.locator('nav .nav-item[data-tab="ONLINE"] .nav-badge.tone-warn').getByText("غير متصل", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("online-offline.png") });
  await closeBanners(page);

  // Unpairing asks twice; cancelling the first ask changes nothing.
  const unpair = page.locator(".online-unpair");
  await unpair.getByRole("button", { name: "فك الربط" }).click();
  await unpair.getByRole("button", { name: "إلغاء" }).click();
  await unpair.getByRole("button", { name: "فك الربط" }).click();
  await unpair.screenshot({ path: screenshotPath("online-unpair-confirm.png") });
  await unpair.getByRole("button", { name: "تأكيد فك الربط" }).click();
  await notice(page, "تم فك الربط.");
  await statusPanel(page, "UNPAIRED").waitFor();
  await unpair.waitFor({ state: "detached" });
  assert.equal(await onlineBadge(page).textContent(), "غير مربوط");

  // The screen asks for the status every 10 s while it is open, and never once it has gone.
  const statusCalls = [];
  page.on("request", (r) => r.url().includes("/invoke/connector_status") && statusCalls.push(Date.now()));
  await browser.context.clock.pauseAt(Date.now() + 1_000);
  const polled = answerTo(page, "connector_status");
  await browser.context.clock.runFor(10_000);
  await polled;
  assert.ok(statusCalls.length >= 1, "the open screen polls");
  await openTab(page, "POS");
  await page.settleCalls();
  statusCalls.length = 0;
  await browser.context.clock.runFor(20_000);
  await page.settleCalls();
  assert.deepEqual(statusCalls, [], "no status call after the screen has gone");
  await browser.context.clock.resume();
});

test("a refused pairing keeps the address; a pairing whose tables upload fails leaves the tables out", { skip }, async (t) => {
  const { fake, page } = await onlineTill(t);
  const form = page.locator(".online-pairing");

  await tell(fake, 'script pair 401 {"error":"PAIRING_CODE_INVALID_OR_EXPIRED"}');
  const expired = "كود الربط غلط أو انتهى. اطلب كود جديد.";
  const badCode = page.allowFailure("connector_pair", expired);
  await pair(page, fake.base, "dead-beef");
  await refusal(page, expired);
  await badCode.end();
  assert.equal(await form.getByLabel("رابط المنصة").inputValue(), fake.base);
  await statusPanel(page, "UNPAIRED").waitFor();
  await page.screenshot({ path: screenshotPath("online-pair-refused.png") });
  await closeBanners(page);

  // An address the backend refuses shows its own words.
  const notHttps = "رابط المنصة لازم يبدأ بـ https:// (Platform URL must start with https://)";
  const plain = page.allowFailure("connector_pair", notHttps);
  await pair(page, "http://platform.example/api/devu", "abcd-efgh");
  await refusal(page, "رابط المنصة لازم يبدأ بـ \u2066https://\u2069");
  await plain.end();
  await closeBanners(page);

  await tell(fake, 'script tables 500 {"error":"down"}');
  const tablesRefused = page.allowFailure("connector_sync_tables", 'Connector network error: HTTP 500: {"error":"down"}');
  await pair(page, fake.base, "abcd-efgh");
  await notice(page, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو.");
  await tablesRefused.end();
  await statusPanel(page, "PAIRED_ONLINE").waitFor();
});
