// The connector's whole round against the fake platform, with the worker that runs in the
// background of `talvik --serve`: the owner pairs from the online screen, one refused access
// token is renewed, a pickup order arrives in one cycle (in the inbox, on the event stream and
// acknowledged with the local total), the owner's forgotten PIN is reset with a platform code,
// and once unpaired the platform hears nothing more.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, closeBanners, firstRun, notice, openPage, openTab, OWNER, ownerToken, screenshotPath, setup, signIn, signOut, until } from "./harness.mjs";
import { platformUnavailable, startPlatform } from "./platform.mjs";

const skip = platformUnavailable;

// The fake's log until `test` finds what it waits for in the requests made after `from`; the
// worker's cycles are seconds apart, so the bound leaves room for a few of them.
async function heard(fake, what, test, from = 0) {
  let seen = [];
  const found = await until(
    `the fake hearing ${what}`,
    async () => test((seen = (await fake.requests()).slice(from))),
    { everyMs: 100, explain: () => `it heard ${JSON.stringify(seen.map((r) => `${r.method} ${r.target}`))}` },
  );
  return { seen, found };
}

const to = (path) => (r) => r.target === `/api/devu/connector/${path}`;

test("paired through the bridge, the worker renews a token, takes an order, the owner PIN is reset, and unpairing ends the calls", { skip }, async (t) => {
  const { fake, env } = await startPlatform(t);
  const { backend, browser } = await setup(t, { env });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  await call("create_table", { input: { tableNumber: "1" } });
  await call("create_table", { input: { tableNumber: "2" } });
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const latte = await call("create_product", {
    input: { categoryId: drinks.id, name: "لاتيه", costPriceCents: 0, sellingPriceCents: 4500, stock: 0, trackInventory: false, isAvailableOnline: true },
  });

  // Pairing from the online screen with the address as the platform hands it out, trailing
  // slash and all; the link keeps it without the slash.
  await openTab(page, "ONLINE");
  await closeBanners(page);
  const form = page.locator(".online-pairing");
  await form.getByLabel("رابط المنصة").fill(`${fake.base}/`);
  await form.getByLabel("كود الربط").fill("abcd-efgh");
  await form.getByRole("button", { name: "ربط" }).click();
  await notice(page, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو و2 طاولة.");
  await page.locator('.online-status[data-state="PAIRED_ONLINE"]').waitFor();
  await page.getByText(fake.base, { exact: true }).waitFor();
  let seen = await fake.requests();
  assert.equal(seen.filter(to("pair")).length, 1);
  // The worker waits 10 s between cycles by default; a second here keeps the journey short.
  // Its wait in progress ends by itself, the ones after it take the new interval.
  backend.sql("UPDATE integration_connection SET poll_interval_seconds = 1 WHERE id = 1");

  // One refused access token: the worker trades the refresh token for new ones and asks again
  // in the same cycle; the link stays paired.
  let mark = seen.length;
  fake.send('script orders 401 {"error":"TOKEN_EXPIRED"}');
  await fake.requests();
  const renewed = await heard(fake, "a pull asked again after a refresh", (s) => {
    const refreshed = s.findIndex(to("token/refresh"));
    return refreshed > 0 && s.findIndex((r, i) => i > refreshed && r.method === "GET" && r.target.startsWith("/api/devu/connector/orders?")) > refreshed;
  }, mark);
  const refreshAt = renewed.seen.findIndex(to("token/refresh"));
  assert.match(renewed.seen.slice(0, refreshAt).findLast((r) => r.method === "GET")?.target ?? "", /\/connector\/orders\?limit=20$/);
  assert.equal(renewed.seen.filter(to("token/refresh")).length, 1, "one refresh for one 401");
  assert.equal(await page.locator('.online-status[data-state="REVOKED"]').count(), 0);

  // The page listens on the bridge's event stream as the shell does.
  await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const key = new URLSearchParams(location.search).get("key");
        const source = new EventSource(`/events?key=${encodeURIComponent(key)}`);
        window.inboundNotices = [];
        source.addEventListener("inbound-order-received", (e) => window.inboundNotices.push(JSON.parse(e.data)));
        source.onopen = () => resolve();
        source.onerror = () => reject(new Error("the event stream did not open"));
      }),
  );

  // A pickup order on the platform: one cycle takes it into the inbox, announces it and acks
  // it with the total the till worked out.
  await openTab(page, "INBOX");
  const onlinePanel = page.locator('.inbox-panel[aria-label="طلبات الأونلاين والتوصيل والاستلام (Online)"]');
  await onlinePanel.getByText("0 طلب", { exact: true }).waitFor();
  seen = await fake.requests();
  mark = seen.length;
  const order = {
    externalOrderId: "A-1001",
    tenantId: "T1",
    storeId: "DEFAULT",
    orderType: "pickup",
    customerName: "Mona",
    customerPhone: "01000000000",
    paymentMethod: "cash",
    items: [{ productId: latte.id, quantity: 2 }],
  };
  fake.send(`order ${JSON.stringify(order)}`);
  const acked = await heard(fake, "the order's ack", (s) => s.find(to("orders/A-1001/ack")), mark);
  const pulls = acked.seen.slice(0, acked.seen.indexOf(acked.found)).filter((r) => r.method === "GET");
  assert.ok(pulls.length >= 1, "the ack follows a pull");
  assert.equal(acked.seen.filter(to("token/refresh")).length, 0, "the renewed token still holds");

  await page.waitForFunction(() => window.inboundNotices.length > 0);
  const notices = await page.evaluate(() => window.inboundNotices);
  assert.equal(notices.length, 1);
  const [notified] = notices;
  assert.equal(notified.externalOrderId, "A-1001");
  assert.equal(notified.orderType, "pickup");
  assert.equal(notified.customerName, "Mona");
  assert.equal(notified.totalCents, 9000);

  const inbox = await call("get_order_inbox");
  const local = inbox.onlineOrders.find((o) => o.id === notified.localOrderId);
  assert.ok(local, "the order is in the inbox's online list");
  assert.equal(local.orderNumber, notified.orderNumber);
  assert.deepEqual(JSON.parse(acked.found.body), {
    devuOrderId: local.id,
    orderNumber: local.orderNumber,
    authoritativeTotalCents: local.totalCents,
    orderStatus: local.orderStatus,
    paymentStatus: local.paymentStatus,
  });
  assert.equal(local.totalCents, 9000);
  // The platform took the ack (a refused one would leave it unmarked, to be answered again).
  assert.equal(backend.sql("SELECT COUNT(*) FROM integration_inbound_orders WHERE external_order_id = 'A-1001' AND acked_at IS NOT NULL").trim(), "1");

  await notice(page, `طلب جديد وارد من القائمة الرقمية (#${local.orderNumber}) بمبلغ 90.00 ج.م`);
  const orderCard = onlinePanel.locator(`.inbox-card[data-order="${local.orderNumber}"]`);
  await orderCard.waitFor();
  await orderCard.getByText("استلام", { exact: true }).waitFor();
  await orderCard.getByText("Mona (01000000000)", { exact: true }).waitFor();
  await orderCard.getByText("90.00 ج.م", { exact: true }).waitFor();
  await onlinePanel.getByText("1 طلب", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("connector-inbox.png") });
  await closeBanners(page);

  // The owner forgot the PIN: a code the platform does not know is refused, the one it gave
  // resets the PIN, and the new PIN signs in.
  await signOut(page);
  await page.getByRole("button", { name: "نسيت الـ PIN بتاع المالك؟" }).click();
  const recovery = page.getByRole("dialog", { name: "نسيت الـ PIN بتاع المالك" });
  await recovery.getByLabel("كود الاسترجاع من TALVIK").waitFor();
  fake.send("code RCVR-2468");
  await fake.requests();
  mark = (await fake.requests()).length;
  const refusedCode = "الكود غلط أو انتهى. الكود بيشتغل مرة واحدة ولمدة 15 دقيقة؛ اطلب كود جديد من TALVIK.";
  const refused = page.allowFailure("recover_owner_pin_via_platform", refusedCode);
  await recovery.getByLabel("كود الاسترجاع من TALVIK").fill("wrong-0000");
  await recovery.getByLabel("PIN جديد (4–8 أرقام)").fill("1357");
  await recovery.getByLabel("تأكيد الـ PIN").fill("1357");
  await recovery.getByRole("button", { name: "استرجاع الـ PIN" }).click();
  await recovery.getByRole("alert").getByText(refusedCode, { exact: true }).waitFor();
  await refused.end();
  await recovery.getByLabel("كود الاسترجاع من TALVIK").fill("rcvr-2468");
  await recovery.getByRole("button", { name: "استرجاع الـ PIN" }).click();
  await recovery.waitFor({ state: "detached" });
  await notice(page, `اترجع حساب المالك «${OWNER.username}». ادخل بالـ PIN الجديد.`);
  seen = (await fake.requests()).slice(mark);
  assert.deepEqual(
    seen.filter(to("owner-recovery/verify")).map((r) => JSON.parse(r.body).code),
    ["WRONG-0000", "RCVR-2468"],
  );
  await closeBanners(page);
  await assert.rejects(ownerToken(backend, OWNER.pin), /login/);
  await signIn(page, OWNER.username, "1357");
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();

  // Unpairing from the online screen; afterwards the worker's cycles send nothing, though a
  // new order waits on the platform and the menu has changed since the last upload.
  await openTab(page, "ONLINE");
  await closeBanners(page);
  const unpair = page.locator(".online-unpair");
  await unpair.getByRole("button", { name: "فك الربط" }).click();
  await unpair.getByRole("button", { name: "تأكيد فك الربط" }).click();
  await notice(page, "تم فك الربط.");
  await page.locator('.online-status[data-state="UNPAIRED"]').waitFor();
  mark = (await fake.requests()).length;
  fake.send(`order ${JSON.stringify({ ...order, externalOrderId: "A-1002" })}`);
  await backend.invoke("create_product", {
    sessionToken: await ownerToken(backend, "1357"),
    input: { categoryId: drinks.id, name: "شاي", costPriceCents: 0, sellingPriceCents: 1500, stock: 0, trackInventory: false, isAvailableOnline: true },
  });
  // The sign that the worker has run a whole cycle since: a link row that looks paired but whose
  // tokens are not in the vault, which a cycle revokes before it sends anything. The cycle that
  // revokes the first probe still has its outbox flush and menu upload to run; the second probe
  // is revoked by the next cycle, once all of that one is done.
  for (const probe of ["probe-after-unpair", "second-probe-after-unpair"]) {
    backend.sql(
      `UPDATE integration_connection SET state = 'OFFLINE', device_id = '${probe}', ` +
        `api_base_url = '${fake.base}', poll_interval_seconds = 1 WHERE id = 1`,
    );
    await until(`the worker revoking ${probe}`, () => backend.sql("SELECT state FROM integration_connection WHERE id = 1").trim() === "REVOKED", {
      everyMs: 100,
    });
  }
  const after = (await fake.requests()).slice(mark);
  assert.deepEqual(after.map((r) => `${r.method} ${r.target}`), [], "the platform hears nothing after unpairing");
  assert.equal(backend.sql("SELECT COUNT(*) FROM integration_inbound_orders").trim(), "1");
});
