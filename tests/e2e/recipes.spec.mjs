// Raw materials typed in kilos, litres and pieces; a product's recipe and an option's recipe, and
// the cost and margin the backend computes for them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { closeBanners, firstRun, notice, openPage, openTab, OWNER, ownerToken, refusal, screenshotPath, setup, signIn, signOut } from "./harness.mjs";


async function addMaterial(page, { name, unit, stock, threshold, price, hint }) {
  const dialog = page.getByRole("dialog", { name: "إضافة مادة خام جديدة" });
  await dialog.getByLabel("اسم المادة الخام").fill(name);
  await dialog.getByLabel("الوحدة الأساسية").selectOption(unit);
  await dialog.getByLabel(/^الرصيد الافتتاحي/).fill(stock);
  await dialog.getByLabel(/^حد الأمان للتنبيه/).fill(threshold);
  await dialog.getByLabel(/^سعر ال/).fill(price);
  if (hint) await dialog.getByText(hint, { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "إضافة المادة الخام" }).click();
  await notice(page, `تم إضافة المادة الخام "${name}" بنجاح`);
  await dialog.waitFor({ state: "detached" });
}

const row = (page, name) => page.locator(`tr[data-material="${name}"]`);

test("raw materials, a product's recipe and an option's recipe with the backend's cost and margin", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  const category = await backend.invoke("create_category", { sessionToken: token, input: { name: "مشروبات ساخنة" } });
  const product = await backend.invoke("create_product", {
    sessionToken: token,
    input: { categoryId: category.id, name: "لاتيه", costPriceCents: 0, sellingPriceCents: 4000, stock: 0 },
  });
  // The counter's product list is read when a session starts.
  await signOut(page);
  await signIn(page, OWNER.username, OWNER.pin);

  await openTab(page, "RAW_MATERIALS");
  await page.getByText("لا توجد مواد خام مسجلة", { exact: true }).waitFor();
  await page.getByRole("button", { name: "إضافة أول مادة خام" }).click();
  const dialog = page.getByRole("dialog", { name: "إضافة مادة خام جديدة" });
  assert.match(await dialog.getByLabel("كود المادة (SKU)").inputValue(), /^RM-\d{1,4}$/);
  assert.equal(await dialog.getByLabel("التصنيف").inputValue(), "COFFEE_BEANS");
  await addMaterial(page, {
    name: "بن إسبريسو",
    unit: "G",
    stock: "2.5",
    threshold: "0.5",
    price: "600",
    hint: "اكتب سعر الكيلو، والبرنامج يحسب الجرام لوحده (0.6000 ج.م للجرام).",
  });
  await page.getByRole("button", { name: "إضافة مادة خام جديدة" }).click();
  await dialog.getByLabel("التصنيف").selectOption("DAIRY");
  await addMaterial(page, { name: "لبن كامل الدسم", unit: "ML", stock: "10", threshold: "2", price: "40" });
  await page.getByRole("button", { name: "إضافة مادة خام جديدة" }).click();
  await dialog.getByLabel("التصنيف").selectOption("PACKAGING");
  await addMaterial(page, { name: "كوب ورق", unit: "PCS", stock: "5", threshold: "10", price: "1.5", hint: "سعر القطعة الواحدة." });

  // What was typed in kilos, litres and pieces is stored in milli-units and milli-cents.
  const stored = await backend.invoke("list_raw_materials", { sessionToken: token, filter: {} });
  assert.deepEqual(
    stored.map((m) => [m.name, m.baseUnit, m.currentStockMilli, m.minimumThresholdMilli, m.costPerBaseUnitMilliCents]).sort(),
    [
      ["بن إسبريسو", "G", 2_500_000, 500_000, 60_000],
      ["كوب ورق", "PCS", 5_000, 10_000, 150_000],
      ["لبن كامل الدسم", "ML", 10_000_000, 2_000_000, 4_000],
    ].sort(),
  );
  const beans = row(page, "بن إسبريسو");
  await beans.getByText("2.5 كيلو", { exact: true }).waitFor();
  await beans.getByText("600.00 ج.م / كيلو", { exact: true }).waitFor();
  await row(page, "كوب ورق").getByText("ناقص", { exact: true }).waitFor();
  await page.locator('nav .nav-item[data-tab="RAW_MATERIALS"]').getByText("1 نواقص").waitFor();

  // A quarter litre lost: the reason is required and the quantity may not be zero.
  await row(page, "لبن كامل الدسم").getByRole("button", { name: "تسوية" }).click();
  const adjust = page.getByRole("dialog", { name: "تسوية مخزون مادة خام" });
  await adjust.getByText("10000.00 ml", { exact: true }).waitFor();
  await adjust.getByLabel("الكمية المعدلة (لتر)").fill("-0.25");
  await adjust.getByText("السبب بيحدد هل الفرق خسارة ولا لأ: لو كنت كاتب رقم غلط اختار «تصحيح خطأ إدخال».").waitFor();
  // No reason chosen: the dialog's own Arabic check answers, not the browser's bubble.
  await adjust.getByRole("button", { name: "تأكيد تسوية المخزون" }).click();
  await refusal(page, "اختار سبب التعديل: تصحيح خطأ إدخال، أو جرد، أو هالك.");
  await adjust.getByLabel("سبب التعديل").selectOption("هدر وتلف أثناء التحضير");
  await adjust.getByText("بيتحسب «هالك» وبيتخصم من صافي الربح.", { exact: true }).waitFor();
  await adjust.getByLabel("الكمية المعدلة (لتر)").fill("0");
  await adjust.getByRole("button", { name: "تأكيد تسوية المخزون" }).click();
  await refusal(page, "الكمية يجب ألا تساوي صفراً");
  await adjust.getByLabel("الكمية المعدلة (لتر)").fill("-0.25");
  await adjust.getByRole("button", { name: "تأكيد تسوية المخزون" }).click();
  await notice(page, "تمت تسوية مخزون لبن كامل الدسم بنجاح");
  await row(page, "لبن كامل الدسم").getByText("9.75 لتر", { exact: true }).waitFor();

  // The low-stock box waits for "تطبيق الفلتر".
  await page.getByLabel("عرض النواقص فقط").check();
  assert.equal(await page.locator("tr[data-material]").count(), 3);
  await page.getByRole("button", { name: "تطبيق الفلتر" }).click();
  await page.locator("tr[data-material]").nth(1).waitFor({ state: "detached" });
  assert.deepEqual(await page.locator("tr[data-material]").evaluateAll((rows) => rows.map((r) => r.dataset.material)), ["كوب ورق"]);
  await page.getByLabel("عرض النواقص فقط").uncheck();
  await page.getByPlaceholder("بحث باسم المادة أو الكود (SKU)...").press("Enter");
  await row(page, "بن إسبريسو").waitFor();

  // An edit shows the price per kilo and sends no stock.
  await beans.getByRole("button", { name: "تعديل" }).click();
  const edit = page.getByRole("dialog", { name: "تعديل بيانات المادة الخام" });
  assert.equal(await edit.getByLabel(/^سعر ال/).inputValue(), "600.00");
  assert.equal(await edit.getByLabel(/^الرصيد الافتتاحي/).count(), 0);
  await edit.getByLabel(/^سعر ال/).fill("700");
  await edit.getByRole("button", { name: "حفظ التعديلات" }).click();
  await notice(page, 'تم تحديث المادة الخام "بن إسبريسو" بنجاح');
  await beans.getByText("700.00 ج.م / كيلو", { exact: true }).waitFor();
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("raw-materials.png"), fullPage: true });

  // --- the product's recipe ---
  await openTab(page, "RECIPES");
  const main = page.locator(".recipes-main");
  await main.getByRole("heading", { name: "لاتيه" }).waitFor();
  await main.getByText("منتج بدون وصفة (خصم مباشر للمخزون)", { exact: true }).waitFor();
  await main.getByText("لم يتم تحديد مكونات للوصفة بعد.", { exact: true }).waitFor();
  await main.getByRole("button", { name: "حفظ إصدار جديد للوصفة" }).click();
  await refusal(page, "يجب إضافة مكون واحد على الأقل للوصفة");

  const lines = main.locator("tr[data-line]");
  await main.getByRole("button", { name: "إضافة مكون" }).click();
  await lines.nth(0).getByLabel("المادة الخام").selectOption({ label: "بن إسبريسو (جرام)" });
  await lines.nth(0).getByLabel("الكمية (g)").fill("18.5");
  // 18.5 g at 0.70 pounds a gram.
  await lines.nth(0).getByText("12.95 ج.م", { exact: true }).waitFor();
  await main.getByRole("button", { name: "إضافة مكون" }).click();
  await lines.nth(1).getByLabel("المادة الخام").selectOption({ label: "لبن كامل الدسم (مل)" });
  await lines.nth(1).getByLabel("الكمية (ml)").fill("200");
  await lines.nth(1).getByText("8.00 ج.م", { exact: true }).waitFor();
  await main.getByRole("button", { name: "إضافة مكون" }).click();
  await lines.nth(2).getByLabel("المادة الخام").selectOption({ label: "كوب ورق (قطعة)" });
  await lines.nth(2).getByRole("button", { name: "حذف" }).click();
  assert.equal(await lines.count(), 2);
  await main.getByRole("button", { name: "حفظ إصدار جديد للوصفة" }).click();
  await notice(page, 'تم حفظ الوصفة إصدار #1 لمنتج "لاتيه" بنجاح');
  await main.getByText("وصفة نشطة (إصدار #1)", { exact: true }).waitFor();

  // The figures are the backend's.
  const cost = await backend.invoke("calculate_product_cost", { sessionToken: token, productId: product.id, selectedModifierOptionIds: [] });
  assert.deepEqual([cost.baseRecipeCostCents, cost.grossProfitCents, cost.marginPercentageBp], [2095, 1905, 4762]);
  const figure = (label) => main.locator(".stat-card", { hasText: label }).locator("strong");
  await figure("تكلفة المكونات").getByText("20.95 ج.م", { exact: true }).waitFor();
  assert.equal(await figure("مجمل الربح التقديري").textContent(), "19.05 ج.م");
  assert.equal(await figure("هامش الربح").textContent(), "47.6%");

  // A second version archives the first.
  await lines.nth(0).getByLabel("الكمية (g)").fill("20");
  await main.getByRole("button", { name: "حفظ إصدار جديد للوصفة" }).click();
  await notice(page, 'تم حفظ الوصفة إصدار #2 لمنتج "لاتيه" بنجاح');
  const history = main.locator(".recipe-history");
  await history.locator('li[data-version="2"]').getByText("النشط حالياً").waitFor();
  await history.locator('li[data-version="1"]').getByText("مؤرشف").waitFor();
  await history.locator('li[data-version="1"]').getByText("20.95 ج.م").waitFor();
  await figure("تكلفة المكونات").getByText("22.00 ج.م", { exact: true }).waitFor();
  assert.equal(await lines.nth(0).getByLabel("الكمية (g)").inputValue(), "20");

  // --- an option's recipe draws on top of the product's ---
  const groupId = await backend.invoke("create_modifier_group", {
    sessionToken: token,
    input: { name: "الحجم", isRequired: true, allowMultiple: false },
  });
  const largeId = await backend.invoke("create_modifier_option", {
    sessionToken: token,
    input: { groupId, name: "كبير", priceDeltaCents: 1000 },
  });
  await backend.invoke("link_product_modifier", { sessionToken: token, input: { productId: product.id, groupId } });
  const milk = stored.find((m) => m.name === "لبن كامل الدسم");
  await backend.invoke("set_modifier_option_recipe", {
    sessionToken: token,
    input: { modifierOptionId: largeId, rawMaterialId: milk.id, quantityMilli: 100_000 },
  });
  const withLarge = await backend.invoke("calculate_product_cost", { sessionToken: token, productId: product.id, selectedModifierOptionIds: [largeId] });
  assert.deepEqual([withLarge.baseRecipeCostCents, withLarge.modifierCostsCents, withLarge.totalCostCents], [2200, 400, 2600]);

  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("recipes.png"), fullPage: true });
  assert.deepEqual(page.problems, []);
});
