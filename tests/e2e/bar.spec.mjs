// The bar screen and the call board against the real backend: a cashier's sale reaches the
// bar, the bar marks it ready and the call board shows its number among the ready ones; the
// display settings save as they change and the screens' theme follows them. The display
// screens run here in the browser on their own routes, with a session as their token.
import assert from "node:assert/strict";
import { test } from "node:test";
import { addFromTile, asOwner, firstRun, notice, openPage, openTab, OWNER, screenshotPath, setup, signIn } from "./harness.mjs";

async function openCounter(t) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const owner = await asOwner(backend);
  const drinks = await owner.call("create_category", { input: { name: "مشروبات" } });
  await owner.product(drinks.id, "لاتيه", 4500);
  await owner.product(drinks.id, "شاي", 1500);
  await owner.call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  return { backend, browser, page, owner };
}

async function sell(page, names) {
  for (const name of names) await addFromTile(page, name, 1);
  await page.locator(".pos-checkout").click();
  await page.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  const summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
  await summary.waitFor();
  await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
}

// What the call board draws its texts at, in whole hundredths of a pixel; the sticker's corner
// at its end side, which is the left in this right-to-left page.
async function callBoardSizes(board) {
  return board.evaluate(() => {
    const px = (text) => Math.round(parseFloat(text) * 100) / 100;
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    const sticker = style(".call-sticker");
    return {
      title: px(style(".call-title").fontSize),
      tileNumber: px(style(".call-tile-number").fontSize),
      sticker: [px(sticker.fontSize), px(sticker.lineHeight), px(sticker.top), px(sticker.left)],
      preparingHead: px(style(".call-preparing-head").fontSize),
      preparingCount: px(style(".call-preparing-count").fontSize),
      preparingNumber: px(style(".call-preparing-number").fontSize),
      strip: px(style(".call-strip").fontSize),
    };
  });
}

// The sizes at a window width: each between its least and its most, else its share of the width.
function expectedCallSizes(width) {
  const share = (least, percent, most) => Math.round(Math.min(most, Math.max(least, (width * percent) / 100)) * 100) / 100;
  const head = share(24, 2.5, 40);
  return {
    title: share(40, 5, 80),
    // One ready number: the sizing of one to four.
    tileNumber: share(88, 9, 176),
    sticker: [26, 36, -18, -14],
    preparingHead: head,
    preparingCount: Math.round(head * 0.7 * 100) / 100,
    preparingNumber: share(28, 2.6, 44),
    strip: share(24, 2.2, 34),
  };
}

const card = (page, status) => page.locator(`.bar-card[data-status="${status}"]`);

test("a sale reaches the bar, is marked ready and shows on the call board", async (t) => {
  const { backend, browser, page, owner } = await openCounter(t);
  // One monitor here: the bar screen shows in the main window only when set to "always".
  await owner.call("set_display_settings", {
    settings: { bar: { mode: "ALWAYS" }, call: { mode: "ALWAYS" } },
  });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.locator(".shift-block").getByText("وردية مفتوحة", { exact: false }).waitFor();
  await sell(page, ["لاتيه", "شاي"]);
  await sell(page, ["شاي"]);

  await openTab(page, "BAR");
  await page.getByText("2 للتحضير · 0 جاهز للتسليم", { exact: false }).waitFor();
  const first = card(page, "NEW").first();
  await first.getByLabel("طلب رقم 1").waitFor();
  assert.deepEqual(await first.locator(".bar-card-items li").allInnerTexts(), ["1× لاتيه", "1× شاي"]);
  assert.equal(await page.getByRole("region", { name: "جاهز للتسليم" }).count(), 0);
  // A browser cannot open the program's windows: the board's button says so in Arabic.
  const boardButton = page.locator(".bar-header-actions").getByRole("button", { name: "شاشة الزباين" });
  assert.equal(await boardButton.isDisabled(), true, "the call board's button waits for the program's window");
  await page.locator(".bar-window-note").getByText("بيتفتحوا من شباك البرنامج نفسه", { exact: false }).waitFor();

  // The call board, in a page of its own on the call route.
  const board = await openPage(browser.context, `${backend.url}#call/${owner.token}`);
  await board.locator(".call-preparing-number").first().waitFor();
  assert.deepEqual(await board.locator(".call-preparing-number").allInnerTexts(), ["1", "2"]);
  await board.getByText("مفيش طلبات جاهزة دلوقتي.", { exact: false }).waitFor();

  await first.getByRole("button", { name: "جاهز" }).click();
  const ready = page.getByRole("region", { name: "جاهز للتسليم" });
  await ready.locator(".bar-card").getByLabel("طلب رقم 1").waitFor();
  await page.getByText("1 للتحضير · 1 جاهز للتسليم", { exact: false }).waitFor();

  // Within a poll the board has it among the ready numbers, newly so.
  const tile = board.locator('.call-tile[data-order-id]').filter({ hasText: "1" });
  await tile.waitFor();
  await board.locator(".call-tile.is-new").getByText("جديد").waitFor();
  assert.deepEqual(await board.locator(".call-preparing-number").allInnerTexts(), ["2"]);
  // The board's own sizes, at the main window's width and at a television's.
  for (const width of [1280, 1920]) {
    await board.setViewportSize({ width, height: width === 1280 ? 800 : 1080 });
    assert.deepEqual(await callBoardSizes(board), expectedCallSizes(width), `the call board at ${width} px`);
  }
  await board.setViewportSize({ width: 1280, height: 800 });
  // The tile's pop-in is over; the strip's marquee never is.
  await board.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState === "finished" || a.effect?.getComputedTiming().iterations === Infinity),
  );
  await board.screenshot({ path: screenshotPath("call-board.png") });
  await page.screenshot({ path: screenshotPath("bar-screen.png") });

  // Back to preparing, then handed over: the board follows.
  await ready.getByRole("button", { name: "رجوع" }).click();
  await page.getByText("2 للتحضير · 0 جاهز للتسليم", { exact: false }).waitFor();
  await board.waitForFunction(() => document.querySelectorAll(".call-tile").length === 0);
  await card(page, "NEW").first().getByRole("button", { name: "جاهز" }).click();
  await page.getByRole("region", { name: "جاهز للتسليم" }).getByRole("button", { name: "اتسلّم" }).click();
  await page.getByText("1 للتحضير · 0 جاهز للتسليم", { exact: false }).waitFor();
  // Handed over, it leaves both lists.
  await board.waitForFunction(
    () =>
      document.querySelectorAll(".call-tile").length === 0 &&
      [...document.querySelectorAll(".call-preparing-number")].map((n) => n.textContent).join() === "2",
  );
});

test("the display settings save as they change and the screens' theme follows", async (t) => {
  const { backend, browser, page } = await openCounter(t);
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await openTab(page, "STORE");
  const section = page.getByRole("region", { name: "الشاشات الخارجية (للجهاز ده)" });
  await section.getByText("متوصل دلوقتي: مفيش شاشة تانية غير شاشة الكاشير.").waitFor();
  const call = section.locator('[data-screen="call"]');
  assert.equal(await call.getByRole("radio", { name: "تظهر بس لو فيه شاشة تانية متوصلة" }).isChecked(), true);
  assert.equal(await call.locator('select[name="display-monitor-call"]').inputValue(), "");
  assert.equal(await call.locator('select[name="display-theme-call"]').inputValue(), "FOLLOW");

  await call.locator('select[name="display-theme-call"]').selectOption("DARK");
  await notice(page, "اتحفظت إعدادات الشاشات.");
  const bar = section.locator('[data-screen="bar"]');
  await bar.getByRole("radio", { name: "مقفولة خالص" }).check();
  await bar.locator('select[name="display-theme-bar"]').waitFor({ state: "detached" });
  await section.screenshot({ path: screenshotPath("display-settings.png") });

  const owner = await asOwner(backend);
  const saved = await owner.call("display_settings");
  assert.deepEqual(saved, {
    bar: { mode: "OFF", monitor: "", autostart: false, theme: "FOLLOW" },
    call: { mode: "AUTO", monitor: "", autostart: false, theme: "DARK" },
  });
  // The call board asks for its theme when it loads: the dark look.
  const board = await openPage(browser.context, `${backend.url}#call/${owner.token}`);
  await board.locator('.nv.nv-dark[data-route="call"]').waitFor();
  const barPage = await openPage(browser.context, `${backend.url}#bar/${owner.token}`);
  await barPage.locator('.nv[data-route="bar"]').waitFor();
  assert.equal(await barPage.locator(".nv-dark").count(), 0);
});

// Each number of the board in its box: not cut, on one line whose height follows the type, the
// box at its own shape, and no two boxes over each other.
async function boardNumbersFit(board) {
  return board.evaluate(() => {
    const boxes = [...document.querySelectorAll(".call-tile, .call-preparing-number")];
    const numbers = boxes.map((box) => {
      const fit = box.querySelector(".call-fit");
      const inner = fit.getBoundingClientRect();
      const outer = box.getBoundingClientRect();
      const style = getComputedStyle(fit);
      const inside =
        inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
      return {
        text: fit.textContent,
        inside,
        whole: fit.scrollWidth <= fit.clientWidth,
        oneLine: inner.height <= parseFloat(style.lineHeight) + 1,
        lineFollowsType: parseFloat(style.lineHeight) >= parseFloat(style.fontSize),
        shaped: !box.classList.contains("call-tile") || Math.abs(box.clientHeight - (box.clientWidth * 3) / 4) <= 1,
      };
    });
    const rects = boxes.map((b) => b.getBoundingClientRect());
    const overlaps = [];
    for (let i = 0; i < rects.length; i++)
      for (let j = i + 1; j < rects.length; j++) {
        const [a, b] = [rects[i], rects[j]];
        if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
          overlaps.push([boxes[i].textContent, boxes[j].textContent]);
      }
    return { numbers, overlaps };
  });
}

test("the call board holds a long order number and a four-digit shift number in their tiles", async (t) => {
  const { backend, browser, owner } = await openCounter(t);
  const [tea] = (await owner.call("list_products", { activeOnly: true })).filter((p) => p.name === "شاي");
  const table = await owner.call("create_table", { input: { tableNumber: "1" } });
  const order = () =>
    owner.call("create_unified_order", {
      input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: table.id, items: [{ productId: tea.id, quantity: 1 }], paymentMethod: "CASH" },
    });
  // An online order shows its own number, a counter order its number within the shift.
  const board = [
    ["ORD-1005", null, "READY"],
    [null, 1234, "READY"],
    ["ORD-1006", null, "NEW"],
    [null, 1235, "NEW"],
  ];
  for (const [number, seq, prep] of board) {
    const o = await order();
    backend.sql(
      `UPDATE orders SET order_status = 'ACCEPTED', prep_status = '${prep}', shift_seq = ${seq ?? "NULL"}, ` +
        `order_number = '${number ?? o.orderNumber}', ready_at = ${prep === "READY" ? "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')" : "NULL"} WHERE id = ${o.id};`,
    );
  }
  const page = await openPage(browser.context, `${backend.url}#call/${owner.token}`);
  await page.waitForFunction(
    () => document.querySelectorAll(".call-tile").length === 2 && document.querySelectorAll(".call-preparing-number").length === 2,
  );
  await page.evaluate(() => document.fonts.ready);
  for (const width of [1280, 1920]) {
    await page.setViewportSize({ width, height: width === 1280 ? 800 : 1080 });
    const good = (n) => n.inside && n.whole && n.oneLine && n.lineFollowsType && n.shaped;
    // The numbers are measured again as the boxes take the new width, before the next frame.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const seen = await boardNumbersFit(page);
    assert.deepEqual(
      seen.numbers.filter((n) => !good(n)),
      [],
      `at ${width} px every number fits its box on one line`,
    );
    assert.deepEqual(seen.overlaps, [], `at ${width} px no two boxes overlap`);
    assert.deepEqual(seen.numbers.map((n) => n.text).sort(), ["1234", "1235", "ORD-1005", "ORD-1006"]);
    await page.screenshot({ path: screenshotPath(`call-board-long-numbers-${width}.png`) });
  }
});

test("with reduced motion the call board's title shows every word at once, still", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const owner = await asOwner(backend);
  const board = await browser.context.newPage();
  await board.emulateMedia({ reducedMotion: "reduce" });
  await board.goto(`${backend.url}#call/${owner.token}`);
  await board.locator(".call-title .nv-kt-w").first().waitFor();
  const words = await board.locator(".call-title .nv-kt-w").evaluateAll((spans) =>
    spans.map((w) => {
      const style = getComputedStyle(w);
      return { word: w.textContent, opacity: style.opacity, animation: style.animationName };
    }),
  );
  assert.ok(words.some((w) => w.word === "جاهز"), "the sticker word is in the title");
  assert.deepEqual(
    words.filter((w) => w.opacity !== "1" || w.animation !== "none"),
    [],
    "no word of the title is hidden or rising",
  );
  // Nothing else on the board moves either: the strip stands still.
  assert.deepEqual(await board.evaluate(() => document.getAnimations().map((a) => a.animationName)), []);
});
