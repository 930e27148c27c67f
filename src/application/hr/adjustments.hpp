#pragma once
// Bonuses, deductions and advances of one month: listed, added and cancelled (never deleted),
// and their sums for the payroll.

#include <cstdint>
#include <string_view>
#include <vector>

#include "application/hr/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace hr {

// Every employee's adjustments of the month, cancelled ones included, newest first. A key that
// is no month lists nothing. Throws core::AppError::AccessDenied, Database.
std::vector<AdjustmentDto> list_adjustments(db::Connection& conn, const auth::SessionUser& user,
                                            std::string_view period);

// The new adjustment's id. Throws core::AppError::AccessDenied, Validation (kind, amount, note,
// month key, a paid month), Database (an unknown employee).
std::int64_t add_adjustment(db::Connection& conn, const auth::SessionUser& user,
                            const CreateAdjustmentDto& input, long offset_seconds);

// Throws core::AppError::AccessDenied, Validation (unknown, already cancelled, a paid month),
// Database.
void cancel_adjustment(db::Connection& conn, const auth::SessionUser& user, std::int64_t id);

// The adjustments in force of one kind, 0 when there are none. Throws core::AppError::Database.
std::int64_t sum_adjustments(db::Connection& conn, std::int64_t user_id, std::string_view period,
                             std::string_view kind);

}  // namespace hr
