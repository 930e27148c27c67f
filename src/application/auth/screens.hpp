#pragma once
// The screens of a role (its defaults changed by the stored role permissions), the screen check
// that guards the commands, and the rows of the permission matrix.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "application/auth/session_user.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace permissions {

using core::field;
using core::to_json;

using auth::Role;
using auth::ScreenSet;
using auth::SessionUser;

using ScreenKey = std::string_view;

// One row of the permission matrix, keys in this order.
struct RolePermissionRowDto {
    std::string tab;
    bool manager = false;
    bool cashier = false;
    bool owner_only = false;
    bool sensitive = false;

    static constexpr auto fields = std::tuple{field("tab", &RolePermissionRowDto::tab),
                                              field("manager", &RolePermissionRowDto::manager),
                                              field("cashier", &RolePermissionRowDto::cashier),
                                              field("ownerOnly", &RolePermissionRowDto::owner_only),
                                              field("sensitive", &RolePermissionRowDto::sensitive)};
};

// The role's defaults as a set: all 24 keys for an owner.
ScreenSet default_screens(Role role);

// The effective screens of the role. Reads role_permissions for a manager or cashier only.
// Throws core::AppError::Database with SQLite's text; no partial set is returned.
ScreenSet load_role_screens(db::Connection& conn, Role role);

// A caller whose screens are the role's defaults.
SessionUser build_session_user(std::int64_t user_id, std::string username, std::string full_name,
                               Role role, std::string token);

// Replaces the screens of a manager or cashier with the loaded set; an owner keeps all 24.
SessionUser apply_role_screens(SessionUser user, ScreenSet loaded);

// Throws core::AppError::AccessDenied with the one screen refusal unless the caller may open
// the screen.
void require_screen(const SessionUser& user, std::string_view screen);
bool can_open_screen(const SessionUser& user, std::string_view screen) noexcept;
// The same refusal unless the caller may open one of the screens; an empty list passes.
void require_any_screen(const SessionUser& user, std::span<const std::string_view> screens);

RolePermissionRowDto permission_row(ScreenKey key, const ScreenSet& manager,
                                    const ScreenSet& cashier);

}  // namespace permissions
