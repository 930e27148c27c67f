/*
 * Reads the staff list out of accounts, profiles and open attendance in one query, and writes one
 * profile back as a whole. Both entry points ask for HR rights before touching the database. A
 * save runs its checks first and opens its transaction only when they have passed, so a refused
 * input writes nothing.
 */
#include "application/hr/employees.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/hr/rules.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

std::vector<EmployeeDto> list_employees(db::Connection& conn, const auth::SessionUser& user) {
    require_hr(user);
    // The LEFT JOIN keeps accounts that have no profile yet, and COALESCE gives them monthly pay
    // with zero amounts; phone, hire date and notes stay empty. The subquery finds the clock-in of
    // a row still open, or NULL when the employee is not clocked in.
    auto st = conn.cached(
        "SELECT u.id, u.username, u.full_name, u.role, u.is_active, COALESCE(p.job_title, ''), "
        "p.phone, p.hire_date, COALESCE(p.pay_type, 'MONTHLY'), "
        "COALESCE(p.monthly_salary_cents, 0), COALESCE(p.hourly_rate_cents, 0), p.notes, "
        "(SELECT clock_in_at FROM attendance_records a WHERE a.user_id = u.id AND "
        "a.clock_out_at IS NULL) FROM users u LEFT JOIN employee_profiles p ON p.user_id = u.id "
        "ORDER BY u.is_active DESC, u.full_name ASC");
    std::vector<EmployeeDto> out;
    while (st.step()) {
        // Filled by position: the order of the selected columns, the indexes here and the order of
        // the members of EmployeeDto must change together.
        out.push_back(EmployeeDto{
            db::column_int64(st, 0), db::column_text(st, 1), db::column_text(st, 2),
            db::column_text(st, 3), db::column_int64(st, 4) != 0, db::column_text(st, 5),
            db::column_opt_text(st, 6), db::column_opt_text(st, 7), db::column_text(st, 8),
            db::column_int64(st, 9), db::column_int64(st, 10), db::column_opt_text(st, 11),
            db::column_opt_text(st, 12)});
    }
    return out;
}

void upsert_profile(db::Connection& conn, const auth::SessionUser& user,
                    const UpsertEmployeeProfileDto& input) {
    require_hr(user);
    kept::hold(conn, input, input.user_id);
    if (input.pay_type != kPayMonthly && input.pay_type != kPayHourly) {
        throw core::AppError::Validation(core::texts::hr::kBadPayType);
    }
    // Both amounts are checked whichever pay type is chosen, since both are stored.
    if (input.monthly_salary_cents < 0 || input.hourly_rate_cents < 0) {
        throw core::AppError::NegativeAmount();
    }
    // A missing or empty hire date is allowed and skips the parse; other text must read as an ISO
    // date.
    if (input.hire_date && !input.hire_date->empty() &&
        !time_text::parse_iso_date(*input.hire_date)) {
        throw core::AppError::Validation(core::texts::hr::kBadHireDate);
    }
    // Looked up before the write, so that an unknown id is answered as a validation error in the
    // user's words.
    const auto exists = db::query_value<std::int64_t>(
        conn, "SELECT EXISTS(SELECT 1 FROM users WHERE id = ?1)", input.user_id);
    if (exists.value_or(0) == 0) throw core::AppError::Validation(core::texts::hr::kUserNotFound);

    const std::string job_title{helpers::trim_white_space(input.job_title)};
    db::Transaction tx(conn);
    // The first save of an employee inserts, later ones overwrite the row with the same user_id.
    // An optional text left out of the input therefore replaces the stored one instead of keeping
    // it.
    db::run(conn,
            "INSERT INTO employee_profiles (user_id, job_title, phone, hire_date, pay_type, "
            "monthly_salary_cents, hourly_rate_cents, notes, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, datetime('now')) "
            "ON CONFLICT(user_id) DO UPDATE SET job_title = excluded.job_title, "
            "phone = excluded.phone, hire_date = excluded.hire_date, "
            "pay_type = excluded.pay_type, monthly_salary_cents = excluded.monthly_salary_cents, "
            "hourly_rate_cents = excluded.hourly_rate_cents, notes = excluded.notes, "
            "updated_at = excluded.updated_at",
            input.user_id, job_title, helpers::trimmed_non_empty(input.phone),
            helpers::trimmed_non_empty(input.hire_date), input.pay_type, input.monthly_salary_cents,
            input.hourly_rate_cents, helpers::trimmed_non_empty(input.notes));
    // Written before the commit, so the profile change and its audit entry are stored together.
    insert_audit(conn, user, "HR_PROFILE_UPDATED", "employee_profiles",
                 std::to_string(input.user_id),
                 {{"payType", input.pay_type},
                  {"monthlySalaryCents", input.monthly_salary_cents},
                  {"hourlyRateCents", input.hourly_rate_cents}});
    tx.commit();
}

}  // namespace hr
