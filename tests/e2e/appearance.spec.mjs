// The palette belongs to the machine: chosen on the appearance screen, kept across reloads.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, openPage, openTab, setup } from "./harness.mjs";

const rootMarks = (page) =>
  page.evaluate(() => [
    document.documentElement.dataset.palette,
    document.documentElement.dataset.mode,
    localStorage.getItem("talvik:pos:palette"),
    getComputedStyle(document.body).backgroundColor,
  ]);

test("a chosen palette applies at once and survives a reload", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  assert.deepEqual(await rootMarks(page), ["talvik-light", "light", "talvik-light", "rgb(245, 246, 247)"]);
  await firstRun(page);
  await openTab(page, "APPEARANCE");

  const card = page.locator('[data-palette-id="nuvra-dark"]');
  await card.click();
  assert.equal(await card.getAttribute("aria-checked"), "true");
  await card.getByText("مستخدم الآن").waitFor();
  assert.deepEqual(await rootMarks(page), ["nuvra-dark", "dark", "nuvra-dark", "rgb(14, 14, 18)"]);

  await page.reload();
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  assert.deepEqual(await rootMarks(page), ["nuvra-dark", "dark", "nuvra-dark", "rgb(14, 14, 18)"]);

  // A stored id that names no palette starts the page in the default and is rewritten.
  await page.evaluate(() => localStorage.setItem("talvik:pos:palette", "neon"));
  await page.reload();
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  assert.deepEqual(await rootMarks(page), ["talvik-light", "light", "talvik-light", "rgb(245, 246, 247)"]);
});
