// The refusals a cashier meets every day read in Arabic in the banner: a wrong PIN at the
// sign-in, and a sale of more pieces than the stock holds, with its numbers carried over. The
// backend's own texts stay as they are (the console still logs them).
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, firstRun, openPage, OWNER, refusal, setup, signIn, signOut } from "./harness.mjs";

test("a wrong PIN and a sale short of stock are refused in the page's words", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await call("create_product", {
    input: { categoryId: drinks.id, name: "عصير مانجو", costPriceCents: 0, sellingPriceCents: 2500, stock: 1, trackInventory: true },
  });

  // The wrong PIN: the page's sentence, the form kept as typed.
  await signOut(page);
  const wrongPin = page.allowFailure("login", "Invalid username, PIN, or password");
  await signIn(page, OWNER.username, "9999");
  await refusal(page, "اسم المستخدم أو رمز الدخول غير صحيح.");
  await wrongPin.end();
  assert.equal(await page.getByLabel("رمز الدخول (PIN)").inputValue(), "9999");
  await page.getByRole("button", { name: "إغلاق التنبيه" }).click();
  await page.getByLabel("رمز الدخول (PIN)").fill(OWNER.pin);
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();

  // Three juices when one is left: the sale is refused with both numbers.
  await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  const juice = page.locator('.pos-tile[data-product="عصير مانجو"]');
  for (let i = 0; i < 3; i++) await juice.click();
  await page.locator('[data-total="grand"]').getByText("75.00 ج.م", { exact: true }).waitFor();
  const short = page.allowFailure("complete_sale", "Insufficient stock: available 1, requested 3");
  await page.locator(".pos-checkout").click();
  const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
  await refusal(
    page,
    "البيع ما اتسجلش ومفيش وصل اتطبع. متعملش الطلب وماتاخدش فلوسه غير لما يتسجل. السبب: المخزون مش كفاية: متاح 1 والمطلوب 3",
  );
  await short.end();
  assert.equal(backend.sql("SELECT COUNT(*) FROM orders;").trim(), "0");
  assert.deepEqual(page.problems, []);
});
