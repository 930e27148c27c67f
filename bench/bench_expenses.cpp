// The expenses screen over a year of trading: the list of about 3,000 expenses (all of them,
// and one month by its date bounds), and recording an expense from the drawer of the open
// shift, whose expected cash is summed from a year's drawer movements and tenders. Then one
// day's list in files of 30,000 and 300,000 expenses, beside the bare indexed query of it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "application/expenses/detail.hpp"
#include "application/expenses/expenses.hpp"
#include "application/expenses/listing.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"

namespace {

// The year's drawer: 700 shifts, the last still open; 200,000 orders (2,000 on small data)
// spread over the others but the open shift's last 1,000 (10), and 3,000 expenses (30) through
// the year.
void seed_year(db::Connection& conn) {
    const int shifts = 700;
    const int orders = bench::sized(200'000, 2'000);
    const int open_orders = bench::sized(1'000, 10);
    const int expenses = bench::sized(3'000, 30);
    const int expense_minutes = bench::sized(175, 17'500);
    db::Transaction tx(conn);
    conn.exec(fmt::format(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {shifts})
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, status)
SELECT i, 1, datetime('2025-01-01', '+' || (i / 2) || ' days', '+8 hours'),
       CASE WHEN i = {shifts} THEN NULL ELSE datetime('2025-01-01', '+' || (i / 2) || ' days', '+16 hours') END,
       50000, CASE WHEN i = {shifts} THEN 'OPEN' ELSE 'CLOSED' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {orders})
INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents,
                    payment_method, shift_seq)
SELECT i, 'ORD-' || i, CASE WHEN i > {orders} - {open_orders} THEN {shifts} ELSE 1 + (i % ({shifts} - 1)) END, 1,
       1000 + (i % 37) * 25, 1000 + (i % 37) * 25,
       CASE WHEN i % 10 < 6 THEN 'CASH' ELSE 'CREDIT_CARD' END, i FROM n;
INSERT INTO payments (order_id, shift_id, payment_method, amount_cents)
SELECT id, shift_id, payment_method, total_cents FROM orders;
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT shift_id, 'PAY_IN', total_cents, 'Sale #' || order_number, 1 FROM orders
WHERE payment_method = 'CASH';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {expenses})
INSERT INTO operational_expenses (id, expense_number, category_id, amount_cents, payment_source,
                                  shift_id, cashier_id, authorized_by, payee, description,
                                  status, created_at)
SELECT i, 'EXP-2025-' || i, 1 + i % 12, 500 + i % 900,
       CASE WHEN i % 3 = 0 THEN 'EXTERNAL_SAFE' ELSE 'CASHIER_DRAWER' END,
       CASE WHEN i % 3 = 0 THEN NULL ELSE 1 + i % ({shifts} - 1) END, 1, 1, 'Payee ' || i, 'Supplies',
       CASE WHEN i % 40 = 0 THEN 'CANCELLED' ELSE 'COMMITTED' END,
       strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', '+' || (i * {expense_minutes}) || ' minutes') FROM n;
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by)
SELECT shift_id, 'PAY_OUT_EXPENSE', amount_cents, 'Expense #' || expense_number || ': x - y', 1
FROM operational_expenses WHERE shift_id IS NOT NULL;
ANALYZE;
)sql",
                          fmt::arg("shifts", shifts), fmt::arg("orders", orders),
                          fmt::arg("open_orders", open_orders), fmt::arg("expenses", expenses),
                          fmt::arg("expense_minutes", expense_minutes)));
    tx.commit();
}

struct YearFile {
    YearFile() {
        seed_year(*file.conn);
        cashier = file.caller(1);
    }
    test_support::DbFile file;
    auth::SessionUser cashier;
};

YearFile& year() {
    static YearFile f;
    return f;
}

void BM_ListAllExpenses(benchmark::State& state) {
    auto& f = year();
    for (auto _ : state) {
        benchmark::DoNotOptimize(expenses::list_expenses(*f.file.conn, {}));
    }
    state.counters["rows"] = static_cast<double>(expenses::list_expenses(*f.file.conn, {}).size());
}
GUARDED_BENCHMARK(BM_ListAllExpenses)->Unit(benchmark::kMillisecond);

void BM_ListOneMonthOfExpenses(benchmark::State& state) {
    auto& f = year();
    const expenses::ExpenseFilterDto june{.from_date = "2025-05-31T21:00:00.000Z",
                                          .to_date = "2025-06-30T20:59:59.999Z"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(expenses::list_expenses(*f.file.conn, june));
    }
    state.counters["rows"] =
        static_cast<double>(expenses::list_expenses(*f.file.conn, june).size());
}
GUARDED_BENCHMARK(BM_ListOneMonthOfExpenses)->Unit(benchmark::kMillisecond);

// The expenses, their drawer pay-outs and audit rows go with the run: the drawer and the lists
// above find the year as it was.
void BM_CreateExpenseFromTheDrawer(benchmark::State& state) {
    auto& f = year();
    const bench::PutBack put_back(*f.file.conn);
    const expenses::CreateExpenseDto input{9, 1, "CASHIER_DRAWER", "Gas man", "cylinder", {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(expenses::create_expense(*f.file.conn, input, f.cashier));
    }
}
GUARDED_BENCHMARK(BM_CreateExpenseFromTheDrawer)->Unit(benchmark::kMicrosecond);

// The expenses of the one-day lists' files.
const std::int64_t kFewExpenses = bench::sized<std::int64_t>(30'000, 300);
const std::int64_t kManyExpenses = bench::sized<std::int64_t>(300'000, 3'000);

// `n` expenses spread over a year, their times in both stored forms by turns.
struct ManyExpenses {
    explicit ManyExpenses(std::int64_t n) {
        db::Transaction tx(*file.conn);
        file.conn->exec(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
)sql");
        db::run(
            *file.conn,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
            "INSERT INTO operational_expenses (id, expense_number, category_id, amount_cents, "
            "payment_source, shift_id, cashier_id, authorized_by, payee, description, status, "
            "created_at) "
            "SELECT i, 'EXP-' || i, 1 + i % 12, 500 + i % 900, 'EXTERNAL_SAFE', NULL, 1, 1, "
            "'Payee ' || i, 'Supplies', 'COMMITTED', "
            "strftime(CASE WHEN i % 2 = 0 THEN '%Y-%m-%dT%H:%M:%S+00:00' "
            "ELSE '%Y-%m-%d %H:%M:%S' END, '2025-01-01', '+' || (i * 31536000 / ?1) || ' seconds') "
            "FROM n",
            n);
        file.conn->exec("ANALYZE;");
        tx.commit();
    }
    test_support::DbFile file;
};

ManyExpenses& many(std::int64_t n) {
    static std::map<std::int64_t, std::unique_ptr<ManyExpenses>> files;
    auto& f = files[n];
    if (!f) f = std::make_unique<ManyExpenses>(n);
    return *f;
}

// The screen's bounds of one Cairo day.
const expenses::ExpenseFilterDto kOneDay{.from_date = "2025-06-14T21:00:00.000Z",
                                         .to_date = "2025-06-15T20:59:59.999Z"};

void BM_ListOneDayOfExpenses(benchmark::State& state) {
    auto& f = many(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(expenses::list_expenses(*f.file.conn, kOneDay));
    }
    state.counters["rows"] =
        static_cast<double>(expenses::list_expenses(*f.file.conn, kOneDay).size());
}
GUARDED_BENCHMARK(BM_ListOneDayOfExpenses)
    ->Arg(kFewExpenses)
    ->Arg(kManyExpenses)
    ->Unit(benchmark::kMicrosecond);

// The floor: the same columns over the index range the list narrows to (the UTC dates the day
// touches), without the exact comparison of the instants.
void BM_BareIndexedDayOfExpenses(benchmark::State& state) {
    auto& f = many(state.range(0));
    const std::string sql = std::string(expenses::detail::kExpenseSelect) +
                            "WHERE e.created_at >= '2025-06-14' AND e.created_at < '2025-06-16' "
                            "ORDER BY e.id DESC";
    for (auto _ : state) {
        auto st = f.file.conn->cached(sql);
        std::int64_t sum = 0;
        while (st.step()) sum += st.get_int(0);
        benchmark::DoNotOptimize(sum);
    }
}
GUARDED_BENCHMARK(BM_BareIndexedDayOfExpenses)
    ->Arg(kFewExpenses)
    ->Arg(kManyExpenses)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
