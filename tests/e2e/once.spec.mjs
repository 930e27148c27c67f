// Journeys of the screens' writes as an owner meets them at 1280×800: a double click on every
// button that creates, pays, receives or moves a status sends one request and stores one
// record, with no refusal beside the notice; and the forms left empty (or holding what cannot
// be sent) are refused in the red banner, never in a browser bubble.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserBubbles, closeBanners, enabled, lateDoubleClick, notice, openShift, openTab, refusal, tillWithDrinks } from "./harness.mjs";

const noticeStarting = (page, text) => page.locator(".banner-notice").getByText(new RegExp(`^${text}`)).waitFor();

// The requests of the page to each command, counted from the moment the test asks.
function requestCounter(page) {
  const sent = new Map();
  page.on("request", (r) => {
    const path = new URL(r.url()).pathname;
    if (!path.startsWith("/invoke/")) return;
    const command = path.slice("/invoke/".length);
    sent.set(command, (sent.get(command) ?? 0) + 1);
  });
  return (command) => {
    const before = sent.get(command) ?? 0;
    return () => (sent.get(command) ?? 0) - before;
  };
}

// Any refusal in the red banner (its words are the page's to choose), and no bubble of the
// browser in its place.
async function bannerRefusal(page) {
  const banner = page.locator(".banner-error > span");
  await banner.waitFor();
  assert.ok((await banner.innerText()).trim().length > "تنبيه:".length, "the banner says why");
  assert.deepEqual(await browserBubbles(page), []);
}

async function seededTill(t) {
  const { backend, page, call, tea } = await tillWithDrinks(t);
  await openShift(page, "100");
  const table = await call("create_table", { input: { tableNumber: "1" } });
  const order = await call("create_unified_order", {
    input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: table.id, items: [{ productId: tea.id, quantity: 1 }], paymentMethod: "CASH" },
  });
  const cups = await call("create_raw_material", {
    input: { sku: "RM-1", name: "أكواب ورق", category: "PACKAGING", baseUnit: "PCS", initialStockMilli: 0, minimumThresholdMilli: 0, costPerBaseUnitMilliCents: 12_500 },
  });
  const supplier = await call("create_supplier", {
    input: { name: "مورد التغليف", contactPerson: null, phone: null, email: null, address: null, taxNumber: null, notes: null },
  });
  const invoice = await call("create_purchase_invoice", {
    input: {
      supplierId: supplier.id,
      supplierInvoiceRef: "INV-9",
      invoiceDate: "2026-02-10",
      dueDate: null,
      taxCents: 0,
      notes: null,
      items: [{ rawMaterialId: cups.id, quantityMilli: 50_000, unitCostMilliCents: 12_500, discountPercent: null }],
      discountPercent: null,
      discountAmountCents: null,
    },
  });
  return { backend, page, call, tea, table, order, cups, invoice };
}

// Each button's double click, pressed by `press(page, case)`; answers the page and the order.
async function eachButtonOnce(t, press) {
  const { backend, page, call, order, cups, invoice } = await seededTill(t);
  const counting = requestCounter(page);
  // The receive asks before it goes; the person says yes each time.
  page.on("dialog", (d) => d.accept());
  const card = () => page.locator(`.inbox-card[data-order="${order.orderNumber}"]`);
  const rows = (sql) => Number(backend.sql(sql).trim());

  const cases = [
    {
      what: "the promotion's save",
      command: "promotion_save",
      open: async () => {
        await openTab(page, "PROMOTIONS");
        await page.getByRole("button", { name: "+ عرض جديد" }).click();
        await page.getByLabel("اسم العرض").fill("خصم الصبح");
      },
      button: () => page.locator("form.promotion-form").getByRole("button", { name: "حفظ" }),
      done: () => notice(page, "اتحفظ العرض «خصم الصبح»."),
      stored: async () => (await call("promotions_list")).filter((p) => p.name === "خصم الصبح").length,
    },
    {
      what: "the table's create",
      command: "create_table",
      open: async () => {
        await openTab(page, "TABLES");
        await page.getByRole("button", { name: "إضافة طاولة جديدة" }).click();
        await page.getByRole("dialog", { name: "إضافة طاولة جديدة" }).getByLabel("رقم أو كود الطاولة (فريد)").fill("7");
      },
      button: () => page.getByRole("dialog", { name: "إضافة طاولة جديدة" }).getByRole("button", { name: "إنشاء الطاولة" }),
      done: () => noticeStarting(page, "تم إنشاء الطاولة بنجاح"),
      stored: async () => (await call("list_tables")).filter((x) => x.tableNumber === "7").length,
    },
    {
      what: "the inbox card's accept",
      command: "update_order_status",
      open: () => openTab(page, "INBOX"),
      button: () => card().getByRole("button", { name: "قبول" }),
      done: () => notice(page, "تم تحديث حالة الطلب: مقبول"),
      stored: () => rows(`SELECT COUNT(*) FROM orders WHERE id = ${order.id} AND order_status = 'ACCEPTED';`),
    },
    {
      what: "the inbox's payment",
      command: "update_payment_status",
      open: async () => {
        await card().getByRole("button", { name: "بدء التحضير" }).waitFor();
        await card().getByRole("button", { name: "سداد" }).click();
      },
      button: () =>
        page.getByRole("dialog", { name: `استلام فلوس الطلب #${order.orderNumber}` }).getByRole("button", { name: "تأكيد الدفع" }),
      done: () => notice(page, "تم تسجيل الدفع."),
      stored: () => rows(`SELECT COUNT(*) FROM payments WHERE order_id = ${order.id};`),
    },
    {
      what: "the invoice's receive",
      command: "receive_purchase_invoice",
      open: async () => {
        await openTab(page, "PURCHASES");
        await page.locator(`tr[data-invoice="${invoice.invoiceNumber}"]`).getByRole("button", { name: "تفاصيل" }).click();
      },
      button: () => page.getByRole("dialog", { name: `فاتورة مشتريات #${invoice.invoiceNumber}` }).getByRole("button", { name: "استلام المخزون الآن" }),
      done: () => noticeStarting(page, `تم استلام الفاتورة #${invoice.invoiceNumber} بنجاح`),
      close: () =>
        page
          .getByRole("dialog", { name: `فاتورة مشتريات #${invoice.invoiceNumber}` })
          .getByRole("button", { name: "إغلاق", exact: true })
          .last()
          .click(),
      stored: () => rows(`SELECT COUNT(*) FROM raw_material_movements WHERE raw_material_id = ${cups.id};`),
    },
    {
      what: "the printer's save",
      command: "create_printer",
      open: async () => {
        await openTab(page, "PRINTERS");
        await page.getByRole("button", { name: "إضافة طابعة جديدة" }).first().click();
        const form = page.getByRole("dialog", { name: "إضافة طابعة جديدة" });
        await form.getByLabel("اسم الطابعة التعريفي").fill("كاشير");
        await form.getByLabel(/^عنوان الاتصال/).fill("talvik_receipt");
      },
      button: () => page.getByRole("dialog", { name: "إضافة طابعة جديدة" }).getByRole("button", { name: "إضافة الطابعة" }),
      done: () => notice(page, 'تمت إضافة الطابعة "كاشير" بنجاح'),
      stored: async () => (await call("list_printers")).filter((p) => p.name === "كاشير").length,
    },
  ];

  for (const c of cases) {
    await c.open();
    const sent = counting(c.command);
    const before = await c.stored();
    await press(page, c);
    await c.done();
    await page.settleCalls();
    assert.equal(sent(), 1, `${c.what}: one request`);
    assert.equal((await c.stored()) - before, 1, `${c.what}: one record`);
    assert.equal(await page.locator(".banner-error").count(), 0, `${c.what}: no refusal`);
    assert.deepEqual(
      page.failedCalls.map((f) => f.command),
      [],
      `${c.what}: no call was refused`,
    );
    await c.close?.();
  }
  const received = (await call("list_raw_materials", { filter: {} })).find((m) => m.id === cups.id);
  assert.equal(received.currentStockMilli, 50_000, "the invoice's pieces are in stock once");
  return { page, order, card };
}

test("a double click on each button that creates, pays, receives or moves a status does it once", async (t) => {
  const { page, order, card } = await eachButtonOnce(t, (page, c) => c.button().dblclick());

  // The order's details: its date is Arabic text read right to left, the day at the right end
  // and the "ص"/"م" of the time at the left.
  await openTab(page, "INBOX");
  await card().getByRole("button", { name: "التفاصيل" }).click();
  const details = page.getByRole("dialog", { name: `تفاصيل الطلب #${order.orderNumber}` });
  const date = details.locator(".order-details-date");
  assert.deepEqual(await date.evaluate((el) => [el.dir, getComputedStyle(el).direction]), ["rtl", "rtl"]);
  const ends = await date.evaluate((el) => {
    const text = el.firstChild;
    const box = (from) => {
      const range = document.createRange();
      range.setStart(text, from);
      range.setEnd(text, from + 1);
      return range.getBoundingClientRect();
    };
    const chars = [...text.textContent];
    const day = chars.findIndex((c) => /\d/.test(c));
    const mark = chars.findLastIndex((c) => c === "ص" || c === "م");
    const [first, last] = [box(day), box(mark)];
    return { text: text.textContent, day, mark, dayRight: first.right, markLeft: last.left, oneLine: Math.abs(first.top - last.top) < 1 };
  });
  assert.ok(ends.day >= 0 && ends.mark > ends.day, `the date reads day first, the time's mark last: ${ends.text}`);
  assert.ok(ends.oneLine, `the date is drawn on one line: ${JSON.stringify(ends)}`);
  assert.ok(ends.dayRight > ends.markLeft, `the day is drawn right of the time's mark: ${JSON.stringify(ends)}`);
});

// The same buttons from a hand slower than the backend: the second half comes once the first
// half's answer is drawn, and lands on what stands under the pointer then.
test("a double click on each button that creates, pays, receives or moves a status does it once, its second half after the first half's answer", (t) =>
  eachButtonOnce(t, (page, c) =>
    lateDoubleClick(page, c.button(), async () => {
      await c.done();
      await page.settleCalls();
    }),
  ));

// A double click whose second half comes once the first half's write has been answered and its
// card drawn again (a hand slower than the backend, or a driver the machine held between the
// halves): the second half lands on what now stands under the pointer, and does nothing there.
test("a double click whose second half comes after the first half's answer does it once", async (t) => {
  const { backend, page, call, tea, table, order } = await seededTill(t);
  const counting = requestCounter(page);
  // A second order below the first: when the first leaves the inbox, the second's card moves up
  // under the pointer.
  const next = await call("create_unified_order", {
    input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: table.id, items: [{ productId: tea.id, quantity: 1 }], paymentMethod: "CASH" },
  });
  // An order placed by InstaPay waits for its transfer's check: its "سداد" confirms at once, and
  // the buttons left of it close up once it is gone.
  const transfer = await call("create_unified_order", {
    input: { orderType: "DINE_IN", orderChannel: "TABLE_QR", tableId: table.id, items: [{ productId: tea.id, quantity: 1 }], paymentMethod: "INSTAPAY" },
  });
  await call("update_order_status", { input: { orderId: transfer.id, status: "ACCEPTED" } });
  const cardOf = (o) => page.locator(`.inbox-card[data-order="${o.orderNumber}"]`);
  const card = cardOf(order);
  const tender = page.getByRole("dialog", { name: `استلام فلوس الطلب #${order.orderNumber}` });
  const storeSave = page.locator("form.store-settings").getByRole("button", { name: "حفظ", exact: true });
  const status = (o) => backend.sql(`SELECT order_status FROM orders WHERE id = ${o.id};`).trim();
  await openTab(page, "INBOX");

  const cases = [
    {
      what: "the card's accept, the next status's button drawn where it stood",
      command: "update_order_status",
      button: () => card.getByRole("button", { name: "قبول" }),
      answered: () => enabled(card.getByRole("button", { name: "بدء التحضير" })),
      done: () => notice(page, "تم تحديث حالة الطلب: مقبول"),
      after: [[order, "ACCEPTED"], [next, "PENDING"]],
    },
    {
      what: "the transfer's confirm, the next status's button moved under the pointer",
      command: "update_payment_status",
      button: () => cardOf(transfer).getByRole("button", { name: "سداد" }),
      answered: async () => {
        await cardOf(transfer).getByText("مدفوع", { exact: true }).waitFor();
        await enabled(cardOf(transfer).getByRole("button", { name: "بدء التحضير" }));
      },
      done: () => notice(page, "تم تسجيل الدفع."),
      after: [[transfer, "ACCEPTED"], [order, "ACCEPTED"], [next, "PENDING"]],
      paid: [transfer, "INSTAPAY"],
    },
    {
      what: "the card's pay, its tender dialog drawn under the pointer",
      command: "update_payment_status",
      button: () => card.getByRole("button", { name: "سداد" }),
      answered: () => enabled(tender.getByRole("button", { name: "تأكيد الدفع" })),
      done: async () => {
        await tender.getByRole("button", { name: "تأكيد الدفع" }).click();
        await notice(page, "تم تسجيل الدفع.");
      },
      after: [[order, "ACCEPTED"], [next, "PENDING"]],
      paid: [order, "CASH"],
    },
    {
      what: "the paid card's completion, the next order's card moving up under the pointer",
      command: "update_order_status",
      open: async () => {
        for (const s of ["PREPARING", "READY"]) await call("update_order_status", { input: { orderId: order.id, status: s } });
        await page.getByRole("button", { name: "تحديث الوارد" }).click();
        await page.settleCalls();
      },
      button: () => card.getByRole("button", { name: "إتمام وإنهاء" }),
      answered: async () => {
        await card.waitFor({ state: "detached" });
        await enabled(cardOf(next).getByRole("button", { name: "قبول" }));
      },
      done: () => notice(page, "تم إنهاء الطلب."),
      after: [[order, "COMPLETED"], [next, "PENDING"]],
    },
    {
      what: "the store's save, its button the same once its write is over",
      command: "update_store_settings",
      open: () => openTab(page, "STORE"),
      button: () => storeSave,
      answered: async () => {
        await notice(page, "تم حفظ بيانات المحل.");
        await enabled(storeSave);
      },
      done: () => notice(page, "تم حفظ بيانات المحل."),
      after: [],
    },
  ];

  for (const c of cases) {
    await c.open?.();
    const sent = counting(c.command);
    await lateDoubleClick(page, c.button(), c.answered);
    await c.done();
    await page.settleCalls();
    assert.equal(sent(), 1, `${c.what}: one request`);
    assert.deepEqual(
      c.after.map(([o]) => status(o)),
      c.after.map(([, s]) => s),
      `${c.what}: the orders' statuses`,
    );
    assert.deepEqual(await page.getByRole("dialog").count(), 0, `${c.what}: no dialog opened`);
    if (c.paid) {
      const [o, method] = c.paid;
      assert.equal(backend.sql(`SELECT group_concat(payment_method) FROM payments WHERE order_id = ${o.id};`).trim(), method, `${c.what}: paid once, as placed`);
    }
    assert.equal(await page.locator(".banner-error").count(), 0, `${c.what}: no refusal`);
  }
});

test("the profile, rename, raw-material, printer and promotion forms refuse in the banner, never in a bubble", async (t) => {
  const { page } = await seededTill(t);
  const counting = requestCounter(page);

  // The staff profile: a negative salary and one that is no number, neither sent.
  await openTab(page, "HR");
  await page.getByRole("tab", { name: "الموظفين" }).click();
  await page.locator('tr[data-employee="owner"]').getByRole("button", { name: "تعديل" }).click();
  const profile = page.getByRole("dialog", { name: "بيانات «المالك»" });
  const upserts = counting("hr_upsert_profile");
  for (const [typed, text] of [
    ["-5", "المرتب الشهري لا يمكن أن يكون بالسالب."],
    ["خمسة", "يرجى كتابة المرتب الشهري بالأرقام."],
  ]) {
    await profile.getByLabel("المرتب الشهري (ج.م)").fill(typed);
    await profile.getByRole("button", { name: "حفظ" }).click();
    await refusal(page, text);
  }
  assert.equal(upserts(), 0, "the profile was not sent");
  await profile.getByRole("button", { name: "إلغاء" }).click();

  // The table's rename with a blank name stays open and says why.
  await openTab(page, "TABLES");
  await page.locator('.table-card[data-table="1"]').getByRole("button", { name: "تعديل الاسم" }).click();
  const rename = page.getByRole("dialog", { name: "تعديل اسم الطاولة" });
  const renames = counting("update_table");
  await rename.getByLabel("الاسم كما يظهر للزبون").fill("   ");
  await rename.getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "اكتب اسم الطاولة كما يظهر للزبون.");
  assert.equal(renames(), 0, "the rename was not sent");
  await rename.getByRole("button", { name: "إلغاء" }).click();

  // A raw material without a name, a printer without a name, an offer without a name: the
  // backend refuses each, and the page says so in its banner.
  const nameless = [
    ["RAW_MATERIALS", "إضافة مادة خام جديدة", "إضافة المادة الخام", "create_raw_material", "Invalid inventory adjustment: SKU and Name are required"],
    ["PRINTERS", "إضافة طابعة جديدة", "إضافة الطابعة", "create_printer", "Printer name cannot be empty"],
  ];
  for (const [tab, title, submit, command, backendText] of nameless) {
    await closeBanners(page);
    await openTab(page, tab);
    await page.getByRole("button", { name: title }).first().click();
    const dialog = page.getByRole("dialog", { name: title });
    const refused = page.allowFailure(command, backendText);
    await dialog.getByRole("button", { name: submit }).click();
    await bannerRefusal(page);
    await refused.end();
    await dialog.getByRole("button", { name: "إلغاء" }).click();
  }

  await openTab(page, "PROMOTIONS");
  await page.getByRole("button", { name: "+ عرض جديد" }).click();
  const noOffer = page.allowFailure("promotion_save", "اكتب اسم للعرض.");
  await page.locator("form.promotion-form").getByRole("button", { name: "حفظ" }).click();
  await refusal(page, "اكتب اسم للعرض.");
  await noOffer.end();

  assert.deepEqual(await browserBubbles(page), [], "the browser never checked a form itself");
});
