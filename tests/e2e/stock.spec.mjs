// The finished-goods stock: the list with its low-stock filter, an adjustment filed as waste, a
// stocktake counted and finalised, the ledger by type; and the owner's correction of a
// raw-material loss that was a mistyped number.
import assert from "node:assert/strict";
import { test } from "node:test";
import { asOwner, closeBanners, firstRun, notice, openPage, openTab, OWNER, refusal, screenshotPath, setup, signIn, signOut } from "./harness.mjs";

const rowNames = (page, attribute) =>
  page.locator(`tr[data-${attribute}]`).evaluateAll((rows, a) => rows.map((r) => r.getAttribute(`data-${a}`)), attribute);

test("stock list, adjustment, stocktake, movements and a loss corrected", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const category = await call("create_category", { input: { name: "مخبوزات ومشروبات" } });
  const tracked = (name, sellingPriceCents, stock) =>
    call("create_product", {
      input: { categoryId: category.id, name, costPriceCents: 1000, sellingPriceCents, stock, trackInventory: true },
    });
  const water = await tracked("مياه معدنية", 1500, 24);
  await tracked("كرواسون", 3500, 3);
  await tracked("كيك شوكولاتة", 6000, 0);
  // The category choice lists the menu's categories read when a session starts.
  await signOut(page);
  await signIn(page, OWNER.username, OWNER.pin);

  // --- the stock list ---
  await openTab(page, "INVENTORY");
  await page.getByRole("heading", { name: "حالة المخزون والأرصدة الدفترية" }).waitFor();
  const row = (name) => page.locator(`tr[data-product="${name}"]`);
  await row("كيك شوكولاتة").getByText("نفذ المخزون", { exact: true }).waitFor();
  await row("كرواسون").getByText("رصيد منخفض", { exact: true }).waitFor();
  await row("مياه معدنية").getByText("متوفر", { exact: true }).waitFor();
  await row("مياه معدنية").getByText("15.00 ج.م", { exact: true }).waitFor();
  await page.getByLabel("عرض النواقص فقط (أقل من حد الأمان)").check();
  await row("مياه معدنية").waitFor({ state: "detached" });
  assert.deepEqual((await rowNames(page, "product")).sort(), ["كرواسون", "كيك شوكولاتة"].sort());
  await page.getByLabel("عرض النواقص فقط (أقل من حد الأمان)").uncheck();
  await row("مياه معدنية").waitFor();
  await page.getByLabel("التصنيف").selectOption({ label: "مخبوزات ومشروبات" });
  assert.equal((await rowNames(page, "product")).length, 3);

  // --- an adjustment: both fields are checked, the reason chip fills the text ---
  await row("مياه معدنية").getByRole("button", { name: "تسوية الرصيد" }).click();
  const adjust = page.getByRole("dialog", { name: "تسوية رصيد مخزون صنف" });
  await adjust.getByText("الرصيد الدفتري الحالي: 24 وحدة", { exact: true }).waitFor();
  await adjust.getByRole("button", { name: "حفظ وترحيل التسوية" }).click();
  await refusal(page, "يجب إدخال قيمة تعديل صحيحة (موجبة للإضافة أو سالبة للخصم)");
  await adjust.getByLabel("مقدار التعديل (+ للزيادة، - للخصم والعجز)").fill("-2");
  await adjust.getByRole("button", { name: "حفظ وترحيل التسوية" }).click();
  await refusal(page, "سبب التعديل إلزامي للرقابة والتدقيق");
  await adjust.getByRole("button", { name: "هالك / تالف" }).click();
  assert.equal(await adjust.getByLabel("سبب التسوية الدفترية (إلزامي للرقابة)").inputValue(), "هالك / تالف");
  await adjust.getByRole("button", { name: "حفظ وترحيل التسوية" }).click();
  await notice(page, 'تم تعديل رصيد الصنف "مياه معدنية" بنجاح (-2). الرصيد الجديد: 22');
  await adjust.waitFor({ state: "detached" });
  await row("مياه معدنية").getByText("22", { exact: true }).waitFor();
  // Below zero the backend refuses and the dialog keeps what was typed.
  await row("كرواسون").getByRole("button", { name: "تسوية الرصيد" }).click();
  await adjust.getByLabel("مقدار التعديل (+ للزيادة، - للخصم والعجز)").fill("-5");
  await adjust.getByRole("button", { name: "تسوية جردية" }).click();
  const belowZero = page.allowFailure("adjust_stock", "Insufficient stock: available 3, requested 5");
  await adjust.getByRole("button", { name: "حفظ وترحيل التسوية" }).click();
  await refusal(page, "المخزون مش كفاية: متاح 3 والمطلوب 5");
  await belowZero.end();
  assert.equal(await adjust.getByLabel("مقدار التعديل (+ للزيادة، - للخصم والعجز)").inputValue(), "-5");
  await adjust.getByRole("button", { name: "إلغاء" }).click();
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("inventory.png"), fullPage: true });

  // --- a stocktake ---
  await openTab(page, "STOCKTAKE");
  await page.getByText("لا توجد جلسات جرد سابقة.", { exact: true }).waitFor();
  await page.getByRole("heading", { name: "حدد جلسة جرد للاستعراض أو العد" }).waitFor();
  await page.getByRole("button", { name: "+ جلسة جديدة" }).click();
  const start = page.getByRole("dialog", { name: "بدء جلسة جرد دوري جديدة" });
  await start.getByLabel("ملاحظات الجلسة (اختياري)").fill("  جرد آخر الشهر ");
  await start.getByRole("button", { name: "بدء الجلسة الآن" }).click();
  await notice(page, "تم إنشاء جلسة الجرد رقم #1 بنجاح مع لقطة الكميات الدفترية.");
  await page.getByRole("heading", { name: /جلسة الجرد رقم #1/ }).waitFor();
  await page.getByText(/• ملاحظات: جرد آخر الشهر$/).waitFor();
  const item = (name) => page.locator(`tr[data-product="${name}"]`);
  assert.equal(await page.getByLabel("الكمية الفعلية: مياه معدنية").inputValue(), "22");
  await page.getByLabel("الكمية الفعلية: مياه معدنية").fill("20");
  await item("مياه معدنية").getByRole("button", { name: "حفظ العد" }).click();
  await notice(page, 'تم تسجيل عد الصنف "مياه معدنية": فعلي 20 (فرق -2)');
  await item("مياه معدنية").getByText("-20.00 ج.م", { exact: true }).waitFor();
  await page.getByLabel("الكمية الفعلية: كرواسون").fill("-1");
  await item("كرواسون").getByRole("button", { name: "حفظ العد" }).click();
  await refusal(page, "الكمية الفعلية المحصورة يجب أن تكون رقماً موجباً أو صفراً");
  // A count typed but never saved takes no part.
  await page.getByLabel("الكمية الفعلية: كرواسون").fill("1");
  // The open session and its typed counts survive a tab switch.
  await openTab(page, "INVENTORY");
  await openTab(page, "STOCKTAKE");
  assert.equal(await page.getByLabel("الكمية الفعلية: كرواسون").inputValue(), "1");
  await page.getByRole("button", { name: "اعتماد وترحيل الجرد للمخزون" }).click();
  const finalize = page.getByRole("dialog", { name: "تأكيد اعتماد وترحيل الجرد الدوري" });
  await finalize.getByText("أنت على وشك اعتماد وترحيل جلسة الجرد رقم #1.", { exact: true }).waitFor();
  await finalize.getByRole("button", { name: "تأكيد الترحيل والاعتماد" }).click();
  await notice(page, "تم اعتماد وترحيل جلسة الجرد #1 بنجاح وتسجيل حركات التسوية في السجل الدفتري.");
  await page.locator(".stocktake-sessions").getByText("معتمدة ومرحلة", { exact: true }).waitFor();
  assert.equal(await page.getByRole("button", { name: "حفظ العد" }).count(), 0);
  await page.getByText(/• تم الاعتماد: /).waitFor();
  const stock = await call("get_inventory_status", { onlyLowStock: false });
  assert.deepEqual(
    stock.map((p) => [p.productName, p.stock]).sort(),
    [["مياه معدنية", 20], ["كرواسون", 3], ["كيك شوكولاتة", 0]].sort(),
  );
  await closeBanners(page);
  await page.screenshot({ path: screenshotPath("stocktake.png"), fullPage: true });

  // --- the movements ledger ---
  await openTab(page, "MOVEMENTS");
  await page.getByRole("heading", { name: "السجل الدفتري لحركات المخزون (Ledger Audit Trail)" }).waitFor();
  const movements = page.locator("tr[data-movement]");
  await page.getByLabel("نوع الحركة").selectOption({ label: "هالك / تالف (WASTE)" });
  await movements.first().getByText("WASTE_SPOILED", { exact: true }).waitFor();
  assert.equal(await movements.count(), 1);
  await movements.first().getByText("هالك / تالف", { exact: true }).waitFor();
  await page.getByLabel("نوع الحركة").selectOption({ label: "جرد دوري (STOCKTAKE)" });
  await movements.first().getByText("STOCKTAKE_ADJUSTMENT", { exact: true }).waitFor();
  assert.equal(await movements.count(), 1);
  await movements.first().getByText("-2", { exact: true }).waitFor();
  await page.getByLabel("نوع الحركة").selectOption({ label: "مبيعات (SALE)" });
  await page.getByText("لا توجد حركات مخزنية مسجلة حتى الآن.", { exact: true }).waitFor();
  await page.getByLabel("نوع الحركة").selectOption({ label: "جميع أنواع الحركات" });
  await movements.nth(1).waitFor();
  const ledger = await call("get_movement_history", { filter: {} });
  assert.equal(await movements.count(), ledger.length);
  assert.ok(ledger.every((m) => m.productId === water.id));
  await page.screenshot({ path: screenshotPath("movements.png"), fullPage: true });

  // --- a raw-material loss that was a mistyped number ---
  const beans = await call("create_raw_material", {
    input: {
      sku: "RM-1",
      name: "بن إسبريسو",
      category: "COFFEE_BEANS",
      baseUnit: "G",
      initialStockMilli: 5_000_000,
      minimumThresholdMilli: 0,
      costPerBaseUnitMilliCents: 60_000,
    },
  });
  await call("adjust_raw_material_stock", {
    input: { rawMaterialId: beans.id, quantityDeltaMilli: -500_000, reason: "هالك" },
  });
  await openTab(page, "RAW_MATERIALS");
  await page.getByRole("button", { name: "تصحيح تسويات غلط" }).click();
  const losses = page.getByRole("dialog", { name: "تصحيح تسويات غلط" });
  const loss = losses.locator("tr[data-loss]");
  await loss.first().getByText("-500 جم", { exact: true }).waitFor();
  await loss.first().getByText("300.00 ج.م", { exact: true }).waitFor();
  await loss.first().getByRole("cell", { name: "هالك", exact: true }).waitFor();
  await losses.getByText("اختار الحركات الغلط", { exact: true }).waitFor();
  assert.ok(await losses.getByRole("button", { name: "اعتبرها تصحيح خطأ إدخال" }).isDisabled());
  await loss.first().click();
  await losses.getByText("1 حركة · 300.00 ج.م", { exact: true }).waitFor();
  await page.screenshot({ path: screenshotPath("stock-losses.png"), fullPage: true });
  let asked = "";
  page.once("dialog", (d) => {
    asked = d.message();
    d.accept();
  });
  await losses.getByRole("button", { name: "اعتبرها تصحيح خطأ إدخال" }).click();
  await notice(page, "اتصلّحت 1 حركة: اتشال 300.00 ج.م من العجز/الهالك. صفحة المالك هتتحدث خلال دقايق.");
  assert.equal(asked, "تعتبر 1 حركة «تصحيح خطأ إدخال»؟ هتتشال من العجز والهالك (300.00 ج.م) والكميات مش هتتغير.");
  await losses.waitFor({ state: "detached" });
  assert.deepEqual(await call("stock_losses_recent", { days: 60 }), []);
  const [after] = await call("list_raw_materials", { filter: {} });
  assert.equal(after.currentStockMilli, 4_500_000);
});
