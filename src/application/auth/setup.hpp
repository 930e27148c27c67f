#pragma once
// First run: while no active owner exists, the store's first owner is created and signed in
// at once. Once an active owner exists the setup refuses.

#include <string>
#include <tuple>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

using core::field;
using core::to_json;

struct SetupInitialAdminDto {
    std::string username;
    std::string full_name;
    std::string pin;

    static constexpr auto fields =
        std::tuple{field("username", &SetupInitialAdminDto::username, bounds::kUsername),
                   field("fullName", &SetupInitialAdminDto::full_name, bounds::kFullName),
                   field("pin", &SetupInitialAdminDto::pin, bounds::kWholeToken)};
};

// Creates the owner and its first session. Throws core::AppError::InvalidCredentials for a blank
// user name or PIN, core::AppError::InvalidPinFormat, core::AppError::AccessDenied once an active
// owner exists, core::AppError::Database (a taken user name included). The answer carries the user
// name and full name as stored, trimmed.
SessionDto setup_initial_admin(db::Connection& conn, const SetupInitialAdminDto& input,
                               int pin_cost = kPinHashCost);

}  // namespace auth
