#pragma once
// Opening a shift with its float, and the float the counter suggests for the next one.
//
// A cashier has at most one open shift, and no shift opens while another cashier's is open
// on the device, so the drawer is never shared by two open shifts.

#include <cstdint>
#include <optional>

#include "application/shifts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace shifts {

// Opens the caller's own shift and answers it as read back. Throws, before anything is
// written: core::AppError::NegativeAmount, ShiftOwnershipMismatch (a shift for someone else),
// ShiftAlreadyOpen, Validation (another cashier's shift is open); Database.
ShiftDto open_shift(db::Connection& conn, std::int64_t cashier_id, std::int64_t opening_cash_cents,
                    const auth::SessionUser& user);

// The insert alone, in its own BEGIN IMMEDIATE … COMMIT; returns the new id. A failure is the
// database's own error, its SQLite codes kept, so the caller can tell a constraint violation.
std::int64_t open_shift_tx(db::Connection& conn, std::int64_t cashier_id,
                           std::int64_t opening_cash_cents);

// The float kept by the newest closed shift, whoever closed it; nothing when there is no
// closed shift or it kept none. Throws core::AppError::Database.
std::optional<std::int64_t> suggested_float(db::Connection& conn);

}  // namespace shifts
