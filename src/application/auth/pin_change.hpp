#pragma once
// Replacing a stored PIN: a user changes his own after proving the current one, or an owner
// sets a new one for any account.
//
// Either way every open session of the account ends, because whoever held the old PIN may
// hold those sessions too.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "application/auth/pin.hpp"
#include "application/auth/session_user.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

using core::field;
using core::to_json;

struct ChangePinDto {
    std::string old_pin;
    std::string new_pin;

    static constexpr auto fields =
        std::tuple{field("oldPin", &ChangePinDto::old_pin, bounds::kWholeToken),
                   field("newPin", &ChangePinDto::new_pin, bounds::kWholeToken)};
};

struct ResetPinDto {
    std::int64_t user_id = 0;
    std::string new_pin;

    static constexpr auto fields =
        std::tuple{field("userId", &ResetPinDto::user_id, bounds::kLookedUpId),
                   field("newPin", &ResetPinDto::new_pin, bounds::kWholeToken)};
};

// The caller's own PIN, the old one checked under the lockout guard (keyed by the caller's
// user name, shared with login). Throws core::AppError::UserDeactivated, core::AppError::Validation
// (the lockout), core::AppError::InvalidPinFormat ("Incorrect old PIN" or the format rule),
// core::AppError::Database.
void change_pin(db::Connection& conn, const ChangePinDto& input, const SessionUser& caller);
void change_pin(db::Connection& conn, const ChangePinDto& input, const SessionUser& caller,
                pin_guard::Guard& guard, int pin_cost);

// An owner sets the PIN of any account (active or not, his own included); the lockout guard
// is left as it is. Throws core::AppError::AccessDenied, core::AppError::InvalidPinFormat,
// core::AppError::Database ("User ID {} not found" among them).
void reset_user_pin(db::Connection& conn, std::int64_t user_id, std::string_view new_pin,
                    const SessionUser& caller, int pin_cost = kPinHashCost);

}  // namespace auth
