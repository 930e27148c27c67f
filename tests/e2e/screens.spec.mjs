// Journeys across the screens as an owner meets them at 1280×800: a refusal inside an open
// dialog is read where the person looks, every form speaks in the page's words instead of the
// browser's bubbles, the customer-order simulator makes one order per confirmation, an
// untouched draft invoice saved again stays as it was, an open dialog holds the keyboard, and
// the header with an open shift stands on one line.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  asOwner,
  browserBubbles,
  firstRun,
  openPage,
  openShift,
  openTab,
  OWNER,
  refusal,
  screenshotPath,
  setup,
  signIn,
  signOut,
  tillWithDrinks,
} from "./harness.mjs";

const file = (name, value) => ({ name, mimeType: "application/json", buffer: Buffer.from(JSON.stringify(value)) });

// The refusal shows in the red banner and, over the backdrop, in the dialog itself: the element
// at the centre of its text is the text, inside the window, not the dialog or the backdrop.
async function readInDialog(page, dialog, text, shot = null) {
  await refusal(page, text);
  const message = dialog.locator(".dialog-alert > span");
  await message.getByText(`تنبيه: ${text}`, { exact: true }).waitFor();
  const seen = await message.evaluate((span) => {
    const r = span.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { onTop: span.contains(hit), inView: r.top >= 0 && r.bottom <= window.innerHeight };
  });
  assert.deepEqual(seen, { onTop: true, inView: true }, `the refusal "${text}" is read in its dialog`);
  if (shot) await page.screenshot({ path: screenshotPath(shot) });
  await dialog.getByRole("button", { name: "إخفاء التنبيه" }).click();
  await page.locator(".banner-error").waitFor({ state: "detached" });
}

async function purchasingTill(t) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const owner = await asOwner(backend);
  const material = (sku, name, baseUnit, costPerBaseUnitMilliCents) =>
    owner.call("create_raw_material", {
      input: { sku, name, category: "PACKAGING", baseUnit, initialStockMilli: 0, minimumThresholdMilli: 0, costPerBaseUnitMilliCents },
    });
  const supplier = await owner.call("create_supplier", {
    input: { name: "مورد التغليف", contactPerson: null, phone: null, email: null, address: null, taxNumber: null, notes: null },
  });
  const cups = await material("RM-1", "أكواب ورق", "PCS", 12_500);
  const sugar = await material("RM-2", "سكر", "G", 2_000);
  const draft = (items) =>
    owner.call("create_purchase_invoice", {
      input: {
        supplierId: supplier.id,
        supplierInvoiceRef: "INV-5",
        invoiceDate: "2026-02-10",
        dueDate: null,
        taxCents: 1_400,
        notes: null,
        items: items.map(([m, quantityMilli, unitCostMilliCents]) => ({
          rawMaterialId: m.id,
          quantityMilli,
          unitCostMilliCents,
          discountPercent: null,
        })),
        discountPercent: null,
        discountAmountCents: null,
      },
    });
  return { backend, page, ...owner, supplier, cups, sugar, draft };
}

test("a refusal inside every dialog that stays open is read in the dialog", async (t) => {
  const { page, call, cups, draft } = await purchasingTill(t);
  page.on("dialog", (d) => d.accept());

  // The invoice form: a line of no pieces.
  await openTab(page, "PURCHASES");
  await page.getByRole("button", { name: "فاتورة مشتريات جديدة" }).click();
  const form = page.getByRole("dialog", { name: "إنشاء فاتورة مشتريات جديدة" });
  await form.locator(".picker-closed").click();
  await form.getByPlaceholder("اكتب اسم الخامة…").fill("أكواب");
  await form.getByPlaceholder("اكتب اسم الخامة…").press("Enter");
  await form.getByLabel("الكمية (قطعة)").fill("0");
  await form.getByRole("button", { name: "+ إضافة" }).click();
  await readInDialog(page, form, "الكمية يجب أن تكون أكبر من صفر", "dialog-refusal-invoice-form.png");
  await form.getByRole("button", { name: "إلغاء" }).click();

  // The invoice's details: received meanwhile elsewhere, its receipt here is refused.
  const invoice = await draft([[cups, 100_000, 12_500]]);
  await openTab(page, "SUPPLIERS");
  await openTab(page, "PURCHASES");
  await page.locator(`tr[data-invoice="${invoice.invoiceNumber}"]`).getByRole("button", { name: "تفاصيل" }).click();
  const details = page.getByRole("dialog", { name: `فاتورة مشتريات #${invoice.invoiceNumber}` });
  // The dialog shows the draft before the invoice is received beside it: a load answered after
  // the receipt would show no receive button to press.
  const receive = details.getByRole("button", { name: "استلام المخزون الآن" });
  await receive.waitFor();
  await call("receive_purchase_invoice", { id: invoice.id });
  const received = `Purchase invoice ${invoice.id} has already been received`;
  const again = page.allowFailure("receive_purchase_invoice", received);
  await receive.click();
  await readInDialog(page, details, `فاتورة المشتريات رقم ${invoice.id} اتاستلمت في المخزون قبل كده.`);
  await again.end();
  await details.getByRole("button", { name: "إغلاق" }).last().click();

  // The supplier's statement, and the payment dialog it opens (a narrow one) over it.
  await openTab(page, "SUPPLIERS");
  await page.locator('tr[data-supplier="مورد التغليف"]').getByRole("button", { name: "كشف حساب" }).click();
  const statement = page.getByRole("dialog", { name: "كشف حساب المورد: مورد التغليف" });
  await statement.getByRole("button", { name: "تسجيل سداد" }).click();
  const payment = page.getByRole("dialog", { name: "تسجيل سداد لمورد (Record Supplier Payment)" });
  await payment.getByLabel(/^مبلغ السداد/).fill("0");
  await payment.getByRole("button", { name: "تأكيد تسجيل السداد" }).click();
  await readInDialog(page, payment, "مبلغ السداد يجب أن يكون أكبر من صفر");
  await payment.getByRole("button", { name: "إلغاء" }).click();
  await statement.getByRole("button", { name: "إغلاق" }).last().click();

  // An import preview whose import is refused: a material switched off after the preview.
  const chosen = {
    format: "talvik-purchases/v1",
    suppliers: [{ name: "مورد التغليف" }],
    rawMaterials: [],
    invoices: [{ supplier: "مورد التغليف", ref: "N-1", date: "2026-02-11", items: [{ rawMaterial: "أكواب ورق", quantity: 10, unitPriceEgp: 1 }] }],
  };
  await page.locator('input[name="purchasesFile"]').setInputFiles(file("cups.json", chosen));
  const preview = page.getByRole("dialog", { name: "استيراد مشتريات — معاينة" });
  await preview.locator('tr[data-invoice="N-1"]').waitFor();
  await call("toggle_raw_material_active", { id: cups.id });
  const switchedOff = "الخامة «أكواب ورق» موقوفة — فعّلها الأول (الفاتورة «N-1»).";
  const refused = page.allowFailure("purchases_import", switchedOff);
  await preview.getByRole("button", { name: "استيراد" }).click();
  await readInDialog(page, preview, switchedOff);
  await refused.end();
  await preview.getByRole("button", { name: "إلغاء" }).click();

  // The wipe of the practice data with a wrong PIN.
  await openTab(page, "BACKUP");
  await page.getByRole("button", { name: "مسح بيانات التجربة…" }).click();
  const wipe = page.getByRole("dialog", { name: "مسح بيانات التجربة" });
  await wipe.getByLabel("الرقم السري بتاعك (المالك)").fill("1111");
  await wipe.getByLabel("اكتب «مسح» للتأكيد").fill("مسح");
  const wrongPin = page.allowFailure("reset_trial_data", "الرقم السري غلط.");
  await wipe.getByRole("button", { name: "امسح بيانات التجربة" }).click();
  await readInDialog(page, wipe, "الرقم السري غلط.");
  await wrongPin.end();
});

test("every form refuses empty fields in the page's words, never in a browser bubble", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);

  // The first run without a PIN never reaches the backend.
  await page.getByRole("radio", { name: "كافيه" }).click();
  await page.getByRole("button", { name: "إنشاء الحساب وبدء التشغيل" }).click();
  await refusal(page, "الـ PIN لازم يكون من 4 لـ 8 أرقام.");
  await page.getByLabel("رمز الدخول (PIN)").fill(OWNER.pin);
  await page.getByRole("button", { name: "إنشاء الحساب وبدء التشغيل" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
  const { call } = await asOwner(backend);
  const sara = await call("create_user", { input: { username: "sara", fullName: "سارة", role: "CASHIER", pin: "1357" } });

  // Signed out: the login and the clock-in dialog, both empty, answered by the backend.
  await signOut(page);
  const badLogin = page.allowFailure("login", "Invalid username, PIN, or password");
  await page.getByRole("button", { name: "دخول النظام" }).click();
  await refusal(page, "اسم المستخدم أو رمز الدخول غير صحيح.");
  await badLogin.end();
  await page.getByRole("button", { name: "تسجيل حضور / انصراف" }).click();
  const clock = page.getByRole("dialog", { name: "تسجيل حضور / انصراف" });
  const unknown = "اسم المستخدم أو رمز الدخول غير صحيح.";
  const emptyClock = page.allowFailure("hr_clock", unknown);
  await clock.getByRole("button", { name: "تسجيل" }).click();
  await clock.getByRole("alert").waitFor();
  assert.equal((await clock.getByRole("alert").innerText()).trim(), unknown);
  await emptyClock.end();
  await clock.getByRole("button", { name: "إغلاق" }).click();
  await signIn(page, OWNER.username, OWNER.pin);
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();

  // The staff screen: a manual record and an adjustment, field by field.
  await openTab(page, "HR");
  await page.getByRole("button", { name: "إضافة سجل يدوي" }).click();
  const record = page.getByRole("dialog", { name: "سجل حضور يدوي" });
  await record.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "يرجى اختيار الموظف.");
  await record.getByLabel("الموظف").selectOption({ label: "سارة" });
  await record.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "يرجى تحديد وقت الحضور.");
  // This month as the page's zone reads it, which is the month the form's local times fall in.
  const month = await page.evaluate(() => {
    const now = new Date();
    return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  });
  await record.getByLabel("الحضور").fill(`${month}-01T09:00`);
  const noReason = page.allowFailure("hr_save_attendance", "يلزم كتابة سبب التعديل.");
  await record.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "يلزم كتابة سبب التعديل.");
  await noReason.end();
  await record.getByRole("button", { name: "إلغاء" }).click();

  await page.getByRole("tab", { name: "السلف والخصومات والمكافآت" }).click();
  const adjust = page.locator("form.adjustment-form");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await refusal(page, "يرجى اختيار الموظف.");
  await adjust.getByLabel("الموظف").selectOption({ label: "سارة" });
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await refusal(page, "المبلغ يجب أن يكون أكبر من صفر.");
  await adjust.getByLabel("المبلغ (ج.م)").fill("50");
  const noCause = page.allowFailure("hr_add_adjustment", "يلزم كتابة السبب.");
  await adjust.getByRole("button", { name: "تسجيل" }).click();
  await refusal(page, "يلزم كتابة السبب.");
  await noCause.end();
  // The refused forms stored nothing for Sara, in this month or any other.
  assert.deepEqual(await call("hr_list_adjustments", { period: month }), []);
  const stored = (table) => backend.sql(`SELECT COUNT(*) FROM ${table} WHERE user_id = ${sara.id}`).trim();
  assert.deepEqual(["payroll_adjustments", "attendance_records"].map(stored), ["0", "0"]);

  // A table without its number, a supplier without a name, a return without an order.
  await openTab(page, "TABLES");
  await page.getByRole("button", { name: "إضافة طاولة جديدة" }).first().click();
  const table = page.getByRole("dialog", { name: "إضافة طاولة جديدة" });
  const noNumber = page.allowFailure("create_table", "Table number cannot be empty");
  await table.getByRole("button", { name: "إنشاء الطاولة" }).click();
  await refusal(page, "اكتب رقم الطاولة.");
  await noNumber.end();
  await table.getByRole("button", { name: "إلغاء" }).click();

  await openTab(page, "SUPPLIERS");
  await page.getByRole("button", { name: "إضافة مورد جديد" }).click();
  const supplier = page.getByRole("dialog", { name: "إضافة مورد جديد" });
  await supplier.getByRole("button", { name: "تسجيل المورد" }).click();
  await refusal(page, "اسم المورد مطلوب");
  await supplier.getByLabel(/^اسم المورد/).fill("مورد");
  await supplier.getByLabel("البريد الإلكتروني").fill("not-an-address");
  await supplier.getByRole("button", { name: "تسجيل المورد" }).click();
  await refusal(page, "البريد الإلكتروني غير صحيح");
  await supplier.getByRole("button", { name: "إلغاء" }).click();

  await openTab(page, "RETURNS");
  await page.getByRole("button", { name: "بحث عن الفاتورة" }).click();
  await refusal(page, "يرجى إدخال رقم فاتورة صحيح");

  assert.deepEqual(await browserBubbles(page), [], "the browser never checked a form itself");
});

test("a double click in the customer-order simulator makes one order", async (t) => {
  const { backend, page } = await tillWithDrinks(t);
  const sent = [];
  page.on("request", (r) => r.url().endsWith("/invoke/create_unified_order") && sent.push(JSON.parse(r.postData()).input));
  await page.getByRole("button", { name: "معاينة طلب العميل" }).click();
  const preview = page.getByRole("dialog", { name: "محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" });
  await preview.getByRole("button", { name: "استلام خارجي" }).click();
  await preview.getByLabel("اسم العميل *").fill("منى");
  await preview.getByLabel("رقم الهاتف *").fill("01012345678");
  await preview.locator('.preview-product[data-product="شاي"]').getByRole("button", { name: "+ إضافة" }).click();
  await preview.getByRole("button", { name: "تأكيد وإرسال طلب العميل للـ Inbox" }).dblclick();
  await preview.getByText(/^تم إرسال الطلب بنجاح! رقم الطلب #.* \(الحالة: وارد جديد\)$/).waitFor();
  await page.settleCalls();
  assert.equal(backend.sql("SELECT COUNT(*) FROM orders;").trim(), "1");
  assert.ok(sent.length >= 1 && new Set(sent.map((s) => s.clientRequestId)).size === 1, "one request id for the confirmation");
  await preview.getByRole("button", { name: "الانتقال لشاشة الوارد" }).click();
  await page.locator("main.main-area[data-tab=\"INBOX\"]").waitFor();
  await page.locator(".inbox-card").first().waitFor();
  assert.equal(await page.locator(".inbox-card").count(), 1);
});

test("an untouched draft invoice saved again stays exactly as it was", async (t) => {
  const { page, call, cups, sugar, draft } = await purchasingTill(t);
  // A piece at 0.125 pounds and 1,234.567 g: figures the form's fields round.
  const invoice = await draft([
    [cups, 1_000_000, 12_500],
    [sugar, 1_234_567, 12_345],
  ]);
  // What the invoice holds: an update writes its lines afresh (new ids and times) and its
  // change time, and nothing else may move.
  const held = async () => {
    const { updatedAt, items, ...rest } = await call("get_purchase_invoice", { id: invoice.id });
    assert.ok(updatedAt);
    return { ...rest, items: items.map(({ id, createdAt, ...line }) => (assert.ok(id && createdAt), line)) };
  };
  const before = await held();
  await openTab(page, "PURCHASES");
  await page.locator(`tr[data-invoice="${invoice.invoiceNumber}"]`).getByRole("button", { name: "تفاصيل" }).click();
  const details = page.getByRole("dialog", { name: `فاتورة مشتريات #${invoice.invoiceNumber}` });
  await details.getByRole("button", { name: "تعديل المسودة" }).click();
  const form = page.getByRole("dialog", { name: "تعديل فاتورة مشتريات" });
  const total = before.totalCostCents;
  const shown = `${Math.floor(total / 100).toLocaleString("en-US")}.${String(total % 100).padStart(2, "0")} ج.م`;
  assert.equal(await form.getByTestId("invoice-total").textContent(), shown);
  await form.getByRole("button", { name: "تحديث الفاتورة" }).click();
  await page.locator(".banner-notice").getByText("تم تحديث فاتورة المشتريات بنجاح", { exact: true }).waitFor();
  assert.deepEqual(await held(), before);
});

// Where the keyboard is: inside the open dialog or not, and whether on the element marked as
// where the round started (the page behind may redraw meanwhile, so places in it would move).
const focusIn = (dialog) =>
  dialog.evaluate((box) => ({ inside: box.contains(document.activeElement), atStart: document.activeElement?.dataset.roundStart === "yes" }));
const markRoundStart = (dialog) =>
  dialog.evaluate(() => {
    for (const el of document.querySelectorAll("[data-round-start]")) delete el.dataset.roundStart;
    document.activeElement.dataset.roundStart = "yes";
  });

test("an open dialog keeps Tab and Shift+Tab among its own controls and gives the focus back to its opener", async (t) => {
  const { page } = await tillWithDrinks(t);
  await openShift(page, "100");
  await page.locator('.pos-tile[data-product="شاي"]').click();
  const dialogs = [
    { tab: "POS", opener: page.locator(".pos-checkout"), name: "إتمام الدفع والمحاسبة" },
    { tab: "POS", opener: page.locator(".shift-block").getByRole("button", { name: "إغلاق الوردية" }), name: "إغلاق الوردية وترحيل الدرج" },
    { tab: "POS", opener: page.locator(".header-user"), name: "تغيير رمز الدخول", first: "الرمز الحالي" },
    { tab: "TABLES", opener: page.getByRole("button", { name: "إضافة طاولة جديدة" }), name: "إضافة طاولة جديدة", first: "رقم أو كود الطاولة (فريد)" },
    { tab: "SUPPLIERS", opener: page.getByRole("button", { name: "إضافة مورد جديد" }), name: "إضافة مورد جديد" },
    { tab: "EXPENSES", opener: page.getByRole("button", { name: "تسجيل مصروف" }), name: "تسجيل مصروف" },
  ];
  for (const { tab, opener, name, first } of dialogs) {
    await openTab(page, tab);
    await opener.click();
    const dialog = page.getByRole("dialog", { name });
    await dialog.waitFor();
    // The keyboard is in the dialog as soon as it shows: in its first field, or the one named.
    await page.waitForFunction((title) => document.activeElement?.closest('[role="dialog"]')?.textContent.includes(title), name);
    if (first) assert.equal(await dialog.getByLabel(first).evaluate((f) => f === document.activeElement), true, `${name}: ${first} has the focus`);

    // Round and round: every stop of Tab and of Shift+Tab is inside, and the first comes back.
    const stops = await dialog.evaluate((box) => box.querySelectorAll("button, input, select, textarea, a[href]").length);
    for (const key of ["Tab", "Shift+Tab"]) {
      await markRoundStart(dialog);
      let cameBack = false;
      for (let i = 0; i <= stops; i++) {
        await page.keyboard.press(key);
        const now = await focusIn(dialog);
        assert.equal(now.inside, true, `${name}: ${key} number ${i + 1} stays in the dialog`);
        if (now.atStart) cameBack = true;
      }
      assert.equal(cameBack, true, `${name}: ${key} goes round the dialog's controls`);
    }

    await dialog.locator(".dialog-title").getByRole("button", { name: "إغلاق" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await opener.evaluate((o) => o === document.activeElement), true, `${name}: the focus is back on its opener`);
  }
});

test("at 1280×800 the header with an open shift stands on one line", async (t) => {
  const { backend, page } = await tillWithDrinks(t);
  // A long name on the user's button and a four-figure float in the shift's line.
  await signOut(page);
  backend.sql("UPDATE users SET full_name = 'منى عبد الرحمن السيد' WHERE username = 'owner';");
  await signIn(page, OWNER.username, OWNER.pin);
  await openShift(page, "1500");
  const header = page.locator(".app-header");
  await header.locator(".shift-block").getByText("وردية مفتوحة", { exact: false }).waitFor();
  const layout = await header.evaluate((bar) => {
    // The lines its text stands on (the boxes of the elements inside it are not lines).
    const lines = (el) => {
      const tops = new Set();
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top));
      }
      return tops.size;
    };
    // The shift's float among them: the name may give way, the figure never.
    const parts = [...bar.querySelectorAll(".app-title, .shift-state, .shift-float, button, .role-badge")];
    const boxes = parts.map((p) => p.getBoundingClientRect());
    return {
      wrapped: parts.filter((p) => lines(p) > 1).map((p) => p.textContent.trim()),
      cut: parts.filter((p) => p.scrollWidth > p.clientWidth + 1).map((p) => p.textContent.trim()),
      oneRow: Math.max(...boxes.map((b) => b.top)) < Math.min(...boxes.map((b) => b.bottom)),
      overflows: bar.scrollWidth > bar.clientWidth && `${bar.scrollWidth} > ${bar.clientWidth}`,
    };
  });
  await page.screenshot({ path: screenshotPath("header-open-shift-1280.png") });
  assert.deepEqual(layout, { wrapped: [], cut: [], oneRow: true, overflows: false }, "the header's parts and their text");
});
