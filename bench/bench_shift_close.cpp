// The end of a shift of 1,000 sales in a file holding a year of trading (700 shifts, 300,000
// sales with their lines, add-ons, tenders and drawer pay-ins, a year of audit rows, top-ups and
// stock movements): the close with three material counts, and the printed report broken into
// its gathering, its drawing and the whole queued job. Both run while the counter waits, under
// the one database lock; every read is of the shift's own index range, and the set-up refuses
// to measure when a plan scans a whole table.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/printing/printers.hpp"
#include "application/shift_counts/records.hpp"
#include "application/shift_report/report.hpp"
#include "application/shifts/close.hpp"
#include "application/store_settings/records.hpp"
#include "application/store_settings/settings.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/db_file.hpp"

namespace {

// Also the number of shifts seeded, since ids run from 1 to this value and the last one stays
// open. The audit query in YearFile spells the number out as the text '700', so the two must
// change together.
constexpr std::int64_t kTarget = 700;  // the newest shift, still open
// Must not exceed kSales, because the seed gives the open shift the last kTargetSales order ids.
// With 300,000 and 1,000, orders 299,001 to 300,000 belong to shift 700.
const std::int64_t kTargetSales = bench::sized<std::int64_t>(1'000, 100);
// The year's sales, the shift's among them; its customers and their top-ups, its audit rows and
// its stock movements.
const std::int64_t kSales = bench::sized<std::int64_t>(300'000, 3'000);
// Top-ups go round the customers by remainder, so 14,000 over 2,000 customers is seven each, and
// the smaller pair, 1,400 over 200, keeps the same seven.
const std::int64_t kCustomers = bench::sized<std::int64_t>(2'000, 200);
// Spread over the shifts by remainder as well: 14,000 over 700 shifts is 20 each. Shift 700 gets
// rows 699, 1399 and so on, all odd, so its top-ups are all INSTAPAY.
const std::int64_t kTopUps = bench::sized<std::int64_t>(14'000, 1'400);
// Every fiftieth row is a CHECKOUT_FAILED entry against a shift, 4,000 out of 200,000; the others
// are ORDER_CREATED entries that a lookup by action has to pass over.
const std::int64_t kAuditRows = bench::sized<std::int64_t>(200'000, 2'000);
// Divided evenly over the 40 materials, so 100,000 rows make 2,500 movements each.
const std::int64_t kMovements = bench::sized<std::int64_t>(100'000, 1'000);

// Fills the file with set-based SQL: recursive counters generate the numbered rows, and lines,
// payments and drawer pay-ins are derived from the orders already inserted, so the statements must
// keep their order. Ids are written explicitly, so it needs a file where they are still free and
// can run only once per file.
void seed_year(db::Connection& conn) {
    // One transaction around the whole seed means a single commit for more than a million rows,
    // instead of one per statement.
    db::Transaction tx(conn);
    // Orders outside the open shift go to 1 + i % 699, which yields 1 to 699 and never 700, so the
    // open shift holds exactly kTargetSales. Six orders in ten are cash, giving it 600 pay-ins out
    // of 1,000 sales. Integer division i / 2 puts two shifts on a day. The text passes through
    // fmt, so a literal brace is doubled: '{{}}' is stored as {}. ANALYZE comes last so that the
    // planner's statistics describe the full tables when the plans are checked.
    conn.exec(fmt::format(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
INSERT INTO categories (id, name) VALUES (1, 'Drinks');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products})
INSERT INTO products (id, category_id, name, selling_price_cents, cost_price_cents, stock,
                      track_inventory, is_active, low_stock_threshold, search_token)
SELECT i, 1, 'Product ' || i, 1000 + i * 50, 0, 0, 0, 1, 0, 'product ' || i FROM n;
INSERT INTO modifier_groups (id, name) VALUES (1, 'Size'), (2, 'Milk');
INSERT INTO modifier_options (id, group_id, name, price_delta_cents)
VALUES (1, 1, 'Large', 500), (2, 2, 'Oat', 700), (3, 2, 'Soy', 600);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {shifts})
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, status)
SELECT i, 1, datetime('2025-01-01', '+' || (i / 2) || ' days', '+8 hours'),
       datetime('2025-01-01', '+' || (i / 2) || ' days', '+16 hours'), 50000,
       CASE WHEN i = {shifts} THEN 'OPEN' ELSE 'CLOSED' END FROM n;
UPDATE shifts SET closed_at = NULL WHERE id = {shifts};
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {sales})
INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents,
                    payment_method, shift_seq)
SELECT i, 'ORD-' || i, CASE WHEN i > {sales} - {target_sales} THEN {shifts} ELSE 1 + (i % ({shifts} - 1)) END, 1,
       1000 + (i % 37) * 25, 1000 + (i % 37) * 25,
       CASE WHEN i % 10 < 6 THEN 'CASH' ELSE 'CREDIT_CARD' END, i FROM n;
INSERT INTO order_items (id, order_id, product_id, unit_price_cents, quantity, line_total_cents,
                         modifiers_summary)
SELECT id, id, 1 + id % {products}, total_cents, 1, total_cents,
       CASE WHEN id % 3 = 0 THEN 'Large, Oat' END FROM orders;
INSERT INTO order_item_modifiers (order_item_id, modifier_option_id, price_delta_cents)
SELECT id, 1, 500 FROM order_items WHERE id % 3 = 0
UNION ALL SELECT id, 2, NULL FROM order_items WHERE id % 3 = 0;
INSERT INTO payments (order_id, shift_id, payment_method, amount_cents)
SELECT id, shift_id, payment_method, total_cents FROM orders;
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT shift_id, 'PAY_IN', total_cents, 'Sale #' || order_number, 1 FROM orders
WHERE payment_method = 'CASH';
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT id, 'CASH_DROP', 20000, 'Safe Drop: noon', 1 FROM shifts
UNION ALL SELECT id, 'CASH_DROP', 5000, 'سحب للمالك: Owner', 1 FROM shifts
UNION ALL SELECT id, 'PAY_OUT_EXPENSE', 1500, 'Expense #' || id || ': Ice - Shop', 1 FROM shifts;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {customers})
INSERT INTO customers (id, name, phone, created_at, updated_at)
SELECT i, 'Customer ' || i, '0100' || i, datetime('now'), datetime('now') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {top_ups})
INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, shift_id, paid_method,
                                     paid_cents, created_by, created_at)
SELECT 1 + i % {customers}, 5000, 'TOPUP', 1 + i % {shifts}, CASE WHEN i % 2 = 0 THEN 'CASH' ELSE 'INSTAPAY' END,
       5000, 1, datetime('now') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {audit_rows})
INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at)
SELECT 1, CASE WHEN i % 50 = 0 THEN 'CHECKOUT_FAILED' ELSE 'ORDER_CREATED' END,
       CASE WHEN i % 50 = 0 THEN 'shift' ELSE 'order' END,
       CASE WHEN i % 50 = 0 THEN CAST(1 + i % {shifts} AS TEXT) ELSE CAST(i AS TEXT) END, '{{}}',
       datetime('now') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {materials})
INSERT INTO raw_materials (id, sku, name, category, base_unit, current_stock_milli,
                           cost_per_base_unit_milli_cents, is_active, minimum_threshold_milli,
                           search_token, count_at_close)
SELECT i, 'RM-' || i, 'Material ' || i, 'DAIRY', CASE WHEN i % 2 = 0 THEN 'PCS' ELSE 'ML' END,
       100000000, 25000, 1, 0, 'material ' || i, CASE WHEN i <= 3 THEN 1 ELSE 0 END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products})
INSERT INTO product_recipes (id, product_id) SELECT i, i FROM n;
INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli)
SELECT id, 1 + id % {materials}, 1000 FROM product_recipes;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {movements})
INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli,
                                    balance_after_milli, unit_cost_milli_cents, total_cost_cents,
                                    reference_type, reference_id, user_id, created_at)
SELECT 1 + i % {materials}, 'SALE_CONSUMPTION', -10, 100000000, 25000, 0, 'ORDER', CAST(i AS TEXT), 1,
       datetime('now') FROM n;
INSERT INTO printers (id, name, role, endpoint, is_enabled) VALUES (1, 'Counter', 'RECEIPT', 'counter', 1);
ANALYZE;
)sql",
                          fmt::arg("products", 60), fmt::arg("materials", 40),
                          fmt::arg("shifts", kTarget), fmt::arg("sales", kSales),
                          fmt::arg("target_sales", kTargetSales), fmt::arg("customers", kCustomers),
                          fmt::arg("top_ups", kTopUps), fmt::arg("audit_rows", kAuditRows),
                          fmt::arg("movements", kMovements)));
    tx.commit();
}

// False when some step of the plan reads a whole table rather than an index range.
bool indexed(db::Connection& conn, const std::string& sql) {
    // EXPLAIN QUERY PLAN returns the plan's steps as rows without running the query, so the check
    // costs little even on the large tables.
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    // SQLite refuses to bind a parameter that the statement does not have, and the audit query has
    // none.
    if (sql.find("?1") != std::string::npos) st.bind(1, kTarget);
    while (st.step()) {
        // Column 3 of a plan row is its description. "SCAN orders" fails the check; "SEARCH orders
        // USING INDEX ..." passes, and so does a SCAN with USING, which walks an index instead of
        // the table.
        const auto detail = st.get_text(3);
        if (detail.starts_with("SCAN ") && detail.find("USING") == std::string::npos) return false;
    }
    return true;
}

// The seeded file shared by the four benchmarks, with the result of its set-up checks in ok. Each
// benchmark has to test ok before measuring and leave the data as it found it, since the next one
// reads the same file.
struct YearFile {
    YearFile() {
        seed_year(*file.conn);
        // Added after the seed, which inserts its cashier under the fixed user id 1.
        owner = file.caller(file.add_user("owner", "OWNER"));
        // Confirms that the seed's split of the orders gave the open shift its intended size, so
        // the timings really are for that many sales.
        ok = db::query_value<std::int64_t>(*file.conn,
                                           "SELECT COUNT(*) FROM orders WHERE shift_id = ?1",
                                           kTarget) == kTargetSales;
        // These queries are written out here, so a change to the SQL of the close or the report
        // does not reach this check by itself. The audit query compares entity_id with text
        // because the seed stores it as text.
        for (const char* sql : {
                 "SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED' AND "
                 "entity = 'shift' AND entity_id = '700'",
                 "SELECT paid_method, SUM(paid_cents) FROM customer_balance_ledger "
                 "WHERE shift_id = ?1 AND reason = 'TOPUP' GROUP BY paid_method",
                 "SELECT oi.product_id, SUM(oi.quantity) FROM order_items oi JOIN orders o ON "
                 "o.id = oi.order_id WHERE o.order_status = 'COMPLETED' AND o.shift_id = ?1 "
                 "GROUP BY oi.product_id",
                 "SELECT COUNT(*) FROM orders WHERE shift_id = ?1 AND order_status = 'COMPLETED'",
                 "SELECT SUM(amount_cents) FROM cash_drawer_movements WHERE shift_id = ?1 AND "
                 "movement_type = 'CASH_DROP' AND reason LIKE 'x%'",
             }) {
            // Once ok is false it stays false, and the remaining plans are not even prepared.
            ok = ok && indexed(*file.conn, sql);
        }
    }
    // Puts the shift and the shelf back as they were before the close.
    void reopen() {
        // Clears the closing columns along with the status, so that each iteration starts from the
        // same open shift.
        db::run(*file.conn,
                "UPDATE shifts SET status = 'OPEN', closed_at = NULL, "
                "closing_cash_actual_cents = NULL, expected_cash_cents = NULL, "
                "float_kept_cents = NULL WHERE id = ?1",
                kTarget);
        // The seed writes no counts, so emptying the whole table removes only what a close left.
        db::run(*file.conn, "DELETE FROM shift_material_counts");
        // The seeded movements are all SALE_CONSUMPTION and survive this, which keeps the table at
        // its seeded size.
        db::run(*file.conn, "DELETE FROM raw_material_movements WHERE movement_type = 'STOCKTAKE'");
        // The seed uses only CHECKOUT_FAILED and ORDER_CREATED, so its audit rows stay.
        db::run(*file.conn, "DELETE FROM audit_logs WHERE action = 'SHIFT_CLOSED'");
        // Must equal the stock in the seed. Without the reset, a later close could find the shelf
        // already matching the counts and have no difference to book.
        db::run(*file.conn, "UPDATE raw_materials SET current_stock_milli = 100000000");
    }
    test_support::DbFile file;
    auth::SessionUser owner;
    bool ok = false;
};

// A function-local static is built on the first call and kept until the program ends. The library
// may call a benchmark function several times while it settles on an iteration count, and the year
// is still seeded just once.
YearFile& year() {
    static YearFile f;
    return f;
}

// Ids 1 to 3 are the materials seeded with count_at_close set. Against a stock of 100,000,000 the
// counts differ by -10,000, -1,500 and 0 thousandths of a base unit, so both a shortage and an
// exact match are covered.
const std::vector<shift_counts::MaterialCountInputDto> kCounts = {
    {1, 99'990'000}, {2, 99'998'500}, {3, 100'000'000}};

void BM_CloseShift(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a read scans a table");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            shifts::close_shift(*f.file.conn, kTarget, 100000, 20000, kCounts, f.owner));
        // The undo stays outside the measured time. It also follows the last iteration, so the
        // benchmarks after this one find the shift open again.
        state.PauseTiming();
        f.reopen();
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_CloseShift)->Unit(benchmark::kMillisecond);

void BM_GatherShiftReport(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a read scans a table");
    for (auto _ : state) {
        benchmark::DoNotOptimize(shift_report::gather_shift_report(*f.file.conn, kTarget));
    }
}
GUARDED_BENCHMARK(BM_GatherShiftReport)->Unit(benchmark::kMillisecond);

// Argument: the paper width in millimetres.
void BM_RenderShiftReport(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a read scans a table");
    // Gathered once before the loop, like the printer and the settings, so the loop times the
    // drawing alone.
    const auto data = shift_report::gather_shift_report(*f.file.conn, kTarget);
    auto printer = printing::get_printer(*f.file.conn, 1);
    // Changes only this local copy; the printer's row in the file keeps its own width for the
    // other benchmarks.
    printer.paper_width_mm = static_cast<std::int32_t>(state.range(0));
    const auto settings = store_settings::get_store_settings(*f.file.conn);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shift_report::render_shift_report(data, printer, settings));
    }
}
GUARDED_BENCHMARK(BM_RenderShiftReport)
    ->ArgName("mm")
    ->Arg(58)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond);

void BM_PrintShiftReport(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a read scans a table");
    for (auto _ : state) {
        benchmark::DoNotOptimize(shift_report::print_shift_report(*f.file.conn, kTarget, f.owner));
        state.PauseTiming();
        // The seed puts nothing in either print table, so both can be emptied completely.
        // Otherwise jobs would pile up and later iterations would work on larger tables than the
        // first.
        db::run(*f.file.conn, "DELETE FROM print_audit_logs");
        db::run(*f.file.conn, "DELETE FROM print_jobs");
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_PrintShiftReport)->Unit(benchmark::kMillisecond);

}  // namespace
