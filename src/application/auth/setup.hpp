#pragma once
// First run: while no active owner exists, the store's first owner is created and signed in
// at once. Once an active owner exists the setup refuses.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/fields.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/pin.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

using core::field;
using core::to_json;

inline constexpr std::string_view kOwnerAlreadyConfigured = "Initial admin owner already configured";

struct SetupInitialAdminDto {
    std::string username;
    std::string full_name;
    std::string pin;

    static constexpr auto fields = std::tuple{
        field("username", &SetupInitialAdminDto::username),
        field("fullName", &SetupInitialAdminDto::full_name),
        field("pin", &SetupInitialAdminDto::pin)};
};

// Creates the owner and its first session. Throws core::AppError::InvalidCredentials for a blank
// user name or PIN, core::AppError::InvalidPinFormat, core::AppError::AccessDenied once an active owner
// exists, core::AppError::Database (a taken user name included). The answer carries the user name
// and full name as stored, trimmed.
SessionDto setup_initial_admin(db::Connection& conn, const SetupInitialAdminDto& input,
                               int pin_cost = kPinHashCost);

struct FirstOwner {
    std::int64_t user_id = 0;
    std::string session_token;
};

// The owner row and its session in one transaction; nothing remains on a failure. Throws
// core::AppError::Database.
FirstOwner create_first_owner_tx(db::Connection& conn, std::string_view username,
                                 std::string_view full_name, std::string_view pin_hash,
                                 SystemClock::time_point now);

}  // namespace auth
