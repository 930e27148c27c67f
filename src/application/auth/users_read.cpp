/*
 * Reads accounts for the owner's list and for single profiles, and answers two questions the write
 * paths ask first: whether a user name is taken and how many active owners there are. The list and
 * the profile select the same six columns and share one row mapper. Both check the caller's right
 * before they query the table, while the other two queries take no caller and leave that check to
 * the code that uses them.
 */
#include "application/auth/users.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "application/auth/detail.hpp"
#include "application/auth/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// Columns are read by position, so both SELECT lists must keep this order.
UserDto map_user_row(const db::Statement& st) {
    return UserDto{.id = db::column_int64(st, 0),
                   .username = db::column_text(st, 1),
                   .full_name = db::column_text(st, 2),
                   .role = db::column_text(st, 3),
                   .is_active = db::column_int64(st, 4) == 1,
                   .created_at = db::column_text(st, 5)};
}

}  // namespace

std::vector<UserDto> list_users(db::Connection& conn, const SessionUser& caller) {
    require_owner(caller);
    auto st = conn.cached(
        "SELECT id, username, full_name, role, is_active, created_at FROM users ORDER BY id ASC");
    std::vector<UserDto> out;
    while (st.step()) out.push_back(map_user_row(st));
    return out;
}

UserDto get_user_profile(db::Connection& conn, std::int64_t user_id, const SessionUser& caller) {
    // Refused before the lookup, so a caller without the right gets the same answer whether or not
    // the id exists.
    if (caller.role != Role::Owner && caller.user_id != user_id) {
        throw core::AppError::AccessDenied(core::texts::auth::kProfileRefused);
    }
    auto st = conn.cached(
        "SELECT id, username, full_name, role, is_active, created_at FROM users WHERE id = ?1");
    st.bind(1, user_id);
    if (!st.step()) throw user_not_found(user_id);
    return map_user_row(st);
}

bool username_exists(db::Connection& conn, std::string_view username) {
    // NOCASE folds ASCII letters only: "Ali" matches "ali", but "É" doesn't match "é".
    return db::query_value<std::int64_t>(
               conn, "SELECT EXISTS(SELECT 1 FROM users WHERE username = ?1 COLLATE NOCASE)",
               username)
               .value_or(0) != 0;
}

std::int64_t count_active_owners(db::Connection& conn) {
    // Two owners of whom one is inactive count as 1, the point at which deactivation and demotion
    // of an owner are refused.
    return db::query_value<std::int64_t>(
               conn, "SELECT COUNT(*) FROM users WHERE role = 'OWNER' AND is_active = 1")
        .value_or(0);
}

}  // namespace auth
