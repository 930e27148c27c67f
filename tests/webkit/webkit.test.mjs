// The page in WebKitGTK, the engine of the program's own window, beside the Chromium journeys:
// what only that engine breaks fails here. Every screen opens with no script error and no wider
// than the window with long names, a sale goes through end to end, a date's parts are laid out left to right so a digit lands on the part a
// person meets first, and the till's button, shaped by that engine, reads back right through
// Tesseract's Arabic data.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { OWNER, outDir, skipWithout, startBackend, until } from "../e2e/harness.mjs";
import { overflow, seedLongNames } from "../e2e/long_names.mjs";
import { PROGRAMS, miniBrowser, pageSteps, startWebKit } from "./webdriver.mjs";

function skipReason() {
  const missing = skipWithout(Object.keys(PROGRAMS), Object.values(PROGRAMS).join(", "));
  if (missing) return missing;
  if (miniBrowser() !== null) return false;
  const why = "MiniBrowser not installed (Debian libwebkit2gtk-4.1-0)";
  if (process.env.CI === "true") throw new Error(`${why}: under CI=true a missing program fails the run`);
  return why;
}

// The page notes what went wrong in it: script errors, rejections nobody handled, and what it
// wrote to the console as an error (a failed call among them).
const WATCH = `
  window.__talvikCalls = [];
  window.__pageErrors = [];
  addEventListener("error", (e) => window.__pageErrors.push(String(e.message)));
  addEventListener("unhandledrejection", (e) => window.__pageErrors.push("unhandled: " + (e.reason && e.reason.message || e.reason)));
  const error = console.error.bind(console);
  console.error = (...parts) => { window.__pageErrors.push(parts.map(String).join(" ")); error(...parts); };`;

const TILL_BUTTON = "تأكيد الدفع وإصدار الفاتورة فوراً";
const shot = (name, png) => {
  mkdirSync(outDir, { recursive: true });
  const path = join(outDir, name);
  writeFileSync(path, png);
  return path;
};

test("in WebKitGTK every screen opens without a script error, a sale goes through, dates read left to right and the till's button is shaped right", { skip: skipReason() }, async (t) => {
  const backend = await startBackend();
  let webkit = null;
  t.after(async () => {
    await webkit?.close();
    await backend.stop();
  });
  await backend.invoke("set_initial_business_type", { kind: "DEVU" });
  await backend.invoke("setup_initial_admin", { input: { username: OWNER.username, fullName: OWNER.fullName, pin: OWNER.pin } });
  const { sessionToken } = await backend.invoke("login", { input: { username: OWNER.username, pin: OWNER.pin } });
  const call = (command, args = {}) => backend.invoke(command, { sessionToken, ...args });
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await call("create_product", { input: { categoryId: drinks.id, name: "شاي", costPriceCents: 0, sellingPriceCents: 1500, stock: 0, trackInventory: false } });
  // Names of one long word on every record the screens list: no screen may grow past the window.
  await seedLongNames(call);

  webkit = await startWebKit({ width: 1280, height: 800 });
  const page = pageSteps(webkit.cmd);
  const errors = () => page.run("return window.__pageErrors");
  const open = async (url) => {
    await webkit.cmd("POST", "/url", { url });
    await webkit.cmd("POST", "/refresh", {});
    await page.run(WATCH);
  };
  await open(backend.url);

  // Signed in by keyboard, as a cashier would.
  await page.type('input[name="username"]', OWNER.username);
  await page.type('input[name="pin"]', OWNER.pin);
  await page.pressUntil("button", page.shown('nav .nav-item[data-tab="POS"]'), "دخول النظام");

  // Every screen of the navigation, and the errors each brought. The navigation settles first:
  // the bar screen's item goes once the backend says this machine has no bar screen.
  await page.settled();
  const tabs = await page.run(`return [...document.querySelectorAll("nav .nav-item")].map((i) => i.dataset.tab)`);
  assert.ok(tabs.length >= 20, `the owner's navigation: ${tabs}`);
  const met = {};
  const wide = {};
  const dateFields = {};
  for (const tab of tabs) {
    if ((await page.find(`nav .nav-item[data-tab="${tab}"]`)) === null) continue;
    await page.pressUntil(`nav .nav-item[data-tab="${tab}"]`, page.shown(`main.main-area[data-tab="${tab}"]`));
    await page.settled();
    const seen = await errors();
    if (seen.length > 0) met[tab] = seen;
    await page.run("window.__pageErrors = []");
    const out = await page.run(`return (${overflow})()`);
    if (out.length > 0) wide[tab] = out;
    // Each date or time field of the screen and the direction its parts are laid out in.
    const fields = await page.run(
      `return [...document.querySelectorAll('main input[type="date"], main input[type="month"], main input[type="time"], main input[type="datetime-local"]')]
        .map((f) => f.type + ":" + getComputedStyle(f).direction)`,
    );
    if (fields.length > 0) dateFields[tab] = fields;
  }
  assert.deepEqual(met, {}, "no screen met a script error or a failed call");
  assert.deepEqual(wide, {}, "at 1280×800 no screen is wider than the window, its tables' buttons in view");

  // Dates: the reports' and the expenses' periods and the staff month, all left to right.
  for (const tab of ["REPORTS", "EXPENSES", "HR"]) assert.ok(dateFields[tab]?.length > 0, `${tab} shows its date fields`);
  const backwards = Object.entries(dateFields).flatMap(([tab, fields]) => fields.filter((f) => !f.endsWith(":ltr")).map((f) => `${tab} ${f}`));
  assert.deepEqual(backwards, [], "every date and time field reads left to right");
  // A digit typed at the field's left end lands on the month, the part read first (the engine
  // writes a date month/day/year): 5 typed there makes May of the same day and year.
  await page.pressUntil('nav .nav-item[data-tab="REPORTS"]', page.shown('main.main-area[data-tab="REPORTS"]'));
  await page.settled();
  const from = await page.waitFor('main input[type="date"]');
  const element = { "element-6066-11e4-a52e-4f735466cecf": from };
  const before = await page.run("return arguments[0].value", element);
  const width = await page.run("return arguments[0].getBoundingClientRect().width", element);
  await webkit.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: element, x: Math.round(-width / 2 + 10), y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await webkit.cmd("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "5" }, { type: "keyUp", value: "5" }] }] });
  const typed = await until("the typed digit to land", async () => {
    const value = await page.run("return arguments[0].value", element);
    return value !== before ? value : null;
  });
  assert.equal(typed, `${before.slice(0, 4)}-05-${before.slice(8)}`, `typed 5 at the left of ${before}`);
  shot("webkit-reports-dates.png", await page.screenshot());

  // A sale, end to end: a shift, a line, the checkout.
  await page.pressUntil('nav .nav-item[data-tab="POS"]', page.shown('main.main-area[data-tab="POS"]'));
  await page.pressUntil("button", page.shown('[role="dialog"]'), "فتح وردية جديدة");
  await page.type('[role="dialog"] input', "100");
  await page.pressUntil('[role="dialog"] button', page.gone('[role="dialog"]'), "تأكيد الفتح");
  await page.click('.pos-tile[data-product="شاي"]');
  await page.waitFor('.pos-line[data-line="شاي"]');
  await page.settled();
  await page.pressUntil(".pos-checkout", page.shown('[role="dialog"]'));
  const button = await page.waitFor('[role="dialog"] button', TILL_BUTTON);
  await page.settled();

  // The till's button alone, large, black on white, in the faces the page gives it: read back,
  // its words come out as written (in the shipped face this engine lifts "فوراً" off the line
  // and sets its mark apart, and the reader sees no such word).
  const target = { "element-6066-11e4-a52e-4f735466cecf": button };
  await page.run(
    `arguments[0].setAttribute("data-ocr", "");
     const style = document.createElement("style");
     style.id = "ocr";
     style.textContent = "[data-ocr] { position: fixed !important; inset: 0 !important; z-index: 2147483647 !important; margin: 0 !important; border: 0 !important; border-radius: 0 !important; box-shadow: none !important; color: #000 !important; background: #fff !important; font-size: 48px !important; line-height: 1.8 !important; padding: 0 40px !important; }";
     document.head.append(style);`,
    target,
  );
  await page.runAsync("const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(done)));");
  const image = shot("webkit-till-button.png", await page.screenshot());
  const read = execFileSync("tesseract", [image, "-", "-l", "ara", "--psm", "6"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  assert.equal(read.replace(/\s+/g, " ").trim(), TILL_BUTTON, "the till's button as Tesseract reads it");
  await page.run(`document.getElementById("ocr").remove(); arguments[0].removeAttribute("data-ocr");`, target);

  await page.click('[role="dialog"] button', TILL_BUTTON);
  await page.waitFor('[role="dialog"] h2', "تم إتمام الطلب بنجاح!");
  await page.settled();
  const [sale] = await call("list_recent_sales", { limit: 5 });
  assert.equal(sale?.totalCents, 1500);
  assert.deepEqual(await errors(), [], "the sale met no script error");
  shot("webkit-sale-done.png", await page.screenshot());

  // The display windows' routes, each its own page.
  for (const [route, ready] of [["bar", ".nv"], ["call", ".nv"]]) {
    await open(`${backend.url}#${route}/${sessionToken}`);
    await page.waitFor(ready);
    await page.settled();
    assert.deepEqual(await errors(), [], `the ${route} window met no script error`);
  }
});
