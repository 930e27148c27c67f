/*
 * Reads and changes the screen matrix of the manager and cashier roles. A change passes the owner
 * check and check_change before anything is written, then the permission row and its audit row are
 * stored in one transaction, and the answer is the matrix read back after the commit. caller_tabs
 * stays apart from the database and relies on the screens already held by the session user.
 */
#include "application/auth/permissions.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/auth/detail.hpp"
#include "application/auth/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace permissions {

namespace {

// OWNER is refused like any unknown role, so an owner's access cannot be narrowed here.
void check_change(const SetTabPermissionDto& input) {
    if (input.role != "MANAGER" && input.role != "CASHIER") {
        throw core::AppError::Validation(core::texts::auth::kRoleNotConfigurable);
    }
    if (!is_known_screen(input.tab))
        throw core::AppError::Validation(core::texts::auth::kUnknownScreen);
    // The next two rules work in one direction each: allowing "POS" and closing an owner-only
    // screen both pass.
    if (input.tab == "POS" && !input.allowed)
        throw core::AppError::Validation(core::texts::auth::kPosStaysOpen);
    if (input.allowed && is_owner_only_screen(input.tab)) {
        throw core::AppError::Validation(core::texts::auth::kOwnerOnlyScreen);
    }
}

}  // namespace

std::vector<RolePermissionRowDto> list_role_permissions(db::Connection& conn,
                                                        const SessionUser& caller) {
    auth::require_owner(caller);
    // Each role is loaded once before the loop, so the rows share these two sets instead of
    // querying per screen.
    const ScreenSet manager = load_role_screens(conn, Role::Manager);
    const ScreenSet cashier = load_role_screens(conn, Role::Cashier);
    std::vector<RolePermissionRowDto> rows;
    rows.reserve(kScreenKeys.size());
    for (const auto key : kScreenKeys) rows.push_back(permission_row(key, manager, cashier));
    return rows;
}

std::vector<RolePermissionRowDto> set_role_permission(db::Connection& conn,
                                                      const SetTabPermissionDto& input,
                                                      const SessionUser& caller) {
    auth::require_owner(caller);
    check_change(input);

    // One timestamp serves both writes, so updated_at and the audit row's created_at agree.
    const std::string now = time_text::now_utc_sql();
    // Keys in ascending order, the order of a map's keys.
    const nlohmann::ordered_json details{
        {"allowed", input.allowed}, {"role", input.role}, {"tab", input.tab}};

    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_by, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (role, tab) DO UPDATE SET allowed = excluded.allowed, "
            "updated_by = excluded.updated_by, updated_at = excluded.updated_at",
            input.role, input.tab, std::int64_t{input.allowed ? 1 : 0}, caller.user_id, now);
    // Closing REPORTS for CASHIER gives the entity id "CASHIER:REPORTS" and the details
    // {"allowed":false,"role":"CASHIER","tab":"REPORTS"}.
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'ROLE_PERMISSION_CHANGED', 'role_permissions', ?2, ?3, ?4)",
            caller.user_id, input.role + ":" + input.tab, details.dump(), now);
    tx.commit();

    // Runs after the commit, so an error in this read leaves the change stored.
    return list_role_permissions(conn, caller);
}

std::vector<std::string> caller_tabs(const SessionUser& caller) {
    if (caller.role == Role::Owner) return {kScreenKeys.begin(), kScreenKeys.end()};
    return {caller.screens.begin(), caller.screens.end()};
}

}  // namespace permissions
