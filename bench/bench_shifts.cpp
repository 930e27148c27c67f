// The expected drawer cash of one shift of 1,000 sales in a file holding a year of trading
// (700 shifts, 300,000 tenders and their drawer pay-ins), beside bare SQLite sums over the same
// rows. Every outflow of the system asks for this figure inside its write transaction, so it
// must stay an indexed lookup of the shift's own rows however long the year grows; the set-up
// refuses to measure when a query plan scans a whole table.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "application/shifts/drawer_cash.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/db_file.hpp"

namespace {

constexpr std::int64_t kShifts = 700;
const std::int64_t kTenders = bench::sized<std::int64_t>(300'000, 3'000);
const std::int64_t kTargetSales = bench::sized<std::int64_t>(1'000, 100);
constexpr std::int64_t kTarget = kShifts;  // the newest shift

// The year in one transaction: shifts 1 … 699 share the other tenders, the last one has
// exactly kTargetSales sales. Six tenders in ten are cash and book their pay-in; every shift drops
// cash twice and pays one expense.
void seed_year(db::Connection& conn) {
    db::Transaction tx(conn);
    conn.exec(fmt::format(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {shifts})
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, status)
SELECT i, 1, datetime('2025-01-01', '+' || (i / 2) || ' days', '+8 hours'),
       datetime('2025-01-01', '+' || (i / 2) || ' days', '+16 hours'), 50000,
       CASE WHEN i = {shifts} THEN 'OPEN' ELSE 'CLOSED' END FROM n;
UPDATE shifts SET closed_at = NULL WHERE id = {shifts};
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {tenders})
INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents,
                    payment_method, shift_seq)
SELECT i, 'ORD-' || i, CASE WHEN i > {tenders} - {target_sales} THEN {shifts} ELSE 1 + (i % ({shifts} - 1)) END, 1,
       1000 + (i % 37) * 25, 1000 + (i % 37) * 25,
       CASE WHEN i % 10 < 6 THEN 'CASH' ELSE 'CREDIT_CARD' END, i FROM n;
INSERT INTO payments (order_id, shift_id, payment_method, amount_cents)
SELECT id, shift_id, payment_method, total_cents FROM orders;
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT shift_id, 'PAY_IN', total_cents, 'Sale #' || order_number, 1 FROM orders
WHERE payment_method = 'CASH';
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT id, 'CASH_DROP', 20000, 'Safe Drop: noon', 1 FROM shifts
UNION ALL SELECT id, 'CASH_DROP', 20000, 'Safe Drop: evening', 1 FROM shifts
UNION ALL SELECT id, 'PAY_OUT_EXPENSE', 1500, 'Expense #' || id || ': Ice - Shop', 1 FROM shifts;
ANALYZE;
)sql",
                          fmt::arg("shifts", kShifts), fmt::arg("tenders", kTenders),
                          fmt::arg("target_sales", kTargetSales)));
    tx.commit();
}

// False when some step of the plan reads a whole table rather than the shift's index range.
bool indexed(db::Connection& conn, const std::string& sql) {
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    st.bind(1, kTarget);
    if (sql.find("?2") != std::string::npos) st.bind(2, "CASH");
    while (st.step()) {
        const auto detail = st.get_text(3);
        if (detail.starts_with("SCAN ") && detail.find("USING") == std::string::npos) return false;
    }
    return true;
}

struct YearFile {
    YearFile() {
        seed_year(*file.conn);
        const auto sales = db::query_value<std::int64_t>(
            *file.conn, "SELECT COUNT(*) FROM payments WHERE shift_id = ?1", kTarget);
        const auto tenders =
            db::query_value<std::int64_t>(*file.conn, "SELECT COUNT(*) FROM payments");
        ok = sales == kTargetSales && tenders == kTenders;
        for (const char* sql :
             {"SELECT COALESCE(SUM(amount_cents), 0) FROM payments WHERE shift_id = ?1 AND "
              "payment_method = ?2",
              "SELECT COALESCE(SUM(amount_cents), 0) FROM cash_drawer_movements WHERE shift_id = "
              "?1 AND movement_type = ?2",
              "SELECT opening_cash_cents FROM shifts WHERE id = ?1"}) {
            ok = ok && indexed(*file.conn, sql);
        }
    }
    test_support::DbFile file;
    bool ok = false;
};

YearFile& year() {
    static YearFile f;
    return f;
}

void BM_ExpectedDrawerCash(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a sum scans a table");
    for (auto _ : state) {
        benchmark::DoNotOptimize(shifts::expected_drawer_cash(*f.file.conn, kTarget));
    }
    state.counters["expected_cents"] = static_cast<double>(
        shifts::expected_drawer_cash(*f.file.conn, kTarget).expected_cash_cents);
}
GUARDED_BENCHMARK(BM_ExpectedDrawerCash)->Unit(benchmark::kMicrosecond);

// The floor: one SQLite SUM over the rows the figure reads, with nothing else around it.
// Argument 0: the shift's cash tenders; 1: all its drawer movements.
void BM_BareSqliteSum(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded, or a sum scans a table");
    const char* sql =
        state.range(0) == 0
            ? "SELECT SUM(amount_cents) FROM payments WHERE shift_id = ?1 AND "
              "payment_method = 'CASH'"
            : "SELECT SUM(amount_cents) FROM cash_drawer_movements WHERE shift_id = ?1";
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::query_value<std::int64_t>(*f.file.conn, sql, kTarget));
    }
}
GUARDED_BENCHMARK(BM_BareSqliteSum)->ArgName("rows")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
