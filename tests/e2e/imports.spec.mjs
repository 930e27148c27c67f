// The owner loads a menu, recipes and a supplier's invoices from files: the menu checked in the
// page, the recipes and purchases shown as a dry run's preview before anything is stored.
import assert from "node:assert/strict";
import { text } from "node:stream/consumers";
import { test } from "node:test";
import { asOwner, firstRun, openPage, openTab, notice, OWNER, refusal, screenshotPath, setup, signIn } from "./harness.mjs";

const file = (name, value) => ({
  name,
  mimeType: "application/json",
  buffer: Buffer.isBuffer(value) ? value : Buffer.from(typeof value === "string" ? value : JSON.stringify(value)),
});

// A menu saved in Windows-1256, as an old editor saves it: "شاي" is three bytes of that code
// page, none of them UTF-8.
const tea1256 = Buffer.from([0xd4, 0xc7, 0xed]);
const windows1256Menu = Buffer.concat([
  Buffer.from('{"format":"talvik-menu/v1","categories":[{"name":"'),
  tea1256,
  Buffer.from('","products":[{"name":"'),
  tea1256,
  Buffer.from('","priceCents":1500}]}]}'),
]);

// The bodies the page sent to one command, as parsed JSON.
function sentTo(page, command) {
  const bodies = [];
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === `/invoke/${command}`) bodies.push(JSON.parse(request.postData() ?? "{}"));
  });
  return bodies;
}

async function ownerPage(t) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const owner = await asOwner(backend);
  return { backend, page, ...owner };
}

test("a menu file is checked in the page, then imported with and without archiving", async (t) => {
  const { page, call, product } = await ownerPage(t);
  const old = await call("create_category", { input: { name: "قديم" } });
  await product(old.id, "كيك", 3000);
  const sent = sentTo(page, "catalog_import_menu");
  await openTab(page, "CATALOG");
  const chooser = page.locator('input[name="menuFile"]');
  const dialog = page.getByRole("dialog", { name: "استيراد منيو" });

  for (const [name, text, message] of [
    ["broken.json", "not json {", "تعذّر قراءة الملف. تأكد أنه ملف JSON صحيح."],
    ["recipes.json", { format: "talvik-recipes/v1", categories: [] }, "الملف ليس ملف منيو TALVIK (talvik-menu/v1)."],
    ["bare.json", { format: "talvik-menu/v1" }, "الملف ليس ملف منيو TALVIK (talvik-menu/v1)."],
    ["windows-1256.json", windows1256Menu, "الملف مش محفوظ بترميز UTF-8. احفظه UTF-8 وجرّب تاني."],
  ]) {
    await chooser.setInputFiles(file(name, text));
    await refusal(page, message);
    assert.equal(await dialog.count(), 0, name);
  }
  assert.equal(sent.length, 0, "a refused file never reaches the backend");
  await page.locator('tr[data-product="كيك"]').waitFor();
  assert.equal(await page.locator('tr[data-product="كيك"] .struck').count(), 0, "the menu is as it was");

  // A category whose products are not a list counts none.
  await chooser.setInputFiles(file("odd.json", { format: "talvik-menu/v1", categories: [{ name: "x", products: {} }] }));
  await dialog.getByText("odd.json: 1 قسم و 0 صنف.", { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "إلغاء" }).click();
  await dialog.waitFor({ state: "detached" });

  const menu = {
    format: "talvik-menu/v1",
    categories: [{ name: "مشروبات", products: [{ name: "شاي", priceCents: 1500 }, { name: "قهوة", priceCents: 2500 }] }],
  };
  await chooser.setInputFiles(file("menu.json", menu));
  await dialog.getByText("menu.json: 1 قسم و 2 صنف.", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("import-menu.png") });
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(page, "تم استيراد المنيو: 2 صنف جديد، 0 صنف محدَّث، 1 صنف قديم اتأرشف.");
  await dialog.waitFor({ state: "detached" });
  await page.locator('tr[data-product="قهوة"]').waitFor();
  await page.locator('tr[data-product="كيك"] .struck').waitFor();

  // The same file again: the chooser was reset, so it is a new choice; this time nothing is
  // archived and the two products are updated.
  await chooser.setInputFiles(file("menu.json", menu));
  await dialog.getByText("menu.json: 1 قسم و 2 صنف.", { exact: true }).waitFor();
  const archive = dialog.getByLabel("أرشفة الأصناف والأقسام اللي مش موجودة في الملف");
  assert.equal(await archive.isChecked(), true, "the option starts on for every file");
  await archive.uncheck();
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(page, "تم استيراد المنيو: 0 صنف جديد، 2 صنف محدَّث.");
  assert.deepEqual(
    sent.map((b) => [b.replaceExisting, b.json === JSON.stringify(menu)]),
    [
      [true, true],
      [false, true],
    ],
  );
});

const RECIPES = {
  format: "talvik-recipes/v1",
  rawMaterials: [
    { name: "بن", unit: "G", pricePerUnitEgp: 400 },
    { name: "لبن", unit: "ML", pricePerUnitEgp: 40 },
    { name: "سكر", unit: "G" },
  ],
  recipes: [
    // 18 g at 0.40 and 200 ml at 0.04: 15.20 on 45.00.
    { product: "لاتيه", items: [{ rawMaterial: "بن", quantity: 18 }, { rawMaterial: "لبن", quantity: 200 }] },
    // 30 g of coffee on a 15.00 tea: 12.00, and the sugar has no price.
    { product: "شاي", items: [{ rawMaterial: "سكر", quantity: 10 }, { rawMaterial: "بن", quantity: 30 }] },
    // 50 g of coffee on a 5.00 water: dearer than its price.
    { product: "مياه", items: [{ rawMaterial: "بن", quantity: 50 }] },
    { product: "كابتشينو", items: [{ rawMaterial: "بن", quantity: 18 }] },
  ],
  optionRecipes: [{ option: "كبير", items: [] }],
};

test("the recipes preview shows what would happen, stores nothing on cancel, and imports the same text", async (t) => {
  const { page, call, product } = await ownerPage(t);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  await product(drinks.id, "لاتيه", 4500);
  await product(drinks.id, "شاي", 1500);
  await product(drinks.id, "مياه", 500);
  const sent = sentTo(page, "recipes_import");
  // The database keeps no product at a price of 0; the dry run's answer is amended on its way to
  // show how the page treats one.
  let amend = true;
  await page.route("**/invoke/recipes_import", async (route) => {
    const response = await route.fetch();
    const envelope = await response.json();
    if (amend && envelope.success) envelope.data.costs.push({ product: "هدية", priceCents: 0, costCents: 300, marginPercent: 0, unpriced: [] });
    await route.fulfill({ response, body: JSON.stringify(envelope) });
  });
  // The counter's list, which the recipes screen reuses, is read at sign-in.
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  await openTab(page, "RECIPES");
  const button = page.getByRole("button", { name: "استيراد الوصفات (JSON)" });
  assert.equal(await button.getAttribute("title"), "استيراد كل الوصفات من ملف JSON");
  const chooser = page.locator('input[name="recipesFile"]');
  const dialog = page.getByRole("dialog", { name: "استيراد الوصفات — معاينة" });

  // A refused file opens nothing.
  const empty = page.allowFailure("recipes_import", "الملف فاضي.");
  await chooser.setInputFiles(file("empty.json", { format: "talvik-recipes/v1" }));
  await refusal(page, "الملف فاضي.");
  await empty.end();
  assert.equal(await dialog.count(), 0);

  await chooser.setInputFiles(file("recipes.json", RECIPES));
  await dialog.getByText("recipes.json: لسه متحفظش حاجة. ده اللي هيحصل لو ضغطت «استيراد»:", { exact: true }).waitFor();
  await dialog.getByText("وصفات أصناف: 3 · وصفات أحجام/إضافات: 0", { exact: true }).waitFor();
  await dialog.getByText("خامات جديدة: 3 · أسعار خامات هتتسجل: 2", { exact: true }).waitFor();
  await dialog.getByText("أصناف مش موجودة في البرنامج (مش هتتعمل): كابتشينو", { exact: true }).waitFor();
  await dialog.getByText("أحجام/إضافات مش موجودة: كبير", { exact: true }).waitFor();
  const cells = (name) => dialog.locator(`tr[data-product="${name}"] td`).allInnerTexts();
  assert.deepEqual(await cells("لاتيه"), ["لاتيه", "45.00", "15.20", "66.2%"]);
  assert.deepEqual(await cells("شاي"), ["شاي\nمن غير سعر: سكر", "15.00", "12.00", "20%"]);
  assert.deepEqual(await cells("هدية"), ["هدية", "0.00", "3.00", "—"]);
  await dialog.getByText("«مياه»: التكلفة 20.00 أكبر من السعر 5.00. راجع الكميات والأسعار.", { exact: true }).waitFor();
  await dialog.getByText("هامش أقل من 50%: شاي، مياه. راجع الكميات أو الأسعار.", { exact: true }).waitFor();
  assert.equal(await dialog.locator('tr[data-product="شاي"] td').last().getAttribute("class"), "mono text-warn");
  assert.equal(await dialog.locator('tr[data-product="لاتيه"] td').last().getAttribute("class"), "mono text-ok");
  await page.screenshot({ path: screenshotPath("import-recipes.png") });

  await dialog.getByRole("button", { name: "إلغاء" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(await call("list_raw_materials", { filter: {} }), [], "the preview stored nothing");

  amend = false;
  await chooser.setInputFiles(file("recipes.json", RECIPES));
  await dialog.getByText("وصفات أصناف: 3 · وصفات أحجام/إضافات: 0", { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(page, "تم: 3 وصفة، 0 وصفة إضافة/حجم، 3 خامة جديدة، 2 سعر خامة.");
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(
    sent.map((b) => [b.dryRun, b.json]),
    [
      [true, JSON.stringify({ format: "talvik-recipes/v1" })],
      [true, JSON.stringify(RECIPES)],
      [true, JSON.stringify(RECIPES)],
      [false, JSON.stringify(RECIPES)],
    ],
  );
  const materials = await call("list_raw_materials", { filter: {} });
  assert.deepEqual(materials.map((m) => m.name).sort(), ["بن", "سكر", "لبن"]);
  // The selected product (the first of the list) is read again with its new recipe.
  await page.locator(".recipes-main").getByText("وصفة نشطة (إصدار #1)").waitFor();
});

const INVOICES = {
  format: "talvik-purchases/v1",
  suppliers: [{ name: "مخبز النور", phone: "01011112222" }],
  rawMaterials: [
    { name: "كرواسون سادة", category: "FINISHED_GOODS", unit: "PCS" },
    { name: "دقيق", category: "CONSUMABLES", unit: "G" },
  ],
  invoices: [
    {
      supplier: "مخبز النور",
      ref: "N-100",
      date: "2026-11-04",
      discountPercent: 10,
      // Not the invoice's total: the preview warns.
      statedTotalEgp: 999,
      items: [
        { rawMaterial: "كرواسون سادة", quantity: 20, unitPriceEgp: 50 },
        { rawMaterial: "دقيق", quantity: 1000, unitPriceEgp: 0.03 },
      ],
    },
  ],
};

test("purchases from each hosting screen: preview, the template, a refusal, the import", async (t) => {
  const { page, call } = await ownerPage(t);
  const sent = sentTo(page, "purchases_import");
  const dialog = page.getByRole("dialog", { name: "استيراد مشتريات — معاينة" });
  const open = async (tab, name, content) => {
    await openTab(page, tab);
    const button = page.getByRole("button", { name: "استيراد JSON" });
    assert.equal(await button.getAttribute("title"), "استيراد موردين وخامات وفواتير من ملف JSON");
    await page.locator('input[name="purchasesFile"]').setInputFiles(file(name, content));
    await dialog.getByText(`${name}: لسه متحفظش حاجة. ده اللي هيحصل لو ضغطت «استيراد»:`, { exact: true }).waitFor();
  };
  const row = (ref) => dialog.locator(`tr[data-invoice="${ref}"]`);

  // From the raw materials screen: the first import.
  await open("RAW_MATERIALS", "noor.json", INVOICES);
  await dialog.getByText("موردين: 1 جديد", { exact: true }).waitFor();
  await dialog.getByText("خامات: 2 جديدة", { exact: true }).waitFor();
  await dialog.getByText("فواتير: 1 جديدة (مسودة)", { exact: true }).waitFor();
  assert.deepEqual(await row("N-100").locator("td").allInnerTexts(), [
    "مخبز النور",
    "N-100",
    "2026-11-04",
    "2",
    "1,030.00",
    "-103.00",
    "927.00",
  ]);
  assert.ok((await dialog.locator(".import-warning").count()) > 0, "the stated total that does not match is warned");
  await page.screenshot({ path: screenshotPath("import-purchases.png") });
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(
    page,
    "تم الاستيراد: 1 مورد جديد، 2 خامة جديدة، 1 فاتورة (مسودة). راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد.",
  );
  await dialog.waitFor({ state: "detached" });
  await page.locator('tr[data-material="كرواسون سادة"], tr:has-text("كرواسون سادة")').first().waitFor();
  const [draft] = await call("list_purchase_invoices", { filter: {} });
  assert.equal(draft.status, "DRAFT");

  // From the suppliers screen: the same file again; its invoice was imported before.
  await open("SUPPLIERS", "noor.json", INVOICES);
  await dialog.getByText("فواتير: 0 جديدة (مسودة) · 1 متسجلة قبل كده (مش هتتكرر)", { exact: true }).waitFor();
  assert.equal(await row("N-100").getAttribute("class"), "is-dimmed");
  await row("N-100").getByText("متسجلة قبل كده", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("import-purchases-skipped.png") });

  // The blank template: the file the format describes, written with two spaces, and accepted.
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    dialog.getByRole("button", { name: "نموذج فاضي" }).click(),
  ]);
  assert.equal(download.suggestedFilename(), "talvik-purchases-template.json");
  // Read through the browser's connection: the shared browser may keep its files elsewhere.
  const template = await text(await download.createReadStream());
  assert.equal(template, JSON.stringify(TEMPLATE, null, 2));
  const tried = await call("purchases_import", { json: template, dryRun: true });
  assert.equal(tried.dryRun, true);
  assert.equal(tried.invoicesCreated, 1);

  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(
    page,
    "تم الاستيراد: 0 مورد جديد، 0 خامة جديدة، 0 فاتورة (مسودة)، 1 فاتورة كانت متسجلة قبل كده واتسابت زي ما هي. راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد.",
  );
  assert.equal((await call("list_purchase_invoices", { filter: {} })).length, 1, "the skipped invoice stays as it was");

  // From the purchases screen: a second invoice; a material switched off between the preview
  // and the import is refused in the banner and the preview stays.
  const second = { ...INVOICES, invoices: [{ ...INVOICES.invoices[0], ref: "N-101", statedTotalEgp: null }] };
  await open("PURCHASES", "noor-2.json", second);
  const flour = (await call("list_raw_materials", { filter: {} })).find((m) => m.name === "دقيق");
  await call("toggle_raw_material_active", { id: flour.id });
  const stopped = page.allowFailure("purchases_import", "الخامة «دقيق» موقوفة — فعّلها الأول (الفاتورة «N-101»).");
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await refusal(page, "الخامة «دقيق» موقوفة — فعّلها الأول (الفاتورة «N-101»).");
  await stopped.end();
  await row("N-101").waitFor();
  await call("toggle_raw_material_active", { id: flour.id });
  await dialog.getByRole("button", { name: "استيراد" }).click();
  await notice(
    page,
    "تم الاستيراد: 0 مورد جديد، 0 خامة جديدة، 1 فاتورة (مسودة). راجع الفواتير ثم اضغط «استلام» عشان تدخل المخزن وتتسجل على المورد.",
  );
  await page.locator("main.main-area").getByText("N-101").first().waitFor();
  assert.ok(sent.every((b) => b.json !== undefined && typeof b.dryRun === "boolean"));
  assert.deepEqual(
    sent.map((b) => b.dryRun),
    [true, false, true, false, true, false, false],
  );
});

const TEMPLATE = {
  format: "talvik-purchases/v1",
  suppliers: [{ name: "اسم المورد", phone: "01000000000", notes: "اختياري" }],
  rawMaterials: [
    { name: "كرواسون سادة", category: "FINISHED_GOODS", unit: "PCS", minimumStock: 20 },
    { name: "فليفر كراميل مونين", category: "SYRUPS", unit: "ML", packSize: 700 },
  ],
  invoices: [
    {
      supplier: "اسم المورد",
      ref: "رقم الفاتورة عند المورد",
      date: "2026-11-04",
      discountPercent: 5,
      statedTotalEgp: 2078.6,
      notes: "اختياري",
      items: [
        { rawMaterial: "كرواسون سادة", quantity: 20, unitPriceEgp: 50 },
        { rawMaterial: "فليفر كراميل مونين", quantity: 3, unitPriceEgp: 440, discountPercent: 10 },
      ],
    },
  ],
};
