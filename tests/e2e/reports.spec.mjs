// The owner's profit report of last month: the tiles, tables and bars show the backend's figures
// for a hand-made month of sales, and the export writes the CSV file.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { asOwner, firstRun, notice, openPage, openTab, readsMinusFirst, screenshotPath, setup, TIME_ZONE } from "./harness.mjs";

const money = (cents) => {
  const abs = Math.abs(cents);
  return `${cents < 0 ? "-" : ""}${Math.floor(abs / 100).toLocaleString("en-US")}.${String(abs % 100).padStart(2, "0")}`;
};

// Last month in the store's zone, and one of its days as "YYYY-MM-DD".
function lastMonth() {
  const today = new Intl.DateTimeFormat("en-CA", { timeZone: TIME_ZONE }).format(new Date());
  const [y, m] = today.split("-").map(Number);
  const year = m === 1 ? y - 1 : y;
  const month = m === 1 ? 12 : m - 1;
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  const day = (d) => `${year}-${String(month).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
  return { from: day(1), to: day(last), day };
}

test("last month's profit report shows the backend's figures and exports its CSV", async (t) => {
  const { backend, browser } = await setup(t, { viewport: { width: 1280, height: 1400 } });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const category = await call("create_category", { input: { name: "مشروبات" } });
  const create = (name, costPriceCents, sellingPriceCents) =>
    call("create_product", {
      input: { categoryId: category.id, name, costPriceCents, sellingPriceCents, stock: 0, trackInventory: false },
    });
  const latte = await create("لاتيه", 1500, 5000);
  const cake = await create("كيك", 0, 4000);

  const month = lastMonth();
  // 10:00 and 18:30 in Cairo (UTC+2 in winter, +3 in summer: the hours are read back below).
  backend.sql(
    `INSERT INTO orders (order_number, cashier_id, subtotal_cents, discount_cents, total_cents, payment_method, created_at)
       VALUES ('ORD-9001', 1, 10000, 1000, 9000, 'CASH', '${month.day(10)} 08:00:00'),
              ('ORD-9002', 1, 4000, 0, 4000, 'CREDIT_CARD', '${month.day(20)}T15:30:00+00:00');
     INSERT INTO payments (order_id, payment_method, amount_cents)
       SELECT id, payment_method, total_cents FROM orders WHERE order_number IN ('ORD-9001', 'ORD-9002');
     INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
       SELECT id, ${latte.id}, 4500, 2, 9000 FROM orders WHERE order_number = 'ORD-9001';
     INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
       SELECT id, ${cake.id}, 4000, 1, 4000 FROM orders WHERE order_number = 'ORD-9002';
     INSERT INTO operational_expenses (expense_number, category_id, amount_cents, payment_source, cashier_id,
                                       authorized_by, payee, description, created_at)
       SELECT 'EXP-9001', id, 2000, 'EXTERNAL_SAFE', 1, 1, 'الكهرباء', 'فاتورة', '${month.day(12)} 09:00:00'
       FROM expense_categories WHERE name = 'كهرباء';`,
  );

  // The hand-made month: 90 + 40 pounds sold after a 10-pound discount, two lattes at a cost
  // price of 15 pounds, a 20-pound electricity bill.
  const report = await call("reports_profit", { from: month.from, to: month.to });
  assert.deepEqual(
    [report.ordersCount, report.grossSalesCents, report.discountsCents, report.netSalesCents, report.averageTicketCents],
    [2, 14000, 1000, 13000, 6500],
  );
  assert.deepEqual([report.cogsCents, report.grossProfitCents, report.expensesCents, report.netProfitCents], [3000, 10000, 2000, 8000]);
  assert.equal(report.productsWithoutCost, 1);

  await openTab(page, "REPORTS");
  await page.getByRole("button", { name: "الشهر الماضي" }).click();
  const tile = (name) => page.locator(`.stat-card[data-tile="${name}"] strong`);
  await tile("net-sales").getByText(money(report.netSalesCents), { exact: true }).waitFor();
  assert.equal(await tile("gross-profit").textContent(), money(report.grossProfitCents));
  assert.equal(await tile("costs").textContent(), money(2000));
  assert.equal(await tile("net-profit").textContent(), money(report.netProfitCents));
  await page.getByText(`2 طلب · متوسط الفاتورة ${money(6500)}`, { exact: true }).waitFor();
  await page.getByText("1 صنف اتباع من غير تكلفة", { exact: true }).waitFor();
  const statement = page.locator(".report-statement");
  await statement.getByText("مجمل الربح (76.9%)", { exact: true }).waitFor();
  await statement.getByText(`(${money(1000)})`, { exact: true }).waitFor();

  // One row per day of the month; the bar of each day is its share of the best day.
  const days = page.locator(".report-days tbody tr");
  assert.equal(await days.count(), report.byDay.length);
  const best = Math.max(...report.byDay.map((d) => d.netSalesCents));
  for (const d of report.byDay.filter((d) => d.orders > 0)) {
    const row = page.locator(`tr[data-day="${d.date}"]`);
    const cells = await row.locator("td").allTextContents();
    assert.deepEqual(cells.slice(2), [String(d.orders), money(d.netSalesCents), money(d.cogsCents), money(d.netSalesCents - d.cogsCents)]);
    const width = await row.locator(".report-bar-fill").evaluate((e) => e.style.width);
    assert.equal(parseFloat(width).toFixed(2), ((d.netSalesCents / best) * 100).toFixed(2));
  }

  await page.getByRole("tab", { name: "الأصناف" }).click();
  const latteRow = await page.locator('tr[data-product="لاتيه"] td').allTextContents();
  assert.deepEqual(latteRow.slice(1), ["مشروبات", "2", money(9000), money(3000), money(6000), "66.7%"]);
  await page.locator('tr[data-product="كيك"]').getByText("من غير تكلفة", { exact: true }).waitFor();

  await page.getByRole("tab", { name: "ساعات الذروة" }).click();
  const hours = report.byHour.filter((h) => h.orders > 0);
  const [busiest, quietest] = hours[0].amountCents >= hours[1].amountCents ? hours : [hours[1], hours[0]];
  await page.locator('[data-tile="busiest"] strong').getByText(`${busiest.label} · ${money(busiest.amountCents)}`).waitFor();
  await page.locator('[data-tile="quietest"] strong').getByText(`${quietest.label} · ${money(quietest.amountCents)}`).waitFor();

  await page.getByRole("tab", { name: "القنوات والدفع والكاشير" }).click();
  const cash = page.locator('[data-list="طرق الدفع"] li[data-key="CASH"]');
  await cash.getByText("كاش", { exact: true }).waitFor();
  await cash.getByText(money(9000), { exact: true }).waitFor();
  await cash.getByText("1 طلب · 69.2%", { exact: true }).waitFor();

  await page.getByRole("tab", { name: "الأيام" }).click();
  await page.locator("main.main-area").evaluate((e) => e.scrollTo(0, 0));
  await page.screenshot({ path: screenshotPath("reports.png"), fullPage: true });

  await page.getByRole("button", { name: "تصدير Excel" }).click();
  const path = `${backend.documents}/TALVIK Reports/تقرير-الأرباح-${month.from}-إلى-${month.to}.csv`;
  await notice(page, `تم حفظ التقرير (يفتح في Excel): ${path}`);
  const csv = readFileSync(path, "utf8");
  assert.ok(csv.startsWith(`\uFEFFتقرير الأرباح,${month.from} إلى ${month.to}\n`));
  assert.ok(csv.includes("\nصافي الربح,80.00\n"));
  assert.ok(csv.includes("\nلاتيه,مشروبات,2,90.00,30.00,60.00,نعم\n"));
  assert.ok(csv.includes("\nكهرباء,1,20.00\n"));
});

// The boxes of the elements the locator finds, in page coordinates.
const boxes = (locator) => locator.evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

test("at 1280×800 the channel, payment and cashier lists stand apart, and a loss reads with its minus first", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const cashiers = [1];
  for (const [username, fullName] of [
    ["mona", "منى عبد الرحمن السيد"],
    ["karim", "كريم مصطفى إبراهيم"],
  ]) {
    await call("create_user", { input: { username, fullName, role: "CASHIER", pin: "1357" } });
    cashiers.push(Number(backend.sql(`SELECT id FROM users WHERE username = '${username}';`).trim()));
  }
  // Today's sales by three cashiers in four ways of paying, through every channel, and an
  // electricity bill larger than the day's profit.
  const methods = ["CASH", "CREDIT_CARD", "WALLET", "INSTAPAY"];
  const channels = ["COUNTER", "TABLE_QR", "ONLINE"];
  const rows = [];
  for (let i = 0; i < 12; i++) {
    const cents = 123_456_78 + i * 1_000_00;
    rows.push(
      `('ORD-95${String(i).padStart(2, "0")}', ${cashiers[i % 3]}, ${cents}, 0, ${cents}, '${methods[i % 4]}', '${channels[i % 3]}', datetime('now'))`,
    );
  }
  backend.sql(
    `INSERT INTO orders (order_number, cashier_id, subtotal_cents, discount_cents, total_cents, payment_method, order_channel, created_at)
       VALUES ${rows.join(",\n")};
     INSERT INTO payments (order_id, payment_method, amount_cents)
       SELECT id, payment_method, total_cents FROM orders WHERE order_number LIKE 'ORD-95%';
     INSERT INTO operational_expenses (expense_number, category_id, amount_cents, payment_source, cashier_id,
                                       authorized_by, payee, description, created_at)
       SELECT 'EXP-9501', id, 500000000, 'EXTERNAL_SAFE', 1, 1, 'الكهرباء', 'فاتورة', datetime('now')
       FROM expense_categories WHERE name = 'كهرباء';`,
  );

  await openTab(page, "REPORTS");
  const net = page.locator('.stat-card[data-tile="net-profit"] strong');
  await net.getByText(/^-/).waitFor();
  await readsMinusFirst(net, await net.textContent(), "the net loss tile");

  await page.getByRole("tab", { name: "القنوات والدفع والكاشير" }).click();
  const lists = page.locator(".report-lists > .report-share");
  assert.equal(await lists.count(), 3);
  const panel = (await boxes(page.locator(".report-breakdown")))[0];
  const counts = [];
  for (let l = 0; l < 3; l++) {
    const list = lists.nth(l);
    const listBox = (await boxes(list))[0];
    assert.ok(inside(listBox, panel), `list ${l} lies inside the panel`);
    const rowBoxes = await boxes(list.locator("li"));
    counts.push(rowBoxes.length);
    for (const [i, row] of rowBoxes.entries()) {
      assert.ok(inside(row, listBox), `list ${l} row ${i} lies inside its list`);
      // Each part of the row inside the row, and the parts apart.
      const parts = await boxes(list.locator("li").nth(i).locator(":scope > *"));
      for (const [p, part] of parts.entries()) {
        assert.ok(inside(part, row), `list ${l} row ${i} part ${p} lies inside its row`);
        for (const other of parts.slice(p + 1)) assert.ok(!overlap(part, other), `list ${l} row ${i}: parts apart`);
      }
      for (const other of rowBoxes.slice(i + 1)) assert.ok(!overlap(row, other), `list ${l}: rows ${i} apart`);
    }
  }
  assert.deepEqual(counts, [3, 4, 3]);
  const listBoxes = await boxes(lists);
  for (const [i, a] of listBoxes.entries()) for (const b of listBoxes.slice(i + 1)) assert.ok(!overlap(a, b), "the lists stand apart");
  await page.screenshot({ path: screenshotPath("reports-channels-1280.png") });
});

test("a day whose refunds pass its sales reads with its minus first, in the tile and in the day's row", async (t) => {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call } = await asOwner(backend);
  const shift = await call("open_shift", { cashierId: 1, openingCashCents: 10000 });
  // A sale of 50.00 yesterday given back today, and a sale of 5.00 today: today nets -45.00.
  backend.sql(
    `INSERT INTO orders (order_number, cashier_id, subtotal_cents, discount_cents, total_cents, payment_method, created_at)
       VALUES ('ORD-9701', 1, 5000, 0, 5000, 'CASH', datetime('now', '-1 day')),
              ('ORD-9702', 1, 500, 0, 500, 'CASH', datetime('now'));
     INSERT INTO payments (order_id, payment_method, amount_cents)
       SELECT id, payment_method, total_cents FROM orders WHERE order_number IN ('ORD-9701', 'ORD-9702');
     INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason, created_at)
       SELECT id, ${shift.id}, 1, 5000, 'CASH', 'مرتجع', datetime('now') FROM orders WHERE order_number = 'ORD-9701';`,
  );

  await openTab(page, "REPORTS");
  const tile = page.locator('.stat-card[data-tile="net-sales"] strong');
  await readsMinusFirst(tile, "-45.00", "the net sales tile");
  const today = page.locator(".report-days tbody tr").last();
  await readsMinusFirst(today.locator("td").nth(3), "-45.00", "the day's net sales");
  await page.screenshot({ path: screenshotPath("reports-negative-day.png") });
});
