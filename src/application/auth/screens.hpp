#pragma once
// Screen keys, the default screens of each role, the effective screens of a role (defaults
// changed by the stored role permissions) and the screen check that guards the commands.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "core/fields.hpp"
#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace permissions {

using core::field;
using core::to_json;

using auth::Role;
using auth::ScreenSet;
using auth::SessionUser;

using ScreenKey = std::string_view;

// Every screen key, in the order of the owner's defaults and of the permission matrix.
inline constexpr std::array<ScreenKey, 24> kScreenKeys{
    "POS",       "BAR",         "INBOX",     "TABLES",        "RETURNS",  "CUSTOMERS",
    "PROMOTIONS", "REPORTS",    "EXPENSES",  "CATALOG",       "USERS",    "HR",
    "INVENTORY", "STOCKTAKE",   "MOVEMENTS", "RAW_MATERIALS", "RECIPES",  "SUPPLIERS",
    "PURCHASES", "STORE",       "PRINTERS",  "APPEARANCE",    "ONLINE",   "BACKUP"};

// Never open to a manager or cashier, whatever is stored.
inline constexpr std::array<ScreenKey, 4> OWNER_ONLY_SCREENS{"USERS", "STORE", "BACKUP",
                                                             "ONLINE"};

// Shown as such in the permission matrix; changes no check.
inline constexpr std::array<ScreenKey, 4> SENSITIVE_SCREENS{"HR", "REPORTS", "EXPENSES",
                                                            "PURCHASES"};

inline constexpr std::array<ScreenKey, 18> kManagerDefaultScreens{
    "POS",       "BAR",       "INBOX",     "TABLES",        "RETURNS", "CUSTOMERS",
    "PROMOTIONS", "EXPENSES", "CATALOG",   "INVENTORY",     "STOCKTAKE", "MOVEMENTS",
    "RAW_MATERIALS", "RECIPES", "SUPPLIERS", "PURCHASES",   "PRINTERS", "APPEARANCE"};

inline constexpr std::array<ScreenKey, 6> kCashierDefaultScreens{"POS",    "BAR",     "INBOX",
                                                                  "TABLES", "RETURNS", "EXPENSES"};

struct DefaultRoleScreens {
    std::span<const ScreenKey> manager;
    std::span<const ScreenKey> cashier;
};
inline constexpr DefaultRoleScreens DEFAULT_ROLE_SCREENS{kManagerDefaultScreens,
                                                         kCashierDefaultScreens};

// The refusal of every screen check; there is no text per screen.
inline constexpr std::string_view kScreenRefused =
    "الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";

// One row of the permission matrix, keys in this order.
struct RolePermissionRowDto {
    std::string tab;
    bool manager = false;
    bool cashier = false;
    bool owner_only = false;
    bool sensitive = false;

    static constexpr auto fields = std::tuple{
        field("tab", &RolePermissionRowDto::tab),
        field("manager", &RolePermissionRowDto::manager),
        field("cashier", &RolePermissionRowDto::cashier),
        field("ownerOnly", &RolePermissionRowDto::owner_only),
        field("sensitive", &RolePermissionRowDto::sensitive)};
};

// Byte-for-byte one of the 24 keys.
bool is_known_screen(std::string_view text);
bool is_owner_only_screen(std::string_view text);
bool is_sensitive_screen(std::string_view text);

// The role's defaults as a set: all 24 keys for an owner.
ScreenSet default_screens(Role role);

// Keeps the keys that are known and not owner-only.
ScreenSet keep_grantable_screens(ScreenSet screens);

// The effective screens of the role. Reads role_permissions for a manager or cashier only.
// Throws core::AppError::Database with SQLite's text; no partial set is returned.
ScreenSet load_role_screens(db::Connection& conn, Role role);

// A caller whose screens are the role's defaults.
SessionUser build_session_user(std::int64_t user_id, std::string username, std::string full_name,
                               Role role, std::string token);

// Replaces the screens of a manager or cashier with the loaded set; an owner keeps all 24.
SessionUser apply_role_screens(SessionUser user, ScreenSet loaded);

// Throws core::AppError::AccessDenied with kScreenRefused unless the caller may open the screen.
void require_screen(const SessionUser& user, std::string_view screen);
bool can_open_screen(const SessionUser& user, std::string_view screen) noexcept;

RolePermissionRowDto permission_row(ScreenKey key, const ScreenSet& manager,
                                    const ScreenSet& cashier);

}  // namespace permissions
