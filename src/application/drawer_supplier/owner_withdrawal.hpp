#pragma once
// Cash handed from the drawer to the owner: booked as a drop on an open shift (never more than
// the drawer holds) or, by an owner or manager, late on a closed one, whose stored expected
// cash then follows.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "application/shifts/records.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace drawer_supplier {

using core::field;
using core::to_json;

struct OwnerWithdrawalDto {
    std::int64_t amount_cents = 0;
    std::optional<std::string> taken_by{};  // the first active owner when not given
    std::optional<std::string> notes{};
    std::optional<std::int64_t> shift_id{};  // the caller's active shift when not given

    static constexpr auto fields =
        std::tuple{field("amountCents", &OwnerWithdrawalDto::amount_cents, bounds::kAmountCents),
                   field("takenBy", &OwnerWithdrawalDto::taken_by, bounds::kWithdrawalTaker),
                   field("notes", &OwnerWithdrawalDto::notes, bounds::kWithdrawalNote),
                   field("shiftId", &OwnerWithdrawalDto::shift_id, bounds::kLookedUpId)};
};

// Throws core::AppError::Validation (amount, text lengths, the shift's refusals),
// AccessDenied, InsufficientDrawerCash (open shift only), the errors of
// shifts::expected_drawer_cash, Database. Nothing stays of a refused withdrawal.
shifts::DrawerMovementDto record_owner_withdrawal(db::Connection& conn,
                                                  const OwnerWithdrawalDto& input,
                                                  const auth::SessionUser& user);

}  // namespace drawer_supplier
