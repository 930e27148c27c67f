// Sizes and add-ons of a product, kept from its form; and the raw materials an option draws.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, notice, openPage, openTab, ownerToken, refusal, screenshotPath, setup } from "./harness.mjs";

// The owner's first run in the page, a category and one product made through the backend.
async function productOnScreen(t, name) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const token = await ownerToken(backend);
  const category = await backend.invoke("create_category", { sessionToken: token, input: { name: "مشروبات ساخنة" } });
  const product = await backend.invoke("create_product", {
    sessionToken: token,
    input: { categoryId: category.id, name, costPriceCents: 1000, sellingPriceCents: 4000, stock: 0 },
  });
  await openTab(page, "CATALOG");
  await page.locator(`tr[data-product="${name}"]`).getByRole("button", { name: "تعديل" }).click();
  const panel = page.getByRole("dialog", { name: "تعديل صنف" });
  const editor = panel.locator("fieldset.modifiers-editor");
  await editor.getByText("مفيش أحجام أو إضافات. الصنف بيتباع بسعره الأساسي.").waitFor();
  return { backend, page, token, product, panel, editor };
}

// A reload after a change drops what is being typed, so each step starts once the last is done.
const idle = (page) => page.locator('fieldset.modifiers-editor[data-busy="false"]').waitFor();

async function addGroup(page, editor, name, notice_) {
  await idle(page);
  await editor.getByRole("button", { name: "أحجام أو إضافات" }).click();
  if (name !== null) await editor.getByPlaceholder("اسم المجموعة").fill(name);
  await editor.getByRole("button", { name: "إضافة المجموعة" }).click();
  await notice(page, notice_);
}

async function addOption(page, group, name, price, { enter = false } = {}) {
  await idle(page);
  const row = group.locator(".option-new");
  await row.getByPlaceholder("اختيار جديد").fill(name);
  await row.getByPlaceholder("0").fill(price);
  if (enter) await row.getByPlaceholder("0").press("Enter");
  else await row.getByRole("button", { name: "إضافة" }).click();
}

test("sizes and add-ons are added, edited and removed from the product form", async (t) => {
  const { backend, page, token, product, panel, editor } = await productOnScreen(t, "لاتيه");

  // Leaving the name empty takes the kind's own name.
  await editor.getByRole("button", { name: "أحجام أو إضافات" }).click();
  assert.equal(await editor.getByRole("radio", { name: "أحجام (اختيار واحد إجباري)" }).isChecked(), true);
  await editor.getByRole("button", { name: "إضافة المجموعة" }).click();
  await notice(page, "تمت إضافة «الحجم». ضيف الاختيارات بتاعتها.");
  const size = editor.locator('section[data-group="الحجم"]');
  await size.getByText("إجباري · اختيار واحد").waitFor();

  await addOption(page, size, " سنجل ", "", { enter: true });
  await notice(page, "تمت إضافة «سنجل».");
  await addOption(page, size, "دبل", "2,5");
  await notice(page, "تمت إضافة «دبل».");
  // The row is cleared after an add.
  assert.equal(await size.locator(".option-new").getByPlaceholder("اختيار جديد").inputValue(), "");
  await addOption(page, size, "  ", "5");
  await refusal(page, "اكتب اسم الاختيار.");

  // With a required single choice in place, add-ons are offered next.
  await editor.getByRole("button", { name: "أحجام أو إضافات" }).click();
  assert.equal(await editor.getByRole("radio", { name: "إضافات (أكتر من اختيار)" }).isChecked(), true);
  await editor.getByRole("button", { name: "إلغاء" }).click();
  await addGroup(page, editor, "  إضافات القهوة ", "تمت إضافة «إضافات القهوة». ضيف الاختيارات بتاعتها.");
  const addons = editor.locator('section[data-group="إضافات القهوة"]');
  await addons.getByText("اختياري · أكتر من اختيار").waitFor();
  await addOption(page, addons, "كراميل", "-1");
  await refusal(page, "السعر الإضافي لازم يكون صفر أو أكتر.");
  await addOption(page, addons, "كراميل", "1000000.01");
  await refusal(page, "السعر الإضافي أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة.");
  await addOption(page, addons, "كراميل", "7.5");
  await notice(page, "تمت إضافة «كراميل».");
  await addOption(page, addons, "شوت زيادة", "10", { enter: true });
  await notice(page, "تمت إضافة «شوت زيادة».");

  // An option shows its delta in the shortest form; typing gives it a save button instead of
  // the delete button, and Enter in the price saves.
  const double = size.locator('.option-row[data-option="دبل"]');
  assert.equal(await double.getByLabel("السعر الإضافي").inputValue(), "2.5");
  assert.equal(await double.getByRole("button", { name: "حفظ" }).count(), 0);
  await idle(page);
  await double.getByLabel("السعر الإضافي").fill("3");
  assert.equal(await double.getByRole("button", { name: "مسح" }).count(), 0);
  await double.getByLabel("السعر الإضافي").press("Enter");
  await notice(page, "تم الحفظ.");
  await double.getByRole("button", { name: "مسح" }).waitFor();

  const shot = addons.locator('.option-row[data-option="شوت زيادة"]');
  await idle(page);
  await shot.getByLabel("اسم الاختيار").fill("دبل شوت");
  // The last notice read the same; the banner sits under the side panel.
  await page.getByRole("button", { name: "إغلاق الرسالة" }).dispatchEvent("click");
  await shot.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم الحفظ.");

  // The side panel covers the window, not the whole page.
  await page.screenshot({ path: screenshotPath("modifiers.png") });

  const caramel = addons.locator('.option-row[data-option="كراميل"]');
  await caramel.getByRole("button", { name: "مسح" }).click();
  await notice(page, "اتمسح «كراميل».");

  let groups = await backend.invoke("get_product_modifiers", { sessionToken: token, productId: product.id });
  assert.deepEqual(
    groups.map((g) => [g.name, g.isRequired, g.allowMultiple, g.options.map((o) => [o.name, o.priceDeltaCents])]),
    [
      ["الحجم", true, false, [["سنجل", 0], ["دبل", 300]]],
      ["إضافات القهوة", false, true, [["دبل شوت", 1000]]],
    ],
  );

  // Taking a group off the product leaves the product with the other one.
  await addons.getByRole("button", { name: "شيل المجموعة من الصنف" }).click();
  await notice(page, "اتشالت «إضافات القهوة» من الصنف.");
  await addons.waitFor({ state: "detached" });
  groups = await backend.invoke("get_product_modifiers", { sessionToken: token, productId: product.id });
  assert.deepEqual(groups.map((g) => g.name), ["الحجم"]);

  // The product form itself still saves and closes.
  await panel.locator(".side-panel-actions").getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ «لاتيه».");
  assert.deepEqual(page.problems, []);
});

test("an option's recipe draws raw materials on top of the product's own", async (t) => {
  const { backend, page, token, product, editor } = await productOnScreen(t, "لاتيه");
  const material = (sku, name, category, baseUnit, costPerBaseUnitMilliCents) =>
    backend.invoke("create_raw_material", {
      sessionToken: token,
      input: { sku, name, category, baseUnit, initialStockMilli: 5_000_000, costPerBaseUnitMilliCents },
    });
  // 600 pounds a kilo and 40 pounds a litre.
  await material("RM-1", "بن إسبريسو", "COFFEE_BEANS", "G", 60_000);
  await material("RM-2", "لبن كامل الدسم", "DAIRY", "ML", 4_000);

  await addGroup(page, editor, null, "تمت إضافة «الحجم». ضيف الاختيارات بتاعتها.");
  const size = editor.locator('section[data-group="الحجم"]');
  await addOption(page, size, "دبل", "10");
  await notice(page, "تمت إضافة «دبل».");

  const double = size.locator('.option-row[data-option="دبل"]');
  await double.getByRole("button", { name: "وصفة الاختيار: الخامات اللي بيسحبها من المخزن" }).click();
  const recipe = size.locator('.option-recipe[data-recipe-for="دبل"]');
  await recipe
    .getByText(
      "وصفة «دبل»: اللي بيتسحب من المخزن زيادة لما الاختيار ده يتباع (فوق وصفة الصنف نفسه). بتسري على كل الأصناف اللي فيها الاختيار ده.",
    )
    .waitFor();
  await recipe.getByText("مفيش خامات لسه.").waitFor();

  // The picker finds the beans with the hamza left out, by category chip and keyboard.
  await recipe.getByRole("button", { name: "اختار الخامة…" }).click();
  await recipe.getByRole("button", { name: "حبوب قهوة (1)" }).waitFor();
  await recipe.getByPlaceholder("اكتب اسم الخامة…").fill("اسبريسو");
  const rows = recipe.getByRole("option");
  assert.equal(await rows.count(), 1);
  await rows.first().getByText("حبوب قهوة · موجود 5 كيلو · 600 ج/كيلو").waitFor();
  await recipe.getByPlaceholder("اكتب اسم الخامة…").press("Enter");
  await recipe.getByRole("button", { name: "بن إسبريسو · كيلو" }).waitFor();

  const quantity = recipe.getByPlaceholder("الكمية");
  const add = recipe.getByRole("button", { name: "ضيف" });
  await quantity.fill("0");
  assert.equal(await add.isDisabled(), true);
  await quantity.fill("18");
  await add.click();
  await notice(page, "«دبل» بقت بتسحب 18 جرام بن إسبريسو.");
  await recipe.getByText("بن إسبريسو · 18 جرام · 10.80 ج").waitFor();

  await size.locator('.option-recipe[data-recipe-for="دبل"][data-busy="false"]').waitFor();
  await recipe.getByRole("button", { name: "اختار الخامة…" }).click();
  await recipe.getByPlaceholder("اكتب اسم الخامة…").fill("لبن");
  await recipe.getByRole("option").first().click();
  // The Arabic comma is a decimal mark too.
  await quantity.fill("120،5");
  await quantity.press("Enter");
  await notice(page, "«دبل» بقت بتسحب 120.5 مل لبن كامل الدسم.");
  await recipe.getByText("لبن كامل الدسم · 120.5 مل · 4.82 ج").waitFor();
  await recipe.getByText("تكلفة الاختيار: 15.62 ج").waitFor();

  const [group] = await backend.invoke("get_product_modifiers", { sessionToken: token, productId: product.id });
  const lines = await backend.invoke("get_modifier_option_recipes", {
    sessionToken: token,
    modifierOptionId: group.options[0].id,
  });
  assert.deepEqual(
    lines.map((l) => [l.rawMaterialName, l.quantityMilli, l.lineCostCents]).sort(),
    [
      ["بن إسبريسو", 18000, 1080],
      ["لبن كامل الدسم", 120500, 482],
    ].sort(),
  );

  await page.screenshot({ path: screenshotPath("option-recipe.png") });

  await recipe.locator('li[data-material="لبن كامل الدسم"]').getByRole("button", { name: "شيل الخامة" }).click();
  await notice(page, "اتشال لبن كامل الدسم من وصفة «دبل».");
  await recipe.locator('li[data-material="لبن كامل الدسم"]').waitFor({ state: "detached" });
});
