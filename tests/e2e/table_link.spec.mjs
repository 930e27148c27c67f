// A table's ordering link rests on the online ordering platform's self-ordering site: none on
// the card before the store is linked to the platform (the card says how to get one), and on
// the platform's address once it is.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, closeBanners, firstRun, notice, openPage, openTab, setup } from "./harness.mjs";
import { platformUnavailable, startPlatform } from "./platform.mjs";

const NO_SITE =
  "لسه مفيش رابط للطلب من الموبايل: اربط المحل بالمنيو الإلكتروني من شاشة «الطلب أونلاين» الأول، وبعدها الرابط يظهر هنا.";

test("a table's card links to the platform's ordering page once the store is linked, and says so before", { skip: platformUnavailable }, async (t) => {
  const { fake, env } = await startPlatform(t);
  const { backend, browser } = await setup(t, { env });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const five = await call("create_table", { input: { tableNumber: "5" } });
  const openCard = async () => {
    await openTab(page, "TABLES");
    await page.locator('.table-card[data-table="5"]').getByRole("button", { name: "رمز QR للطلب" }).click();
    return page.getByRole("dialog", { name: "رمز QR لطاولة 5" });
  };

  // Not linked: no link to copy, and the card says where one comes from.
  let card = await openCard();
  await card.locator(".qr-token").getByText(five.qrToken).waitFor();
  await card.getByText(NO_SITE, { exact: true }).waitFor();
  assert.equal(await card.locator(".qr-link").count(), 0);
  assert.equal(await card.getByRole("button", { name: "نسخ الرابط" }).count(), 0);
  await card.getByRole("button", { name: "إغلاق", exact: true }).last().click();

  // Linked to the platform: the link is its ordering page for the table's token.
  await openTab(page, "ONLINE");
  await closeBanners(page);
  const form = page.locator(".online-pairing");
  await form.getByLabel("رابط المنصة").fill(fake.base);
  await form.getByLabel("كود الربط").fill("abcd-efgh");
  await form.getByRole("button", { name: "ربط" }).click();
  await notice(page, "تم ربط المحل بالمنيو الإلكتروني واترفع المنيو و1 طاولة.");
  card = await openCard();
  await card.locator(".qr-link").getByText(`${new URL(fake.base).origin}/order?table=${five.qrToken}`, { exact: true }).waitFor();
  assert.equal(await card.getByText(NO_SITE).count(), 0);
  await card.getByRole("button", { name: "نسخ الرابط" }).click();
  await notice(page, "تم نسخ رابط الطلب إلى الحافظة!");
});
