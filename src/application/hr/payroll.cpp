/*
 * Forms the pay of a month for the whole staff and records the payment of one employee. Each
 * listed employee gets either the figures stored when the month was paid or figures worked out
 * from attendance, adjustments and the profile, so later changes to a profile do not alter a paid
 * month. Marking a month paid runs the same computation again, picks out the one row and stores
 * it. Amounts are whole cents, and the sums are checked for overflow.
 */
#include "application/hr/payroll.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/order_rows.hpp"
#include "application/common/sums.hpp"
#include "application/hr/adjustments.hpp"
#include "application/hr/employees.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

namespace {

// Fills only what the payment froze; compute_payroll adds the name, job title and sales
// afterwards. No row for the employee and month gives nullopt, meaning unpaid.
std::optional<PayrollRowDto> stored_payment(db::Connection& conn, std::int64_t user_id,
                                            std::string_view period) {
    auto st = conn.cached(
        "SELECT pay_type, days_worked, worked_minutes, base_cents, bonuses_cents, "
        "deductions_cents, advances_cents, net_cents, paid_at FROM payroll_payments "
        "WHERE user_id = ?1 AND period = ?2");
    st.bind_all(user_id, period);
    if (!st.step()) return std::nullopt;
    PayrollRowDto row;
    row.pay_type = db::column_text(st, 0);
    row.days_worked = db::column_int64(st, 1);
    row.worked_minutes = db::column_int64(st, 2);
    row.base_cents = db::column_int64(st, 3);
    row.bonuses_cents = db::column_int64(st, 4);
    row.deductions_cents = db::column_int64(st, 5);
    row.advances_cents = db::column_int64(st, 6);
    row.net_cents = db::column_int64(st, 7);
    row.paid_at = db::column_text(st, 8);
    return row;
}

struct Worked {
    std::int64_t minutes = 0;
    std::int64_t days = 0;
};

// The employee's attendance cut to the month: whole minutes per row, and the local days on
// which a cut interval starts.
Worked worked_in(db::Connection& conn, std::int64_t user_id, const Period& month,
                 long offset_seconds, Instant now) {
    using namespace std::chrono;
    // Picks each row that touches the month, including one begun before it or ending after it. The
    // instants are compared as text, and '9999' makes an open row sort after the month's start.
    auto st = conn.cached(
        "SELECT clock_in_at, clock_out_at FROM attendance_records WHERE user_id = ?1 AND "
        "clock_in_at < ?2 AND COALESCE(clock_out_at, '9999') > ?3");
    st.bind_all(user_id, month.end_text, month.start_text);
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
    while (st.step()) rows.emplace_back(db::column_text(st, 0), db::column_opt_text(st, 1));
    // The rows are copied out and the statement is reset before parse_instant, which can throw on
    // an unreadable time.
    st.reset();

    Worked w;
    std::set<std::int64_t> days;
    for (const auto& [in_text, out_text] : rows) {
        // Cutting to the month splits a shift between two payrolls. With a zero offset, 22:00 on
        // 31 January to 06:00 on 1 February gives January 120 minutes and February 360, and each
        // month counts one day.
        const auto start = std::max(parse_instant(in_text), month.start);
        const auto end = std::min(out_text ? parse_instant(*out_text) : now, month.end);
        // Nothing is left when the clock-in lies after `now`, or when the month has not begun yet
        // and the row is open.
        if (start >= end) continue;
        // Seconds are dropped per row and not from the total: two rows of 90 seconds give 2
        // minutes, not 3.
        w.minutes = checked_add(w.minutes, duration_cast<seconds>(end - start).count() / 60);
        // The offset is added before rounding down to a day, so 23:30 UTC at +7200 seconds counts
        // for the next local day. The set counts two shifts begun on one day once.
        days.insert(
            floor<std::chrono::days>(start + seconds{offset_seconds}).time_since_epoch().count());
    }
    w.days = static_cast<std::int64_t>(days.size());
    return w;
}

struct Sales {
    std::int64_t orders = 0;
    std::int64_t cents = 0;
};

// Completed orders of the month by cashier, in one pass over the month's orders. The dates of
// the bounds narrow the rows by the creation-time index first (both stored forms begin with the
// UTC date); datetime() then compares the instants exactly.
#define PAYROLL_MONTH_SALES                                                    \
    "created_at >= date(?1) AND created_at < date(?2, '+1 day') AND "          \
    "order_status = 'COMPLETED' AND datetime(created_at) >= datetime(?1) AND " \
    "datetime(created_at) < datetime(?2) AND cashier_id IS NOT NULL"
// The extra day on the upper bound keeps the last UTC date in the first narrowing: an end of 22:00
// on 31 January admits rows dated 31 January, and datetime() then cuts them at 22:00. A cashier
// without such orders has no entry in the map.
std::map<std::int64_t, Sales> sales_by_cashier(db::Connection& conn, const Period& month) {
    // The macro gives the sum and this description the same condition, so a row named on overflow
    // is one that was really summed.
    constexpr sums::Rows kSales{"orders", "total_cents", PAYROLL_MONTH_SALES};
    std::map<std::int64_t, Sales> out;
    sums::naming_rows(
        conn, {kSales}, "Payroll sales total exceeds i64 bounds",
        [&] {
            auto st = conn.cached(
                "SELECT cashier_id, COUNT(*), COALESCE(SUM(total_cents), 0) FROM orders "
                "WHERE " PAYROLL_MONTH_SALES " GROUP BY cashier_id");
            st.bind_all(month.start_text, month.end_text);
            while (st.step())
                out[db::column_int64(st, 0)] = Sales{db::column_int64(st, 1), sums::total(st, 2)};
        },
        month.start_text, month.end_text);
    return out;
}
#undef PAYROLL_MONTH_SALES

constexpr const char* kPayOverflow = "Payroll total exceeds i64 bounds";

// What a month's pay is formed from, bound with the employee and the month, for naming the row
// to correct (the salary's rows take the month too, unused, as every list is bound alike).
constexpr sums::Rows kMonthAdjustments{"payroll_adjustments", "amount_cents",
                                       "user_id = ?1 AND period = ?2 AND cancelled_at IS NULL"};
constexpr sums::Rows kMonthlySalary{"employee_profiles", "monthly_salary_cents",
                                    "user_id = ?1 AND pay_type = 'MONTHLY' AND ?2 IS NOT NULL"};
// The second text is a phrase and not a column name, and the condition is empty: this one goes to
// sums::of_row, which is given the employee's id.
constexpr sums::Rows kHourlyPay{"employee_profiles", "hourly_rate_cents times the minutes worked",
                                ""};

}  // namespace

std::vector<PayrollRowDto> compute_payroll(db::Connection& conn, const auth::SessionUser& user,
                                           std::string_view period, long offset_seconds,
                                           Instant now) {
    // This call also makes the access check, so it must stay ahead of the other reads.
    const auto employees = list_employees(conn, user);
    const auto month = parse_period(period, offset_seconds);
    const auto sales = sales_by_cashier(conn, month);
    std::vector<PayrollRowDto> out;
    for (const auto& e : employees) {
        auto stored = stored_payment(conn, e.user_id, month.key);
        const auto worked = worked_in(conn, e.user_id, month, offset_seconds, now);
        const auto found = sales.find(e.user_id);
        const auto sold = found == sales.end() ? Sales{} : found->second;
        const auto orders = sold.orders;
        PayrollRowDto row;
        if (stored) {
            row = std::move(*stored);
        } else {
            row.pay_type = e.pay_type;
            row.days_worked = worked.days;
            row.worked_minutes = worked.minutes;
            row.bonuses_cents = sum_adjustments(conn, e.user_id, month.key, "BONUS");
            row.deductions_cents = sum_adjustments(conn, e.user_id, month.key, "DEDUCTION");
            row.advances_cents = sum_adjustments(conn, e.user_id, month.key, "ADVANCE");
            const bool adjusted =
                row.bonuses_cents != 0 || row.deductions_cents != 0 || row.advances_cents != 0;
            // Leaves out an inactive employee only when minutes, orders and adjustments are all
            // zero. An active one is listed even with an empty month.
            if (worked.minutes == 0 && !e.is_active && orders == 0 && !adjusted) continue;
            // Hourly pay multiplies before dividing, so a fraction of a cent is lost only once:
            // 1550 cents an hour for 50 minutes is 77500 / 60 = 1291, while dividing first would
            // give 25 * 50 = 1250. A monthly salary is taken whole, whatever the days worked.
            row.base_cents =
                e.pay_type == kPayHourly
                    ? sums::of_row(
                          kPayOverflow, kHourlyPay, e.user_id,
                          [&] { return checked_mul(e.hourly_rate_cents, worked.minutes); }) /
                          60
                    : e.monthly_salary_cents;
            // Base 200000 with bonuses 10000, deductions 5000 and advances 30000 gives 175000. The
            // result may fall below zero, as nothing here raises it to 0.
            row.net_cents = sums::naming_largest(
                conn, {kMonthAdjustments, kMonthlySalary}, kPayOverflow,
                [&] {
                    return helpers::checked_sub(
                        checked_add(row.bonuses_cents, row.base_cents),
                        checked_add(row.deductions_cents, row.advances_cents), kPayOverflow);
                },
                e.user_id, month.key);
        }
        // Set for paid and unpaid rows alike, so the name, activity and sales of a paid month are
        // current values beside its frozen pay.
        row.user_id = e.user_id;
        row.full_name = e.full_name;
        row.job_title = e.job_title;
        row.is_active = e.is_active;
        row.orders_count = orders;
        row.sales_cents = sold.cents;
        out.push_back(std::move(row));
    }
    return out;
}

PayrollRowDto mark_paid(db::Connection& conn, const auth::SessionUser& user, std::int64_t employee,
                        std::string_view period, long offset_seconds, Instant now) {
    require_hr(user);
    const auto month = parse_period(period, offset_seconds);
    const auto rows = compute_payroll(conn, user, month.key, offset_seconds, now);
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const PayrollRowDto& r) { return r.user_id == employee; });
    // An id that is not on the staff list and an inactive employee left out of the month both end
    // here.
    if (found == rows.end()) {
        throw core::AppError::Validation(core::texts::hr::kNoPayrollRow);
    }
    // Of the rows computed above, only those read from a stored payment carry paid_at.
    if (found->paid_at) throw core::AppError::Validation(core::texts::hr::kMonthPaid);
    // An open row begun before the month's end could still add time to the month, so it blocks the
    // payment. One opened on 3 February does not block January, but one left open since December
    // does.
    const auto open = db::query_value<std::int64_t>(
        conn,
        "SELECT EXISTS(SELECT 1 FROM attendance_records WHERE user_id = ?1 AND "
        "clock_out_at IS NULL AND clock_in_at < ?2)",
        employee, month.end_text);
    if (open.value_or(0) != 0) {
        throw core::AppError::Validation(core::texts::hr::kStillClockedIn);
    }

    // The stored row and the returned one share this copy, so the caller gets the very figures and
    // time that were written.
    auto row = *found;
    row.paid_at = instant_text(now);
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO payroll_payments (user_id, period, pay_type, days_worked, "
            "worked_minutes, base_cents, bonuses_cents, deductions_cents, advances_cents, "
            "net_cents, paid_at, paid_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
            "?12)",
            employee, month.key, row.pay_type, row.days_worked, row.worked_minutes, row.base_cents,
            row.bonuses_cents, row.deductions_cents, row.advances_cents, row.net_cents,
            *row.paid_at, user.user_id);
    // The audit key joins employee and month, as the payment is looked up by that pair. It is
    // committed together with the payment.
    insert_audit(conn, user, "HR_PAYROLL_PAID", "payroll_payments",
                 std::to_string(employee) + ":" + month.key, {{"netCents", row.net_cents}});
    tx.commit();
    return row;
}

}  // namespace hr
