#pragma once
// The month's payroll, one row per employee with worked days and minutes, completed sales,
// base pay, adjustments and net; a paid month shows its stored payment. Marking a row paid
// stores it and freezes the employee's month.

#include <cstdint>
#include <string_view>
#include <vector>

#include "application/hr/records.hpp"
#include "application/hr/rules.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace hr {

// In the order of the employee list; an inactive employee with nothing in the month is left
// out. Open attendance counts up to `now`. Throws core::AppError::AccessDenied, Validation
// (month key, an unreadable attendance time), ArithmeticOverflow, Database.
std::vector<PayrollRowDto> compute_payroll(db::Connection& conn, const auth::SessionUser& user,
                                           std::string_view period, long offset_seconds,
                                           Instant now);

// The employee's row as stored, paid at `now`. Throws the errors of compute_payroll and
// core::AppError::Validation (no row, already paid, still clocked in from before the month's
// end), Database.
PayrollRowDto mark_paid(db::Connection& conn, const auth::SessionUser& user, std::int64_t employee,
                        std::string_view period, long offset_seconds, Instant now);

}  // namespace hr
