#pragma once
// The owner's matrix of which screens the manager and cashier roles may open, and the screens
// a caller sees.
//
// A change applies from each user's next command: the session check recomputes the screens
// every time, so nothing here touches sessions.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace permissions {

using core::field;
using core::to_json;

// What the permission commands show instead of the service's English refusal.
inline constexpr std::string_view kOwnerOnlyMatrix = "الصلاحيات للمالك بس.";

struct SetTabPermissionDto {
    std::string role;
    std::string tab;
    bool allowed = false;

    static constexpr auto fields =
        std::tuple{field("role", &SetTabPermissionDto::role, bounds::kFixedChoice),
                   field("tab", &SetTabPermissionDto::tab, bounds::kFixedChoice),
                   field("allowed", &SetTabPermissionDto::allowed)};
};

// The 24 rows in screen-key order. Owner only: core::AppError::AccessDenied;
// core::AppError::Database.
std::vector<RolePermissionRowDto> list_role_permissions(db::Connection& conn,
                                                        const SessionUser& caller);

// Opens or closes one screen for MANAGER or CASHIER and answers the matrix read afterwards.
// Every accepted call writes its row and an audit row, also when nothing changes. Throws
// core::AppError::AccessDenied, core::AppError::Validation (role, key, closing "POS", opening an
// owner-only screen), core::AppError::Database.
std::vector<RolePermissionRowDto> set_role_permission(db::Connection& conn,
                                                      const SetTabPermissionDto& input,
                                                      const SessionUser& caller);

// The caller's screens: all 24 in screen-key order for an owner, else the effective screens in
// ascending byte order.
std::vector<std::string> caller_tabs(const SessionUser& caller);

}  // namespace permissions
