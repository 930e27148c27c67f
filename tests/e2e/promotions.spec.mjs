// Offers saved from the promotions screen reach the counter's cart through the pricing engine.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, notice, openPage, openTab, ownerToken, refusal, screenshotPath, setup } from "./harness.mjs";

test("a combo and a coupon are saved, switched and removed, and the cart shows their discount", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  const invoke = (command, args = {}) => backend.invoke(command, { sessionToken: token, ...args });
  const drinks = await invoke("create_category", { input: { name: "مشروبات ساخنة" } });
  const bakery = await invoke("create_category", { input: { name: "مخبوزات" } });
  const product = (categoryId, name, sellingPriceCents) =>
    invoke("create_product", { input: { categoryId, name, costPriceCents: 0, sellingPriceCents, stock: 0 } });
  const latte = await product(drinks.id, "لاتيه", 4000);
  const croissant = await product(bakery.id, "كرواسون", 3000);

  await openTab(page, "PROMOTIONS");
  await page.getByText("مفيش عروض لسه.", { exact: true }).waitFor();

  // A combo of one product is refused and the form stays open; a second product makes it.
  await page.getByRole("button", { name: "+ عرض جديد" }).click();
  const form = page.locator("form.promotion-form");
  await form.getByPlaceholder("اسم العرض").fill("كومبو الصبح");
  await form.getByLabel("نوع العرض").selectOption("COMBO");
  const add = form.getByRole("button", { name: "إضافة للكومبو" });
  assert.equal(await add.isDisabled(), true);
  await form.getByLabel("صنف الكومبو").selectOption({ label: "لاتيه — 40 ج.م" });
  await add.click();
  await form.getByLabel("سعر الكومبو").fill("60");
  const refused = page.allowFailure("promotion_save", "الكومبو لازم يكون فيه صنفين على الأقل.");
  await form.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "الكومبو لازم يكون فيه صنفين على الأقل.");
  await refused.end();
  await form.getByLabel("صنف الكومبو").selectOption({ label: "كرواسون — 30 ج.م" });
  await add.click();
  await form.getByText("سعرهم منفصلين: 70 ج.م", { exact: true }).waitFor();
  await form.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "اتحفظ العرض «كومبو الصبح».");
  await page.getByRole("button", { name: "إغلاق التنبيه" }).click();
  await form.waitFor({ state: "detached" });
  const combo = page.locator('li[data-promotion="كومبو الصبح"]');
  await combo.getByText("لاتيه + كرواسون بـ 60 ج.م", { exact: true }).waitFor();

  // A coupon typed in small letters (the backend keeps codes in capitals), on the drinks, for orders of 50 pounds or more, on Fridays
  // and Saturdays.
  await page.getByRole("button", { name: "+ عرض جديد" }).click();
  await form.getByPlaceholder("اسم العرض").fill("كوبون عشرة");
  await form.getByLabel("على").selectOption({ label: "قسم مشروبات ساخنة" });
  await form.getByLabel("كود كوبون (اختياري)").fill(" cafe10 ");
  await form.getByLabel("أقل طلب").fill("50");
  await form.getByRole("button", { name: "الجمعة" }).click();
  await form.getByRole("button", { name: "السبت" }).click();
  await form.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "اتحفظ العرض «كوبون عشرة».");
  const coupon = page.locator('li[data-promotion="كوبون عشرة"]');
  await coupon
    .getByText("خصم 10% · على مشروبات ساخنة · بالكود CAFE10 · الجمعة، السبت · لطلب 50 ج.م أو أكتر", { exact: true })
    .waitFor();
  // Every day, so that the cart below does not depend on the day the test runs.
  await coupon.getByRole("button", { name: "تعديل" }).click();
  await form.getByRole("button", { name: "الجمعة" }).click();
  await form.getByRole("button", { name: "السبت" }).click();
  await form.getByRole("button", { name: "حفظ" }).click();
  await coupon.getByText("خصم 10% · على مشروبات ساخنة · بالكود CAFE10 · لطلب 50 ج.م أو أكتر", { exact: true }).waitFor();

  const saved = await invoke("promotions_list");
  const savedCoupon = saved.find((p) => p.name === "كوبون عشرة");
  assert.deepEqual(
    [savedCoupon.kind, savedCoupon.percent, savedCoupon.couponCode, savedCoupon.categoryId, savedCoupon.minSubtotalCents, savedCoupon.days],
    ["PERCENT", 10, "CAFE10", drinks.id, 5000, []],
  );

  // The counter's cart, priced by the backend as the POS asks for it.
  const cart = (items, extras = null) =>
    invoke("recalculate_cart", {
      request: { items: items.map(([p, quantity]) => ({ productId: p.id, quantity, modifiers: [] })), discountCents: 0 },
      extras,
    });
  const comboCart = await cart([[latte, 1], [croissant, 1]]);
  assert.deepEqual(
    [comboCart.subtotalCents, comboCart.promoDiscountCents, comboCart.grandTotalCents, comboCart.appliedPromotions.map((a) => a.name)],
    [7000, 1000, 6000, ["كومبو الصبح"]],
  );
  const couponCart = await cart([[latte, 2]], { couponCode: "cafe10" });
  assert.deepEqual(
    [couponCart.subtotalCents, couponCart.promoDiscountCents, couponCart.grandTotalCents, couponCart.couponApplied],
    [8000, 800, 7200, true],
  );

  await page.screenshot({ path: screenshotPath("promotions.png"), fullPage: true });

  // Switched off, the coupon gives nothing.
  await coupon.getByRole("button", { name: "إيقاف" }).click();
  await coupon.getByText("(متوقف)").waitFor();
  const offCart = await cart([[latte, 2]], { couponCode: "cafe10" });
  assert.deepEqual([offCart.promoDiscountCents, offCart.couponApplied], [0, false]);
  await coupon.getByRole("button", { name: "تشغيل" }).waitFor();

  // An unused offer is removed after the question.
  const questions = [];
  page.on("dialog", (d) => {
    questions.push(d.message());
    void d.accept();
  });
  await coupon.getByRole("button", { name: "مسح" }).click();
  await coupon.waitFor({ state: "detached" });
  assert.deepEqual(questions, ["تمسح «كوبون عشرة»؟"]);
  assert.deepEqual((await invoke("promotions_list")).map((p) => p.name), ["كومبو الصبح"]);
  assert.deepEqual(page.problems, []);
});
