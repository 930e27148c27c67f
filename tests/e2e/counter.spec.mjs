// The counter as a cashier meets it on a real till: a reply that never came, a search kept
// across a sale, held carts that cannot be loaded, a full order on a laptop's screen, and the
// emoji of its texts.
import assert from "node:assert/strict";
import { test } from "node:test";
import { addFromTile, answerTo, asOwner, firstRun, notice, openPage, OWNER, refusal, screenshotPath, setup, signIn } from "./harness.mjs";

const tile = (page, name) => page.locator(`.pos-tile[data-product="${name}"]`);
const tiles = (page) => page.locator(".pos-tile").evaluateAll((all) => all.map((t) => t.dataset.product));
const confirmButton = (page) => page.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" });
const checkoutDialog = (page) => page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
const SUMMARY = "تم إتمام الطلب بنجاح!";
// Two frames of the page: by then it has drawn what it had and sent what that drawing asked for.
const nextFrames = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

const DRINKS = ["شاي", "قهوة تركي", "لاتيه", "كابتشينو", "ليمون نعناع", "مياه معدنية"];

// Six drinks, one cake in a category of its own, and a free cake with every tea.
async function seedMenu(backend) {
  const { token, call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const sweets = await call("create_category", { input: { name: "حلويات" } });
  const made = {};
  for (const [i, name] of DRINKS.entries()) made[name] = await product(drinks.id, name, 1500 + 500 * i);
  made["كيكة"] = await product(sweets.id, "كيكة", 3000);
  await call("promotion_save", {
    promotion: {
      name: "حلو الشاي",
      kind: "GIFT",
      percent: 100,
      items: [{ productId: made["شاي"].id, quantity: 1 }],
      giftItems: [{ productId: made["كيكة"].id, quantity: 1 }],
      isActive: true,
      days: [],
    },
  });
  return { token, call, made, drinks, sweets };
}

// `allow` lists the failures, [command, text], that the reloaded page meets from its first
// calls on: they are allowed before the reload, since its first call can come at any time, and
// their handles come back as `allowances`, in the same order, for the test to end each after
// the step that expects it.
async function openCounter(t, { legacyHeld, allow = [] } = {}) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const seeded = await seedMenu(backend);
  await seeded.call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  if (legacyHeld !== undefined) await page.evaluate(([key, text]) => localStorage.setItem(key, text), ["talvik-held-orders", legacyHeld]);
  const allowances = allow.map(([command, text]) => page.allowFailure(command, text));
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.locator(".shift-block").getByText("وردية مفتوحة", { exact: false }).waitFor();
  return { backend, page, allowances, ...seeded };
}

test("a sale whose reply was lost is retried from a reopened checkout and recorded once", async (t) => {
  const { page, call } = await openCounter(t);
  await tile(page, "شاي").click();
  await tile(page, "لاتيه").click();
  await page.locator('[data-total="grand"]').getByText("40.00 ج.م").waitFor();

  // The backend records the first sale, but its reply never reaches the page.
  let sent = [];
  await page.route("**/invoke/complete_sale", async (route) => {
    sent.push(JSON.parse(route.request().postData()).request.clientRequestId);
    const response = await route.fetch();
    if (sent.length === 1) {
      await response.text();
      await route.abort("connectionreset");
    } else {
      await route.fulfill({ response });
    }
  });
  const lost = page.allowFailure("complete_sale", "request failed: net::ERR_CONNECTION_RESET");
  await page.locator(".pos-checkout").click();
  await confirmButton(page).click();
  await page.locator(".banner-error").getByText("البيع ما اتسجلش ومفيش وصل اتطبع.", { exact: false }).waitFor();
  await lost.end();

  // The cashier closes the checkout, reopens it, even looks at another tender, and confirms.
  await checkoutDialog(page).getByRole("button", { name: "إغلاق" }).click();
  await page.locator(".pos-checkout").click();
  await checkoutDialog(page).getByRole("button", { name: "فيزا / ماستر" }).click();
  await checkoutDialog(page).getByRole("button", { name: "نقد (كاش)" }).click();
  await confirmButton(page).click();
  const summary = page.getByRole("dialog", { name: SUMMARY });
  await summary.locator('[data-total="paid"]').getByText("40.00 ج.م").waitFor();

  assert.equal(sent.length, 2);
  assert.equal(sent[1], sent[0], "the retry carries the first attempt's id");
  // One sale in the drawer: the float and 40.00 once, as a withdrawal of too much tells.
  await assert.rejects(
    call("drawer_owner_withdrawal", { input: { amountCents: 100000 } }),
    /الدرج فيه 140\.00 ج\.م بس/,
  );

  // The next cart is another sale, with an id of its own.
  await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
  await tile(page, "شاي").click();
  await page.locator(".pos-checkout").click();
  await confirmButton(page).click();
  await page.getByRole("dialog", { name: SUMMARY }).waitFor();
  assert.notEqual(sent[2], sent[0]);
});

test("after a sale the grid still shows what the search box holds", async (t) => {
  const { page } = await openCounter(t);
  await page.locator(".pos-chips").getByRole("button", { name: "حلويات" }).click();
  await page.waitForFunction(() => document.querySelectorAll(".pos-tile").length === 1);
  await page.getByLabel("بحث").fill("شاي");
  await page.waitForFunction(() => [...document.querySelectorAll(".pos-tile")].map((t) => t.dataset.product).join() === "شاي");
  await tile(page, "شاي").click();
  await page.locator(".pos-checkout").click();
  // The reload after the sale is the one to watch.
  const reloaded = answerTo(page, ["search_products", "list_products"]);
  await confirmButton(page).click();
  await page.getByRole("dialog", { name: SUMMARY }).waitFor();
  // The grid is reloaded by the search itself, and what it then shows is that answer.
  const reload = await reloaded;
  assert.match(reload.url(), /\/invoke\/search_products$/);
  assert.equal(JSON.parse(reload.request().postData()).query, "شاي");
  await page.settleCalls();
  await nextFrames(page);
  assert.equal(await page.getByLabel("بحث").inputValue(), "شاي");
  assert.deepEqual(await tiles(page), ["شاي"]);

  // Clearing the search shows the chosen category again.
  await page.getByRole("dialog", { name: SUMMARY }).getByRole("button", { name: "تم / بدء طلب جديد" }).click();
  await page.getByRole("button", { name: "مسح", exact: true }).click();
  await page.waitForFunction(() => [...document.querySelectorAll(".pos-tile")].map((t) => t.dataset.product).join() === "كيكة");
});

test("held carts that cannot be loaded are never lost", async (t) => {
  // The browser of an older version kept a list the server refuses to store (over 2 MiB).
  const legacy = JSON.stringify([
    { id: "1-aaaaa", label: "كبير", heldAt: 0, cart: [{ product: { id: 1, name: "x".repeat(2_200_000) }, quantity: 1, modifiers: [] }], discountEgp: "0" },
  ]);
  const tooMany = "الطلبات المعلقة كتير قوي. رجّع أو امسح شوية منها.";
  const { page, call, allowances } = await openCounter(t, { legacyHeld: legacy, allow: [["held_orders_save", tooMany]] });
  await notice(page, `تعذّر تحميل الطلبات المعلقة: ${tooMany}`);
  // The one refused save was the merge at load: any later one would be a fault.
  await allowances[0].end();
  // Holding now would keep the cart in this window only: the cart stays, and the cashier is told.
  await tile(page, "شاي").click();
  await page.getByRole("button", { name: "تعليق" }).click();
  await refusal(page, `تعذّر تحميل الطلبات المعلقة: ${tooMany}`);
  assert.equal(await page.getByRole("dialog", { name: "تعليق الطلب" }).count(), 0);
  await page.locator('.pos-line[data-line="شاي"]').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("talvik-held-orders")?.length ?? 0), legacy.length);
  assert.equal(await call("held_orders_load", {}), "[]");
});

test("a held cart that cannot come back stays held and the open cart stays as it was", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, made } = await seedMenu(backend);
  await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  // An entry written by hand, or by an older version, with a line of no pieces.
  const stored = JSON.stringify([
    { id: "1-bbbbb", label: "ترابيزة 2", heldAt: Date.now(), cart: [{ product: made["لاتيه"], quantity: 0, modifiers: [] }], discountEgp: "0" },
  ]);
  await call("held_orders_save", { payloadJson: stored });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await addFromTile(page, "شاي", 1);
  const saves = [];
  page.on("request", (r) => r.url().endsWith("/invoke/held_orders_save") && saves.push(r.postData()));
  await page.getByRole("button", { name: /^المعلقة/ }).click();
  const list = page.getByRole("dialog", { name: "الطلبات المعلقة (1)" });
  await list.locator('.held-entry[data-held="ترابيزة 2"]').getByRole("button", { name: "رجّع الطلب" }).click();
  await refusal(page, "تعذّر رجوع طلب «ترابيزة 2»: الطلب ده متسجل بشكل مش سليم ومينفعش يرجع للسلة.");
  await list.locator('.held-entry[data-held="ترابيزة 2"]').waitFor();
  assert.deepEqual(await page.locator(".pos-line").evaluateAll((all) => all.map((l) => l.dataset.line)), ["شاي"]);
  // A save the refusal made would be on its way by the frames after the banner.
  await nextFrames(page);
  await page.settleCalls();
  assert.deepEqual(saves, [], "the page stored nothing over the held list");
  assert.equal(await call("held_orders_load", {}), stored);
});

// Six lines and a customer on the laptop screens of a counter: the page itself never scrolls.
async function fullOrder(page, call) {
  for (const name of DRINKS) await tile(page, name).click();
  await page.locator(".pos-line").nth(5).waitFor();
  await call("customer_save", { phone: "01055554444", name: "سلمى", notes: null });
  const panel = page.locator(".pos-customer");
  await panel.getByLabel("تليفون العميل").fill("01055554444");
  await panel.getByRole("button", { name: "بحث" }).click();
  await panel.getByText("سلمى", { exact: true }).waitFor();
}

async function inView(page, locator, what) {
  const box = await locator.boundingBox();
  const { width, height } = page.viewportSize();
  assert.ok(box, `${what} is shown`);
  assert.ok(box.y >= 0 && box.y + box.height <= height && box.x >= 0 && box.x + box.width <= width, `${what} in view: ${JSON.stringify(box)}`);
}

test("with six lines and a customer the header, totals and pay button stay in view", async (t) => {
  const { page, call } = await openCounter(t);
  await fullOrder(page, call);
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1366, height: 768 },
  ]) {
    await page.setViewportSize(size);
    const what = `${size.width}×${size.height}`;
    const page_ = await page.evaluate(() => ({
      scroll: document.scrollingElement.scrollHeight,
      view: window.innerHeight,
    }));
    assert.ok(page_.scroll <= page_.view, `${what}: the page does not scroll (${page_.scroll} > ${page_.view})`);
    await inView(page, page.locator(".app-header"), `${what}: the header`);
    await inView(page, page.locator(".shift-block"), `${what}: the shift buttons`);
    await inView(page, page.locator(".pos-totals"), `${what}: the totals`);
    await inView(page, page.locator(".pos-checkout"), `${what}: the pay button`);
    // The cart scrolls in its own column, and its last line can be reached there.
    const body = page.locator(".pos-order-body");
    assert.ok(await body.evaluate((b) => b.scrollHeight > b.clientHeight), `${what}: the lines scroll inside the column`);
    await page.locator(".pos-line").nth(5).scrollIntoViewIfNeeded();
    await inView(page, page.locator(".pos-line").nth(5), `${what}: the sixth line once scrolled to`);
    await inView(page, page.locator(".pos-checkout"), `${what}: the pay button after scrolling the lines`);
    if (size.width === 1280) await page.screenshot({ path: screenshotPath("counter-six-lines-1280x800.png") });
  }
});

test("the emoji of the counter's texts are drawn, not left as empty boxes", async (t) => {
  const { page } = await openCounter(t);
  await tile(page, "شاي").click();
  const gift = page.locator('.pos-gift[data-promotion="حلو الشاي"] strong');
  await gift.getByText("🎁 حلو الشاي", { exact: false }).waitFor();
  // The glyph drawn with the panel's own fonts is in colour; a missing glyph is a grey box.
  const coloured = await gift.evaluate((el) => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    const ctx = canvas.getContext("2d");
    ctx.font = `48px ${getComputedStyle(el).fontFamily}`;
    ctx.fillStyle = "#000";
    ctx.textBaseline = "top";
    ctx.fillText("🎁", 4, 4);
    const { data } = ctx.getImageData(0, 0, 64, 64);
    let n = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
      if (a > 128 && Math.max(r, g, b) - Math.min(r, g, b) > 80) n += 1;
    }
    return n;
  });
  assert.ok(coloured > 100, `the gift emoji is drawn in colour (${coloured} coloured pixels)`);
});

test("a cart held after the session ended says it was not stored and stays on screen", async (t) => {
  const { backend, page } = await openCounter(t);
  await addFromTile(page, "شاي", 1);
  await page.settleCalls();

  // A change of PIN elsewhere ends every session of the owner, the page's too. The add-on
  // suggestions for the line ask a moment after it is added, which may come after that.
  const revoked = "Session is invalid or has been revoked";
  const refused = ["held_orders_save", "get_inbox_counters", "display_status", "get_active_shift", "my_tabs", "suggest_addons"].map((command) =>
    page.allowFailure(command, revoked),
  );
  const token = (await backend.invoke("login", { input: { username: OWNER.username, pin: OWNER.pin } })).sessionToken;
  await backend.invoke("change_pin", { sessionToken: token, input: { oldPin: OWNER.pin, newPin: "1357" } });

  await page.getByRole("button", { name: "تعليق" }).click();
  const hold = page.getByRole("dialog", { name: "تعليق الطلب" });
  const saved = answerTo(page, "held_orders_save");
  await hold.getByRole("button", { name: "علّق الطلب" }).click();
  await saved;
  await hold.getByRole("alert").getByText("الطلب ما اتعلّقش ومتسجلش، ولسه مفتوح قدامك", { exact: false }).waitFor();
  await hold.getByRole("button", { name: "إلغاء" }).click();
  await page.locator('.pos-line[data-line="شاي"]').waitFor();
  assert.equal(await page.getByRole("button", { name: "المعلقة" }).count(), 0, "no list holds a cart that was not stored");
  assert.equal(await page.locator(".banner-notice").getByText("اتعلّق", { exact: false }).count(), 0);
  for (const allowance of refused) await allowance.end();

  const fresh = (await backend.invoke("login", { input: { username: OWNER.username, pin: "1357" } })).sessionToken;
  assert.equal(await backend.invoke("held_orders_load", { sessionToken: fresh }), "[]");
});
