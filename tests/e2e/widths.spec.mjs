// At 1280×800 no screen is wider than the window, whatever its data: names of a hundred letters
// with no space to break at, on every record a screen lists, and each table keeps the buttons of
// its rows in view.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openTab, navKeys, screenshotPath, tillWithDrinks } from "./harness.mjs";
import { overflow, seedLongNames } from "./long_names.mjs";

test("at 1280×800 every screen fits the window with long names, its tables' buttons in view", async (t) => {
  const { page, call, latte } = await tillWithDrinks(t);
  await seedLongNames(call, latte);

  const seen = {};
  for (const tab of await navKeys(page)) {
    await openTab(page, tab);
    await page.settleCalls();
    const out = await page.evaluate(overflow);
    if (out.length > 0) {
      seen[tab] = out;
      await page.screenshot({ path: screenshotPath(`wide-${tab}.png`) });
    }
  }
  assert.deepEqual(seen, {});
});
