#pragma once
// The drawer movements staff enter by hand on their own open shift: a pay-in (cash put into
// the drawer) and a cash drop (cash taken to the safe, never more than the drawer holds).

#include <cstdint>
#include <string_view>

#include "application/shifts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace shifts {

// Throws core::AppError::NegativeAmount (below 1 cent), Database "Pay-in reason cannot be
// empty", NoActiveShiftForCheckout (unknown shift), Database "Shift is already closed",
// ShiftOwnershipMismatch (not the caller's shift), Database.
DrawerMovementDto record_pay_in(db::Connection& conn, std::int64_t shift_id,
                                std::int64_t amount_cents, std::string_view reason,
                                const auth::SessionUser& user);

// As the pay-in ("Cash drop reason cannot be empty"), checked inside its transaction, and
// core::AppError::InsufficientDrawerCash above the expected cash, with the errors of
// expected_drawer_cash.
DrawerMovementDto record_cash_drop(db::Connection& conn, std::int64_t shift_id,
                                   std::int64_t amount_cents, std::string_view reason,
                                   const auth::SessionUser& user);

}  // namespace shifts
