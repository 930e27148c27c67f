// The staff screen's payroll of one month for 30 employees: 2,000 attendance rows in the month
// (and a year of them before it), their adjustments, and a year of 200,000 orders from which
// each employee's completed sales are counted.

#include <benchmark/benchmark.h>

#include <cstdint>

#include <fmt/format.h>

#include "application/hr/payroll.hpp"
#include "application/hr/rules.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/db_file.hpp"

namespace {

// Times the payroll of December 2025 over a database that is filled once and then shared. The
// first call of year() builds a YearFile, whose constructor seeds the rows, takes user 1 as the
// caller and counts the month's attendance; BM_Payroll makes that call before its timed loop, so
// the seeding stays out of the figure. Seeded instants are UTC, while the payroll is given an
// offset of two hours.
constexpr long kCairo = 2 * 3600;

// 30 employees; through 2025, 200,000 orders (2,000 on small data) and 24,000 attendance rows
// (1,200), each kind spread over the whole year.
void seed_year(db::Connection& conn) {
    const int employees = 30;
    const int orders = bench::sized(200'000, 2'000);
    // The step grows as the row count shrinks, so both sizes span the same time: 200,000 × 157 =
    // 2,000 × 15,700 = 31,400,000 seconds, about 363 days.
    const int order_seconds = bench::sized(157, 15'700);
    const int attendance = bench::sized(24'000, 1'200);
    // A round is one row per employee: 24,000 / 30 = 800 rounds × 657 minutes is exactly 365 days,
    // as is 40 × 13,140.
    const int attendance_minutes = bench::sized(657, 13'140);  // between one round and the next
    db::Transaction tx(conn);
    // Users come before the rows that name them, and shift 1 before its orders. Integer division
    // gives the attendance round: i = 31 is user 2, clocked in 657 minutes and 1 second into the
    // year, and out two hours later. ANALYZE comes last so that its statistics cover the seeded
    // rows.
    conn.exec(fmt::format(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {employees})
INSERT INTO users (id, username, full_name, role, pin_hash)
SELECT i, 'u' || i, 'Employee ' || i, CASE WHEN i = 1 THEN 'OWNER' ELSE 'CASHIER' END, 'h' FROM n;
INSERT INTO employee_profiles (user_id, job_title, pay_type, monthly_salary_cents, hourly_rate_cents)
SELECT id, 'Barista', CASE WHEN id % 2 = 0 THEN 'HOURLY' ELSE 'MONTHLY' END, 800000, 2500 FROM users;
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, status)
VALUES (1, 2, '2025-01-01 08:00:00', '2025-12-31 16:00:00', 0, 'CLOSED');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {orders})
INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents,
                    payment_method, created_at)
SELECT i, 'ORD-' || i, 1, 1 + i % {employees}, 1500, 1500, 'CASH',
       datetime('2025-01-01', '+' || (i * {order_seconds}) || ' seconds') FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {attendance} - 1)
INSERT INTO attendance_records (user_id, clock_in_at, clock_out_at, source)
SELECT 1 + i % {employees},
       strftime('%Y-%m-%dT%H:%M:%SZ', '2025-01-01', '+' || (i / {employees} * {attendance_minutes}) || ' minutes', '+' || (i % {employees}) || ' seconds'),
       strftime('%Y-%m-%dT%H:%M:%SZ', '2025-01-01', '+' || (i / {employees} * {attendance_minutes} + 120) || ' minutes', '+' || (i % {employees}) || ' seconds'),
       'PIN' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {employees} * 3)
INSERT INTO payroll_adjustments (user_id, kind, amount_cents, period, note, created_by)
SELECT 1 + i % {employees}, CASE i % 3 WHEN 0 THEN 'BONUS' WHEN 1 THEN 'DEDUCTION' ELSE 'ADVANCE' END,
       1000 + i, '2025-12', 'n', 1 FROM n;
ANALYZE;
)sql",
                          fmt::arg("employees", employees), fmt::arg("orders", orders),
                          fmt::arg("order_seconds", order_seconds),
                          fmt::arg("attendance", attendance),
                          fmt::arg("attendance_minutes", attendance_minutes)));
    tx.commit();
}

struct YearFile {
    YearFile() {
        // Must come first: user 1 and the attendance counted below exist only once this has run.
        seed_year(*file.conn);
        owner = file.caller(1);
        // December at UTC+2 runs from 22:00Z on 30 November. Comparing as text works because the
        // seed writes the same fixed-width form. Rounds 732 to 799 fall inside, giving 68 × 30 =
        // 2,040 rows.
        in_month = db::query_value<std::int64_t>(
                       *file.conn,
                       "SELECT COUNT(*) FROM attendance_records WHERE clock_in_at >= "
                       "'2025-11-30T22:00:00Z' AND clock_in_at < '2025-12-31T22:00:00Z'")
                       .value_or(0);
    }
    test_support::DbFile file;
    auth::SessionUser owner;
    std::int64_t in_month = 0;
};

YearFile& year() {
    static YearFile f;
    return f;
}

void BM_Payroll(benchmark::State& state) {
    auto& f = year();
    // A fixed instant after the month's end keeps the input the same whatever day the benchmark
    // runs.
    const auto now = hr::parse_instant("2026-01-05T12:00:00Z");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            hr::compute_payroll(*f.file.conn, f.owner, "2025-12", kCairo, now));
    }
    state.counters["attendance"] = static_cast<double>(f.in_month);
}
GUARDED_BENCHMARK(BM_Payroll)->Unit(benchmark::kMillisecond);

}  // namespace
