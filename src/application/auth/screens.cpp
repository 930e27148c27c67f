/*
 * Works out which screens a role may open and checks callers against that set. A role starts from
 * the built-in defaults, the stored permissions add or remove keys, and a final filter drops
 * unknown and owner-only keys. The result travels in SessionUser, where the require functions
 * consult it before a command does its work. An owner bypasses the stored rows and the filter at
 * each step, so no database content can lock him out of a screen.
 */
#include "application/auth/screens.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/auth/detail.hpp"
#include "application/auth/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace permissions {

namespace {

// Never open to a manager or cashier, whatever is stored.
constexpr std::array<ScreenKey, 4> OWNER_ONLY_SCREENS{"USERS", "STORE", "BACKUP", "ONLINE"};

// Shown as such in the permission matrix; changes no check.
constexpr std::array<ScreenKey, 4> SENSITIVE_SCREENS{"HR", "REPORTS", "EXPENSES", "PURCHASES"};

// May name sensitive screens, as EXPENSES and PURCHASES are here, but an owner-only key would be
// filtered out again by load_role_screens.
constexpr std::array<ScreenKey, 18> kManagerDefaultScreens{
    "POS",           "BAR",      "INBOX",     "TABLES",    "RETURNS",   "CUSTOMERS",
    "PROMOTIONS",    "EXPENSES", "CATALOG",   "INVENTORY", "STOCKTAKE", "MOVEMENTS",
    "RAW_MATERIALS", "RECIPES",  "SUPPLIERS", "PURCHASES", "PRINTERS",  "APPEARANCE"};

constexpr std::array<ScreenKey, 6> kCashierDefaultScreens{"POS",    "BAR",     "INBOX",
                                                          "TABLES", "RETURNS", "EXPENSES"};

// The spans only point at the arrays above, which live as long as the program.
struct DefaultRoleScreens {
    std::span<const ScreenKey> manager;
    std::span<const ScreenKey> cashier;
};
constexpr DefaultRoleScreens DEFAULT_ROLE_SCREENS{kManagerDefaultScreens, kCashierDefaultScreens};

// An exact, case-sensitive comparison: "pos" does not match "POS".
template <std::size_t N>
bool contains(const std::array<ScreenKey, N>& keys, std::string_view text) {
    return std::find(keys.begin(), keys.end(), text) != keys.end();
}

ScreenSet to_set(std::span<const ScreenKey> keys) {
    ScreenSet out;
    for (const auto key : keys) out.emplace(key);
    return out;
}

bool is_sensitive_screen(std::string_view text) { return contains(SENSITIVE_SCREENS, text); }

}  // namespace

bool is_known_screen(std::string_view text) { return contains(kScreenKeys, text); }
bool is_owner_only_screen(std::string_view text) { return contains(OWNER_ONLY_SCREENS, text); }

ScreenSet default_screens(Role role) {
    switch (role.value()) {
        case Role::Owner: return to_set(kScreenKeys);
        case Role::Manager: return to_set(DEFAULT_ROLE_SCREENS.manager);
        case Role::Cashier: return to_set(DEFAULT_ROLE_SCREENS.cashier);
    }
    // Reached only by a value outside the three roles; the empty set then grants nothing.
    return {};
}

namespace {

// Keeps the keys that are known and not owner-only.
ScreenSet keep_grantable_screens(ScreenSet screens) {
    // True means the key is dropped. Sensitive keys are not tested, so a stored grant of one takes
    // effect.
    std::erase_if(screens, [](const std::string& key) {
        return !is_known_screen(key) || is_owner_only_screen(key);
    });
    return screens;
}

}  // namespace

ScreenSet load_role_screens(db::Connection& conn, Role role) {
    if (role == Role::Owner) return default_screens(role);

    // All rows are read before any is applied, so a row that cannot be read leaves no half
    // computed set behind.
    std::vector<std::pair<std::string, std::int64_t>> rows;
    auto st = conn.cached("SELECT tab, allowed FROM role_permissions WHERE role = ?1");
    st.bind(1, role.text());
    while (st.step()) rows.emplace_back(db::column_text(st, 0), db::column_int64(st, 1));

    // The rows are changes to the defaults, not a full list. For a cashier with BAR set to 0 and
    // USERS set to 1, BAR leaves the six defaults, USERS joins them, and the filter at the end
    // takes USERS out again, which leaves five.
    ScreenSet screens = default_screens(role);
    for (auto& [tab, allowed] : rows) {
        // Only the value 1 grants; 0 or any other number removes the key, and removing an absent
        // key does nothing.
        if (allowed == 1) {
            screens.insert(std::move(tab));
        } else {
            screens.erase(tab);
        }
    }
    return keep_grantable_screens(std::move(screens));
}

SessionUser build_session_user(std::int64_t user_id, std::string username, std::string full_name,
                               Role role, std::string token) {
    return SessionUser{.user_id = user_id,
                       .username = std::move(username),
                       .full_name = std::move(full_name),
                       .role = role,
                       .token = std::move(token),
                       .screens = default_screens(role)};
}

// For an owner the loaded set is discarded and the screens already in the user stay.
SessionUser apply_role_screens(SessionUser user, ScreenSet loaded) {
    if (user.role != Role::Owner) user.screens = std::move(loaded);
    return user;
}

bool can_open_screen(const SessionUser& user, std::string_view screen) noexcept {
    if (user.role == Role::Owner) return true;
    // Tested before the set, so an owner-only key that got into user.screens by another way still
    // opens nothing.
    if (is_owner_only_screen(screen)) return false;
    // The set's transparent comparison accepts the view directly, so no temporary string is built.
    return user.screens.find(screen) != user.screens.end();
}

void require_screen(const SessionUser& user, std::string_view screen) {
    if (!can_open_screen(user, screen))
        throw core::AppError::AccessDenied(core::texts::auth::kScreenRefused);
}

// One permitted screen is enough; the refusal comes only after the whole list has been tried.
void require_any_screen(const SessionUser& user, std::span<const std::string_view> screens) {
    if (screens.empty()) return;
    for (const auto screen : screens)
        if (can_open_screen(user, screen)) return;
    throw core::AppError::AccessDenied(core::texts::auth::kScreenRefused);
}

// The two role columns come from the sets passed in, while the last two flags depend on the key
// alone.
RolePermissionRowDto permission_row(ScreenKey key, const ScreenSet& manager,
                                    const ScreenSet& cashier) {
    return RolePermissionRowDto{.tab = std::string(key),
                                .manager = manager.contains(key),
                                .cashier = cashier.contains(key),
                                .owner_only = is_owner_only_screen(key),
                                .sensitive = is_sensitive_screen(key)};
}

}  // namespace permissions
