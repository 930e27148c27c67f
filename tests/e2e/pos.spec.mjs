// The counter against the real backend: a shift opened with its float, a cart of products with
// options, a note and a coupon priced by the backend, the checkout's tenders; held carts across
// a sign-out; the sale's customer and the balance.
import assert from "node:assert/strict";
import { test } from "node:test";
import { addFromTile, asOwner, firstRun, notice, openPage, OWNER, refusal, screenshotPath, setup, signIn, signOut, tillWithDrinks } from "./harness.mjs";

const tile = (page, name) => page.locator(`.pos-tile[data-product="${name}"]`);
const grand = (page) => page.locator('[data-total="grand"]');

// Two drinks (one with sizes and extras) and a dessert, a coupon of ten percent.
async function seedMenu(backend) {
  const { token, call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const sweets = await call("create_category", { input: { name: "حلويات" } });
  const latte = await product(drinks.id, "لاتيه", 4500);
  const tea = await product(drinks.id, "شاي", 1500);
  const cake = await product(sweets.id, "كيكة", 3000);
  const size = await call("create_modifier_group", { input: { name: "الحجم", isRequired: true, allowMultiple: false } });
  await call("create_modifier_option", { input: { groupId: size, name: "صغير", priceDeltaCents: 0 } });
  await call("create_modifier_option", { input: { groupId: size, name: "كبير", priceDeltaCents: 1000 } });
  const extras = await call("create_modifier_group", { input: { name: "إضافات", isRequired: false, allowMultiple: true } });
  await call("create_modifier_option", { input: { groupId: extras, name: "شوت إسبريسو", priceDeltaCents: 750 } });
  await call("create_modifier_option", { input: { groupId: extras, name: "كراميل", priceDeltaCents: 500 } });
  await call("link_product_modifier", { input: { productId: latte.id, groupId: size } });
  await call("link_product_modifier", { input: { productId: latte.id, groupId: extras } });
  await call("promotion_save", {
    promotion: { name: "خصم الافتتاح", kind: "PERCENT", percent: 10, couponCode: "open10", isActive: true, days: [] },
  });
  return { token, call, latte, tea, cake };
}

async function openShift(page, floatText) {
  await page.getByRole("button", { name: "فتح وردية جديدة" }).click();
  const dialog = page.getByRole("dialog", { name: "فتح وردية جديدة" });
  const field = dialog.getByLabel("عهدة البداية (ج.م)");
  // No shift has closed yet: the float keeps its start value and no note shows.
  assert.equal(await field.inputValue(), "100.00");
  assert.equal(await dialog.getByText("ده اللي الوردية اللي فاتت سابته في الدرج", { exact: false }).count(), 0);
  await field.fill(floatText);
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  await dialog.waitFor({ state: "detached" });
}

// The grid shows the cart's price once the backend answered for the latest cart.
async function settledTotal(page, backend, token, request, extras = null) {
  const priced = await backend.invoke("recalculate_cart", { sessionToken: token, request, extras });
  await grand(page).getByText(`${(priced.grandTotalCents / 100).toFixed(2)} ج.م`, { exact: true }).waitFor();
  return priced;
}

async function addLatte(page, size, extras = []) {
  await tile(page, "لاتيه").click();
  const dialog = page.getByRole("dialog", { name: "لاتيه" });
  await dialog.getByText("السعر الأساسي: 45.00 ج.م").waitFor();
  // The required size starts on its first option.
  assert.equal(await dialog.getByRole("button", { name: /^صغير/ }).getAttribute("aria-pressed"), "true");
  await dialog.getByRole("button", { name: new RegExp(`^${size}`) }).click();
  for (const extra of extras) await dialog.getByRole("button", { name: new RegExp(`^${extra}`) }).click();
  await dialog.getByRole("button", { name: "إضافة إلى السلة" }).click();
  await dialog.waitFor({ state: "detached" });
}

test("a shift opens with its float and the cart is priced by the backend with options, a note and a coupon", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { token, latte, tea, cake } = await seedMenu(backend);
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.locator("main.main-area[data-tab=POS]").waitFor();

  // Without a shift the checkout is closed.
  await tile(page, "شاي").click();
  const checkout = page.locator(".pos-checkout");
  await checkout.getByText("الوردية مغلقة — افتح وردية").waitFor();
  assert.equal(await checkout.isDisabled(), true);

  await openShift(page, "250");
  const shift = await backend.invoke("get_active_shift", { sessionToken: token });
  await notice(page, `تم فتح وردية جديدة #${shift.id} بعهدة 250.00 ج.م`);
  await page.locator(".shift-block").getByText(`وردية مفتوحة #${shift.id} (250.00 ج.م عهدة)`).waitFor();
  assert.equal(shift.openingCashCents, 25000);

  // Tea twice is one line of two; a large latte with a shot; the cake with a note splits off.
  await addFromTile(page, "شاي", 2);
  await addLatte(page, "كبير", ["شوت إسبريسو"]);
  await addFromTile(page, "كيكة", 1);
  await addFromTile(page, "كيكة", 2);
  await page.locator('.pos-line[data-line="كيكة"]').getByRole("button", { name: "+ ملاحظة" }).click();
  const noteDialog = page.getByRole("dialog", { name: "ملاحظة للبار — كيكة" });
  await noteDialog.getByLabel("الملاحظة").fill("سخنها");
  await noteDialog.getByLabel("الملاحظة").press("Enter");
  await page.locator(".pos-line-note").getByText("* سخنها").waitFor();
  assert.equal(await page.locator(".pos-line").count(), 4);
  await page.locator(".pos-order-header").getByText("5 قطعة").waitFor();

  const groups = await backend.invoke("get_product_modifiers", { sessionToken: token, productId: latte.id });
  const option = (name) => {
    for (const g of groups) for (const o of g.options) if (o.name === name) return { groupId: g.id, optionId: o.id };
  };
  const items = [
    { productId: tea.id, quantity: 2, modifiers: [], note: null, giftPromotionId: null },
    { productId: latte.id, quantity: 1, modifiers: [option("كبير"), option("شوت إسبريسو")], note: null, giftPromotionId: null },
    { productId: cake.id, quantity: 1, modifiers: [], note: null, giftPromotionId: null },
    { productId: cake.id, quantity: 1, modifiers: [], note: "سخنها", giftPromotionId: null },
  ];
  let priced = await settledTotal(page, backend, token, { items });
  assert.equal(priced.grandTotalCents, 3000 + 6250 + 6000);
  await page.locator('.pos-line[data-line="لاتيه"]').getByText("62.50 ج.م").waitFor();

  // The coupon is priced by the backend: its row and its message show.
  await page.getByRole("button", { name: "+ كوبون خصم" }).click();
  await page.getByLabel("كود الكوبون").fill(" open10 ");
  const extras = { customerId: null, couponCode: "open10", redeemReward: false };
  priced = await settledTotal(page, backend, token, { items }, extras);
  assert.equal(priced.grandTotalCents, 13725);
  await page.locator('.pos-promo[data-promotion]').first().waitFor();
  await page.locator('[data-total="subtotal"]').getByText("152.50 ج.م").waitFor();

  // A manual discount in pounds joins the pricing inputs.
  await page.locator(".pos-discount").fill("2.25");
  priced = await settledTotal(page, backend, token, { items, discountCents: 225 }, extras);
  await page.screenshot({ path: screenshotPath("pos.png"), fullPage: true });

  // The checkout starts at the exact total; cash handed over shows the change.
  await checkout.click();
  const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  const total = (priced.grandTotalCents / 100).toFixed(2);
  await dialog.locator('[data-total="due"]').getByText(`${total} ج.م`).waitFor();
  const tendered = dialog.getByLabel("المبلغ المستلم من العميل");
  assert.equal(await tendered.inputValue(), total);
  await dialog.getByRole("button", { name: "200 ج.م" }).click();
  await dialog
    .locator('[data-total="change"]')
    .getByText(`${((20000 - priced.grandTotalCents) / 100).toFixed(2)} ج.م`)
    .waitFor();
  await tendered.fill("80");
  assert.equal(await dialog.locator('[data-total="change"]').count(), 0);

  // The split starts at two halves; a split that does not add up is refused before sending.
  await dialog.getByRole("button", { name: "دفع مجزأ" }).click();
  const half = (priced.grandTotalCents / 200).toFixed(2);
  assert.equal(await dialog.getByLabel("جزء النقد (ج.م)").inputValue(), half);
  await dialog.getByLabel("جزء فودافون كاش (ج.م)").fill("1");
  await dialog.getByText(`المجموع المجزأ: ${(Number(half) + 1).toFixed(2)} / ${total} ج.م`).waitFor();
  await dialog.getByRole("button", { name: "فودافون كاش", exact: true }).click();
  await dialog.getByText("لسه ماتحطش (من بيانات المحل والفاتورة)").waitFor();
  await dialog.getByRole("button", { name: "نقد (كاش)" }).click();
  await page.screenshot({ path: screenshotPath("checkout.png"), fullPage: true });
  await dialog.getByRole("button", { name: "إغلاق" }).click();

  // The owner takes money from the drawer through the header.
  await page.locator(".shift-block").getByRole("button", { name: "سحب للمالك" }).click();
  const drawer = page.getByRole("dialog", { name: "سحب للمالك من الدرج" });
  await drawer.getByLabel("المبلغ (ج.م)").fill("50");
  await drawer.getByRole("button", { name: "سجّل 50.00 ج.م" }).click();
  await notice(page, "اتسجل سحب للمالك: 50.00 ج.م من الدرج. هيظهر في تقفيل الوردية في سطر لوحده.");
  // More than the drawer holds is the backend's refusal.
  await page.locator(".shift-block").getByRole("button", { name: "سحب للمالك" }).click();
  await drawer.getByLabel("المبلغ (ج.م)").fill("500");
  const short = page.allowFailure("drawer_owner_withdrawal", "الدرج فيه 200.00 ج.م بس، والمطلوب 500.00 ج.م.");
  await drawer.getByRole("button", { name: "سجّل 500.00 ج.م" }).click();
  await refusal(page, "الدرج فيه 200.00 ج.م بس، والمطلوب 500.00 ج.م.");
  await short.end();
  await drawer.getByRole("button", { name: "إلغاء" }).click();

  // Emptying the cart clears the totals.
  await page.getByRole("button", { name: "إفراغ" }).click();
  await page.getByText("السلة فارغة. انقر على المنتجات لإضافتها للطلب.").waitFor();
  await grand(page).getByText("0.00 ج.م", { exact: true }).waitFor();
  assert.deepEqual(page.problems, []);
});

test("a held cart comes back after signing out and in; a customer found by phone is topped up", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { token } = await seedMenu(backend);
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await openShift(page, "100");

  await addFromTile(page, "شاي", 1);
  await addFromTile(page, "شاي", 2);
  await addLatte(page, "صغير", ["كراميل"]);
  await page.locator(".pos-discount").fill("5");
  await page.getByRole("button", { name: "تعليق" }).click();
  const hold = page.getByRole("dialog", { name: "تعليق الطلب" });
  await hold.getByText("3 قطعة · 80.00 ج.م").waitFor();
  assert.equal(await hold.getByLabel("اسم أو علامة للعميل (اختياري)").inputValue(), "عميل 1");
  await hold.getByLabel("اسم أو علامة للعميل (اختياري)").fill("ترابيزة 4");
  await hold.getByRole("button", { name: "علّق الطلب" }).click();
  await notice(page, "اتعلّق طلب «ترابيزة 4». تقدر ترجعه من «المعلقة».");
  await page.getByText("السلة فارغة. انقر على المنتجات لإضافتها للطلب.").waitFor();
  assert.equal(await page.locator(".pos-discount").inputValue(), "0");

  // The server keeps the list.
  const stored = JSON.parse(await backend.invoke("held_orders_load", { sessionToken: token }));
  assert.deepEqual(stored.map((h) => [h.label, h.discountEgp, h.cart.length]), [["ترابيزة 4", "5", 2]]);

  await signOut(page);
  await signIn(page, OWNER.username, OWNER.pin);
  await addFromTile(page, "كيكة", 1);
  await page.getByRole("button", { name: /^المعلقة/ }).click();
  const list = page.getByRole("dialog", { name: "الطلبات المعلقة (1)" });
  await list.getByText("لو رجّعت طلب، الطلب المفتوح دلوقتي هيتعلّق مكانه تلقائي.").waitFor();
  const entry = list.locator('.held-entry[data-held="ترابيزة 4"]');
  await entry.getByText("لسه متعلّق").waitFor();
  await entry.getByText("2× شاي · 1× لاتيه (صغير، كراميل)").waitFor();
  await entry.getByRole("button", { name: "رجّع الطلب" }).click();
  await notice(page, "رجع طلب «ترابيزة 4». الطلب اللي كان مفتوح اتعلّق مكانه.");
  assert.equal(await page.locator(".pos-discount").inputValue(), "5");
  await page.locator('.pos-line[data-line="شاي"] .pos-line-qty').getByText("2", { exact: true }).waitFor();
  // The cake took the resumed cart's place in the list.
  const after = JSON.parse(await backend.invoke("held_orders_load", { sessionToken: token }));
  assert.deepEqual(after.map((h) => h.label), ["عميل 1"]);

  // A phone that finds nobody asks for a name; editing the phone hides it again.
  const panel = page.locator(".pos-customer");
  await panel.getByLabel("تليفون العميل").fill("01012345678");
  await panel.getByRole("button", { name: "بحث" }).click();
  await panel.getByLabel("اسم العميل الجديد").waitFor();
  await panel.getByLabel("تليفون العميل").fill("010123456789");
  assert.equal(await panel.getByLabel("اسم العميل الجديد").count(), 0);
  await panel.getByLabel("تليفون العميل").fill("01012345678");
  await panel.getByLabel("تليفون العميل").press("Enter");
  await panel.getByLabel("اسم العميل الجديد").fill("منى");
  await panel.getByRole("button", { name: "إضافة" }).click();
  await panel.getByText("منى", { exact: true }).waitFor();
  await panel.getByText("الرصيد 0.00 ج.م").waitFor();

  // A top-up of nothing is refused in the panel; "12,5" by InstaPay is 12.50.
  await panel.getByRole("button", { name: "+ شحن رصيد" }).click();
  await panel.getByRole("button", { name: "شحن", exact: true }).click();
  await panel.getByText("اكتب مبلغ الشحن.").waitFor();
  await panel.getByLabel("المبلغ").fill("12,5");
  await panel.getByLabel("الزبون دفع الشحن إزاي").selectOption("INSTAPAY");
  await panel.getByRole("button", { name: "شحن", exact: true }).click();
  await panel.getByText("الرصيد 12.50 ج.م (اتشحن 12.50)").waitFor();
  const customer = await backend.invoke("customer_find", { sessionToken: token, phone: "01012345678" });
  assert.equal(customer.balanceCents, 1250);

  // The balance below the total is offered as all of it plus cash.
  await page.locator(".pos-checkout").click();
  const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
  await dialog.getByText("رصيد منى: 12.50 ج.م").waitFor();
  await dialog.getByRole("button", { name: "الرصيد كله + الباقي كاش" }).click();
  assert.equal(await dialog.getByLabel("جزء من رصيد العميل (ج.م)").inputValue(), "12.50");
  assert.equal(await dialog.getByRole("button", { name: "رصيد العميل", exact: true }).count(), 0);
  await dialog.getByRole("button", { name: "إغلاق" }).click();

  // Removing the customer detaches the sale from them.
  await panel.getByRole("button", { name: "شيل العميل" }).click();
  await panel.getByLabel("تليفون العميل").waitFor();
  assert.deepEqual(page.problems, []);
});

async function cashier(backend, token, username = "sara", pin = "1357") {
  await backend.invoke("create_user", {
    sessionToken: token,
    input: { username, fullName: "سارة", role: "CASHIER", pin },
  });
  return { username, pin };
}

test(
  "a cash sale with an option and a coupon gives change, queues the receipt and follows into the drawer",
  async (t) => {
    const { backend, browser } = await setup(t);
    const page = await openPage(browser.context, backend.url);
    await firstRun(page);
    await seedMenu(backend);
    await page.reload();
    await signIn(page, OWNER.username, OWNER.pin);
    await openShift(page, "200");
    await addLatte(page, "كبير");
    await tile(page, "شاي").click();
    await page.getByRole("button", { name: "+ كوبون خصم" }).click();
    await page.getByLabel("كود الكوبون").fill("OPEN10");
    await page.locator(".pos-promo").first().waitFor();
    await page.locator(".pos-checkout").click();
    const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
    await dialog.getByLabel("المبلغ المستلم من العميل").fill("100");
    // (55.00 + 15.00) less ten percent is 63.00: the change of a hundred is 37.00.
    await dialog.locator('[data-total="change"]').getByText("37.00 ج.م").waitFor();
    await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    const summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
    await summary.locator('[data-total="paid"]').getByText("63.00 ج.م").waitFor();
    await summary.locator('[data-total="tenders"]').getByText("كاش", { exact: true }).waitFor();
    const number = (await summary.locator(".sale-number").innerText()).replace(/\s+/g, " ").trim();
    const [seq, orderNumber] = number.replace("طلب رقم ", "").split(" ");
    await notice(page, `تم إتمام البيع بنجاح — طلب رقم ${seq} (${orderNumber}) بمبلغ 63.00 ج.م`);
    await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
    await page.getByText("السلة فارغة. انقر على المنتجات لإضافتها للطلب.").waitFor();
    // The drawer now holds the float and the sale: an owner withdrawal of more is refused with it.
    await page.locator(".shift-block").getByRole("button", { name: "سحب للمالك" }).click();
    const drawer = page.getByRole("dialog", { name: "سحب للمالك من الدرج" });
    await drawer.getByLabel("المبلغ (ج.م)").fill("300");
    const short = page.allowFailure("drawer_owner_withdrawal", "الدرج فيه 263.00 ج.م بس، والمطلوب 300.00 ج.م.");
    await drawer.getByRole("button", { name: "سجّل 300.00 ج.م" }).click();
    await refusal(page, "الدرج فيه 263.00 ج.م بس، والمطلوب 300.00 ج.م.");
    await short.end();
    assert.deepEqual(page.problems, []);
  },
);

test(
  "split tenders are recorded in order; the backend's refusals and the cashier's discount cap reach the banner",
  async (t) => {
    const { backend, browser } = await setup(t);
    const page = await openPage(browser.context, backend.url);
    await firstRun(page);
    const { token } = await seedMenu(backend);
    const settings = await backend.invoke("get_store_settings", { sessionToken: token });
    await backend.invoke("update_store_settings", { sessionToken: token, input: { ...settings, cashierMaxDiscountPercent: 10 } });
    const sara = await cashier(backend, token);
    await page.reload();
    await signIn(page, sara.username, sara.pin);
    await openShift(page, "100");
    await addFromTile(page, "كيكة", 1);
    await addFromTile(page, "كيكة", 2);
    await page.locator(".pos-discount").fill("20");
    await page.locator(".pos-checkout").click();
    const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
    // The cap is the backend's: its refusal follows the page's warning in the page's words. Ten
    // percent of two cakes is 6.00; 20.00 was asked for.
    const cap = "Discount exceeds allowed limit: allowed 600 cents, requested 2000 cents";
    const capped = page.allowFailure("complete_sale", cap);
    await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    await refusal(
      page,
      "البيع ما اتسجلش ومفيش وصل اتطبع. متعملش الطلب وماتاخدش فلوسه غير لما يتسجل. السبب: الخصم أكبر من المسموح لك: المسموح 6.00 ج.م والمطلوب 20.00 ج.م",
    );
    await capped.end();
    await dialog.getByRole("button", { name: "إغلاق" }).click();
    await page.locator(".pos-discount").fill("0");
    await page.locator(".pos-checkout").click();
    await dialog.getByRole("button", { name: "دفع مجزأ" }).click();
    await dialog.getByLabel("جزء النقد (ج.م)").fill("40");
    await dialog.getByRole("button", { name: "جزء إنستاباي (ج.م)" }).click();
    await dialog.getByLabel("جزء إنستاباي (ج.م)").fill("20");
    await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    const summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
    await summary.locator('[data-total="tenders"]').getByText("كاش 40.00 + إنستاباي 20.00").waitFor();
    assert.deepEqual(page.problems, []);
  },
);

test(
  "a sale paid partly from the customer's balance lowers it and the next sale starts in cash",
  async (t) => {
    const { backend, browser } = await setup(t);
    const page = await openPage(browser.context, backend.url);
    await firstRun(page);
    const { token } = await seedMenu(backend);
    await page.reload();
    await signIn(page, OWNER.username, OWNER.pin);
    await openShift(page, "100");
    const saved = await backend.invoke("customer_save", { sessionToken: token, phone: "01099998888", name: "هالة", notes: null });
    await backend.invoke("balance_top_up", { sessionToken: token, customerId: saved.id, amountCents: 1000, method: "CASH" });
    await tile(page, "شاي").click();
    const panel = page.locator(".pos-customer");
    await panel.getByLabel("تليفون العميل").fill("01099998888");
    await panel.getByRole("button", { name: "بحث" }).click();
    await panel.getByText("الرصيد 10.00 ج.م").waitFor();
    await page.locator(".pos-checkout").click();
    const dialog = page.getByRole("dialog", { name: "إتمام الدفع والمحاسبة" });
    await dialog.getByRole("button", { name: "الرصيد كله + الباقي كاش" }).click();
    await dialog.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    const summary = page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" });
    await summary.locator('[data-total="tenders"]').getByText("كاش 5.00 + رصيد العميل 10.00").waitFor();
    await summary.getByRole("button", { name: "تم / بدء طلب جديد" }).click();
    const after = await backend.invoke("customer_find", { sessionToken: token, phone: "01099998888" });
    assert.equal(after.balanceCents, 0);
    await tile(page, "شاي").click();
    await page.locator(".pos-checkout").click();
    assert.equal(await dialog.getByRole("button", { name: "نقد (كاش)" }).getAttribute("aria-pressed"), "true");
  },
);

test(
  "the receipt of a sale is queued for the printer",
  async (t) => {
    const { backend, browser } = await setup(t);
    const page = await openPage(browser.context, backend.url);
    await firstRun(page);
    const { token } = await seedMenu(backend);
    // A receipt printer that prints every sale; no spooler has to answer for the job to queue.
    await backend.invoke("create_printer", {
      sessionToken: token,
      input: {
        name: "الكاشير",
        role: "RECEIPT",
        connectionType: "WINDOWS_SPOOLER",
        endpoint: "talvik-e2e-receipt",
        paperWidthMm: 80,
        isEnabled: true,
        autoPrintOnSale: true,
        autoPrintOnAccept: false,
        drawerKick: false,
        imageMode: "GS_V0",
      },
    });
    await page.reload();
    await signIn(page, OWNER.username, OWNER.pin);
    await openShift(page, "100");
    await tile(page, "شاي").click();
    await page.locator(".pos-checkout").click();
    await page.getByRole("button", { name: "تأكيد الدفع وإصدار الفاتورة فوراً" }).click();
    await page.getByRole("dialog", { name: "تم إتمام الطلب بنجاح!" }).waitFor();
    const jobs = await backend.invoke("list_print_jobs", { sessionToken: token, filter: {} });
    assert.ok(jobs.some((j) => JSON.stringify(j).includes("RECEIPT")), JSON.stringify(jobs));
  },
);

test("a discount above the cart's total is refused at the cart, and the pay button says it waits", async (t) => {
  const { page } = await tillWithDrinks(t);
  await openShift(page, "100");
  await tile(page, "لاتيه").click();
  await grand(page).getByText("45.00 ج.م", { exact: true }).waitFor();
  const mismatch = "Price mismatch detected: authoritative total 4500 cents, received 10000 cents";
  const refused = page.allowFailure("recalculate_cart", mismatch);
  await page.locator(".pos-discount").fill("100");
  const checkout = page.locator(".pos-checkout");
  await page
    .locator(".pos-pricing-refusal")
    .getByText("الخصم 100.00 ج.م أكبر من إجمالي الطلب 45.00 ج.م. قلّل الخصم.", { exact: true })
    .waitFor();
  await checkout.getByText("الدفع مستني تصحيح الطلب", { exact: true }).waitFor();
  assert.equal(await checkout.isDisabled(), true);
  // The old total is not left standing as if it were the discounted cart's.
  assert.equal(await grand(page).textContent(), "—");
  await refused.end();

  await page.locator(".pos-discount").fill("10");
  await grand(page).getByText("35.00 ج.م", { exact: true }).waitFor();
  assert.equal(await page.locator(".pos-pricing-refusal").count(), 0);
  await checkout.getByText("إتمام الدفع والفاتورة", { exact: true }).waitFor();
  assert.equal(await checkout.isDisabled(), false);
  assert.deepEqual(page.problems, []);
});
