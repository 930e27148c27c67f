// Store settings: saved from the form, read back, the receipt logo converted in the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { OWNER, firstRun, openPage, openTab, ownerToken, setup, signIn } from "./harness.mjs";

// A 1000 × 500 picture drawn by the browser itself: black left half, white right half.
async function pictureFile(page) {
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 1000;
    canvas.height = 500;
    const g = canvas.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, 1000, 500);
    g.fillStyle = "#000";
    g.fillRect(0, 0, 500, 500);
    return canvas.toDataURL("image/png").split(",")[1];
  });
  return { name: "logo.png", mimeType: "image/png", buffer: Buffer.from(base64, "base64") };
}

test("store settings are saved, read back, and rename the bar for a restaurant", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  // One monitor here: the bar's tab shows only with the bar screen set to "always".
  await backend.invoke("set_display_settings", {
    sessionToken: await ownerToken(backend),
    settings: { bar: { mode: "ALWAYS" } },
  });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.locator('nav .nav-item[data-tab="BAR"]').waitFor();
  await openTab(page, "STORE");

  const form = page.locator("form.store-settings");
  await form.getByLabel("اسم المحل").waitFor();
  assert.equal(await form.getByLabel("اسم المحل").inputValue(), "TALVIK Café");
  await form.getByRole("radio", { name: "مطعم" }).click();
  await form.getByLabel("اسم المحل").fill("  مطعم النيل  ");
  await form.getByLabel("التليفون").fill(" 0223456789 ");
  await form.getByLabel("سطر أسفل الفاتورة (اختياري)").fill("شكراً لزيارتكم");
  await form.getByLabel("الملاحظات الجاهزة (كل واحدة في سطر)").fill("حار\n\n  من غير بصل  \n");
  await form.getByLabel("كل صنف واتباع منه كام").check();
  await form.getByLabel("بالتفصيل: المقاسات والإضافات كمان").check();
  await form.getByLabel("أقصى خصم يقدر الكاشير يعمله (%)").fill("12٫5");
  await form.locator('input[name="logoFile"]').setInputFiles(await pictureFile(page));
  await form.locator(".logo-preview canvas[width='288'][height='144']").waitFor();

  // Before the save the labels still name the bar.
  assert.equal(await page.locator('nav .nav-item[data-tab="BAR"] .nav-label').textContent(), "شاشة البار");
  await form.getByRole("button", { name: "حفظ" }).click();
  await page.getByText("تم حفظ بيانات المحل.").waitFor();
  assert.equal(await form.getByLabel("اسم المحل").inputValue(), "مطعم النيل");
  assert.equal(await page.title(), "TALVIK Restaurant");
  assert.equal(await page.locator(".app-title").textContent(), "TALVIK Restaurant");
  assert.equal(await page.locator('nav .nav-item[data-tab="BAR"] .nav-label').textContent(), "شاشة المطبخ");
  await form.getByRole("heading", { name: "ملاحظات الأصناف للمطبخ" }).waitFor();
  await form.getByLabel("ورقة المطبخ وفاتورة الزبون").waitFor();

  // Read back: leave the screen, come back, and ask the backend too.
  await openTab(page, "APPEARANCE");
  await openTab(page, "STORE");
  await form.getByLabel("اسم المحل").waitFor();
  assert.equal(await form.getByLabel("اسم المحل").inputValue(), "مطعم النيل");
  assert.equal(await form.getByLabel("التليفون").inputValue(), "0223456789");
  assert.equal(await form.getByLabel("الملاحظات الجاهزة (كل واحدة في سطر)").inputValue(), "حار\nمن غير بصل");
  assert.equal(await form.getByLabel("أقصى خصم يقدر الكاشير يعمله (%)").inputValue(), "12.5");
  assert.equal(await form.getByLabel("بالتفصيل: المقاسات والإضافات كمان").isChecked(), true);
  assert.equal(await form.getByRole("radio", { name: "مطعم" }).getAttribute("aria-checked"), "true");
  await form.getByRole("button", { name: "شيل اللوجو" }).waitFor();

  const stored = await backend.invoke("get_store_settings", { sessionToken: await ownerToken(backend) });
  assert.equal(stored.storeName, "مطعم النيل");
  assert.equal(stored.receiptFooter, "شكراً لزيارتكم");
  assert.equal(stored.cashierMaxDiscountPercent, 12.5);
  assert.deepEqual(stored.itemNotePresets, ["حار", "من غير بصل"]);
  assert.equal(stored.shiftReportItems, "DETAILED");
  assert.equal(stored.businessType, "RESTAURANT");
  const logo = JSON.parse(stored.receiptLogo);
  assert.deepEqual([logo.w, logo.h], [288, 144]);
  const bytes = Buffer.from(logo.data, "base64");
  assert.equal(bytes.length, 144 * 36);
  // Left half black, right half white, in every row.
  assert.deepEqual([bytes[0], bytes[17], bytes[18], bytes[35]], [0xff, 0xff, 0x00, 0x00]);
});

test("the backend's refusal of the settings reaches the red banner and the form keeps its values", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await openTab(page, "STORE");
  const form = page.locator("form.store-settings");
  const notes = form.getByLabel("الملاحظات الجاهزة (كل واحدة في سطر)");
  const many = Array.from({ length: 25 }, (_, i) => `ملاحظة ${i + 1}`).join("\n");
  await notes.fill(many);
  const refused = page.allowFailure("update_store_settings", "أقصى عدد للملاحظات الجاهزة 24.");
  await form.getByRole("button", { name: "حفظ" }).click();
  await page.locator(".banner-error").getByText("تنبيه: أقصى عدد للملاحظات الجاهزة 24.").waitFor();
  await refused.end();
  assert.equal(await notes.inputValue(), many);

  // The page's own checks stop before any call.
  await form.getByLabel("أقصى خصم يقدر الكاشير يعمله (%)").fill("101");
  await form.getByRole("button", { name: "حفظ" }).click();
  await page.locator(".banner-error").getByText("تنبيه: أقصى خصم للكاشير لازم يكون من 0 لـ 100%.").waitFor();
});
