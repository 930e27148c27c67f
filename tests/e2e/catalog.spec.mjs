// The catalog: categories and products kept from the screen, read back from the backend, found
// by the counter's search; and the roles that never see the screen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { firstRun, navKeys, notice, openPage, openTab, ownerToken, refusal, screenshotPath, setup, signIn } from "./harness.mjs";

async function addCategory(page, name) {
  const side = page.locator(".catalog-side");
  await side.getByPlaceholder("قسم جديد").fill(name);
  await side.getByRole("button", { name: "إضافة", exact: true }).click();
  await notice(page, `تمت إضافة قسم «${name}».`);
}

test("the owner builds the menu from the catalog screen and the counter's search finds it", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await openTab(page, "CATALOG");

  await page.getByText("ابدأ بإضافة قسم (مثل «مشروبات ساخنة») من القائمة الجانبية.").waitFor();
  const addProduct = page.getByRole("button", { name: "إضافة صنف" });
  assert.equal(await addProduct.isDisabled(), true);
  assert.equal(await addProduct.getAttribute("title"), "أضف قسمًا أولًا");
  // A blank name adds nothing.
  await page.locator(".catalog-side").getByPlaceholder("قسم جديد").fill("   ");
  assert.equal(await page.locator(".catalog-side").getByRole("button", { name: "إضافة", exact: true }).isDisabled(), true);

  await addCategory(page, "مشروبات ساخنة");
  await addCategory(page, "حلويات");
  const sweets = page.locator('.category-entry[data-category="حلويات"]');
  await sweets.getByRole("button", { name: "مسح" }).click();
  await notice(page, "اتمسح قسم «حلويات».");
  await sweets.waitFor({ state: "detached" });

  await addProduct.click();
  const panel = page.getByRole("dialog", { name: "صنف جديد" });
  await panel.getByText("احفظ الصنف الأول، وبعدها تقدر تضيفله أحجام أو إضافات.").waitFor();
  assert.equal(await panel.getByLabel("القسم").inputValue(), String((await categories(backend))[0].id));
  assert.equal(await panel.getByLabel("المخزون", { exact: true }).isDisabled(), true);
  await panel.getByLabel("الاسم").fill("  قهوة تركي  ");
  // An empty price meets the form's own Arabic check, never the browser's bubble.
  await panel.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "السعر يجب أن يكون رقمًا أكبر من صفر.");
  assert.equal(await page.locator("form:not([novalidate])").count(), 0);
  await panel.getByLabel("سعر البيع (ج.م)").fill("0");
  await panel.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "السعر يجب أن يكون رقمًا أكبر من صفر.");
  await panel.getByLabel("سعر البيع (ج.م)").fill("12,5");
  await panel.getByLabel("رابط صورة (https، اختياري)").fill("http://cdn.example/turkish.png");
  await panel.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "رابط الصورة يجب أن يبدأ بـ https://");
  // The refused form keeps what was typed.
  assert.equal(await panel.getByLabel("الاسم").inputValue(), "  قهوة تركي  ");
  await panel.getByLabel("رابط صورة (https، اختياري)").fill("HTTPS://cdn.example/turkish.png");
  await panel.getByLabel("وصف للزبون (اختياري)").fill("بن محوّج على الفحم");
  await panel.getByLabel("تتبع المخزون لهذا الصنف").check();
  await panel.getByLabel("المخزون", { exact: true }).fill("7.9");
  await panel.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تمت إضافة «قهوة تركي».");
  await panel.waitFor({ state: "detached" });

  const row = page.locator('tr[data-product="قهوة تركي"]');
  await row.getByText("بن محوّج على الفحم").waitFor();
  assert.deepEqual(await row.locator("td").evaluateAll((cells) => cells.slice(1, 4).map((c) => c.textContent)), [
    "مشروبات ساخنة",
    "12.50",
    "7",
  ]);
  await page.getByText("1 صنف ظاهر في المنيو الإلكتروني", { exact: true }).waitFor();
  await page.getByRole("button", { name: "كل الأصناف (1)" }).waitFor();
  // A category with a product can no longer be deleted.
  const drinks = page.locator('.category-entry[data-category="مشروبات ساخنة"]');
  assert.equal(await drinks.getByRole("button", { name: "مسح" }).count(), 0);

  const token = await ownerToken(backend);
  let [stored] = await backend.invoke("list_products", { sessionToken: token, activeOnly: false });
  assert.equal(stored.name, "قهوة تركي");
  assert.equal(stored.sellingPriceCents, 1250);
  assert.equal(stored.costPriceCents, 0);
  assert.equal(stored.stock, 7);
  assert.equal(stored.trackInventory, true);
  assert.equal(stored.isAvailableOnline, true);
  assert.equal(stored.onlineImageUrl, "HTTPS://cdn.example/turkish.png");
  assert.equal(stored.barcode, null);

  // The edit form reads the product back; a price of exactly a million pounds is accepted.
  await row.getByRole("button", { name: "تعديل" }).click();
  const edit = page.getByRole("dialog", { name: "تعديل صنف" });
  assert.equal(await edit.getByLabel("سعر البيع (ج.م)").inputValue(), "12.50");
  assert.equal(await edit.getByLabel("التكلفة (ج.م)").inputValue(), "0.00");
  await edit.getByLabel("التكلفة (ج.م)").fill("1000000.01");
  await edit.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "التكلفة أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم.");
  await edit.getByLabel("التكلفة (ج.م)").fill("4.25");
  await edit.getByLabel("الباركود (اختياري)").fill(" 6221000123 ");
  await edit.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تم حفظ «قهوة تركي».");

  // The online switch of the row re-sends the product unchanged but for the flag.
  await row.getByRole("checkbox", { name: "أونلاين" }).click();
  await page.getByText("0 صنف ظاهر في المنيو الإلكتروني", { exact: true }).waitFor();
  [stored] = await backend.invoke("list_products", { sessionToken: token, activeOnly: false });
  assert.equal(stored.isAvailableOnline, false);
  assert.equal(stored.stock, 7);
  assert.equal(stored.costPriceCents, 425);
  assert.equal(stored.barcode, "6221000123");
  assert.equal(stored.onlineDescription, "بن محوّج على الفحم");

  // The counter searches with the letters people type: ه for ة, ي for ى.
  for (const query of ["قهوه", "قهوة تركى", "تركي"]) {
    const found = await backend.invoke("search_products", { sessionToken: token, query });
    assert.deepEqual(found.map((p) => p.name), ["قهوة تركي"], query);
  }

  await page.screenshot({ path: screenshotPath("catalog.png"), fullPage: true });

  // A menu file is checked in the page before anything is sent.
  const menuFile = page.locator('input[name="menuFile"]');
  const file = (name, text) => ({ name, mimeType: "application/json", buffer: Buffer.from(text) });
  await menuFile.setInputFiles(file("broken.json", "{format:"));
  await refusal(page, "تعذّر قراءة الملف. تأكد أنه ملف JSON صحيح.");
  await menuFile.setInputFiles(file("other.json", JSON.stringify({ format: "talvik-recipes/v1", categories: [] })));
  await refusal(page, "الملف ليس ملف منيو TALVIK (talvik-menu/v1).");
  const menu = { format: "talvik-menu/v1", categories: [{ name: "عصائر", products: [{}, {}] }, { name: "شاي" }] };
  await menuFile.setInputFiles(file("menu.json", JSON.stringify(menu)));
  const importDialog = page.getByRole("dialog", { name: "استيراد منيو" });
  await importDialog.getByText("menu.json: 2 قسم و 2 صنف.").waitFor();
  assert.equal(await importDialog.getByLabel("أرشفة الأصناف والأقسام اللي مش موجودة في الملف").isChecked(), true);
  await importDialog.getByRole("button", { name: "إلغاء" }).click();
  await importDialog.waitFor({ state: "detached" });

  // Deactivating strikes the name through and hides the product from the counter's search.
  await row.getByRole("checkbox", { name: "مفعّل" }).click();
  await row.locator(".struck").getByText("قهوة تركي").waitFor();
  assert.deepEqual(await backend.invoke("search_products", { sessionToken: token, query: "قهوه" }), []);

  // An inactive category is struck through too, and the backend keeps the flag.
  await drinks.getByLabel("مفعّل").click();
  await drinks.locator(".struck").getByText("مشروبات ساخنة").waitFor();
  const [category] = await categories(backend);
  assert.equal(category.isActive, false);
  assert.equal(category.isAvailableOnline, true);
  assert.deepEqual(page.problems, []);
});

async function categories(backend) {
  return backend.invoke("list_categories", { sessionToken: await ownerToken(backend), activeOnly: false });
}

test("a role without the catalog never sees it, and its commands refuse it", async (t) => {
  const { backend, browser } = await setup(t);
  const owner = await openPage(browser.context, backend.url);
  await firstRun(owner);
  const token = await ownerToken(backend);
  for (const [username, fullName, role, pin] of [
    ["sara", "سارة", "CASHIER", "1357"],
    ["mona", "منى", "MANAGER", "8642"],
  ])
    await backend.invoke("create_user", { sessionToken: token, input: { username, fullName, role, pin } });

  const cashier = await openPage(browser.context, backend.url);
  await signIn(cashier, "sara", "1357");
  await cashier.locator('nav .nav-item[data-tab="POS"]').waitFor();
  assert.equal((await navKeys(cashier)).includes("CATALOG"), false);
  const sara = await backend.invoke("login", { input: { username: "sara", pin: "1357" } });
  await assert.rejects(
    backend.invoke("create_category", { sessionToken: sara.sessionToken, input: { name: "مشروبات" } }),
    /الشاشة دي مش مفتوحة لدورك/,
  );

  // The manager has the screen until the owner withdraws it.
  const manager = await openPage(browser.context, backend.url);
  await signIn(manager, "mona", "8642");
  await openTab(manager, "CATALOG");
  await manager.getByText("ابدأ بإضافة قسم (مثل «مشروبات ساخنة») من القائمة الجانبية.").waitFor();

  await openTab(owner, "USERS");
  await owner.getByRole("switch", { name: "الأصناف والمنيو لـالمدير" }).click();
  await owner.getByText("اتقفلت «الأصناف والمنيو» لـالمدير.").waitFor();
  await manager.evaluate(() => window.dispatchEvent(new Event("focus")));
  await manager.locator('main.main-area[data-tab="POS"]').waitFor();
  assert.equal((await navKeys(manager)).includes("CATALOG"), false);
  const mona = await backend.invoke("login", { input: { username: "mona", pin: "8642" } });
  await assert.rejects(
    backend.invoke("create_category", { sessionToken: mona.sessionToken, input: { name: "مشروبات" } }),
    /الشاشة دي مش مفتوحة لدورك/,
  );
});

test("a price and a stock typed in Arabic-Indic digits read as the same numbers", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  await openTab(page, "CATALOG");
  await addCategory(page, "مشروبات ساخنة");
  await page.getByRole("button", { name: "إضافة صنف" }).click();
  const panel = page.getByRole("dialog", { name: "صنف جديد" });
  await panel.getByLabel("الاسم").fill("قهوة فرنساوي");
  await panel.getByLabel("سعر البيع (ج.م)").fill("٤٥");
  await panel.getByLabel("التكلفة (ج.م)").fill("۱۲٫۵");
  await panel.getByLabel("تتبع المخزون لهذا الصنف").check();
  await panel.getByLabel("المخزون", { exact: true }).fill("٢٠");
  await panel.getByRole("button", { name: "حفظ" }).click();
  await notice(page, "تمت إضافة «قهوة فرنساوي».");
  const [stored] = await backend.invoke("list_products", { sessionToken: await ownerToken(backend), activeOnly: false });
  assert.deepEqual([stored.sellingPriceCents, stored.costPriceCents, stored.stock], [4500, 1250, 20]);
  const row = page.locator('tr[data-product="قهوة فرنساوي"]');
  assert.deepEqual(await row.locator("td").evaluateAll((cells) => cells.slice(2, 4).map((c) => c.textContent)), ["45.00", "20"]);
  assert.deepEqual(page.problems, []);
});
