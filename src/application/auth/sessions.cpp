/*
 * Turns a session token back into its caller. The token's digest finds the session joined with its
 * user, the account, revocation and expiry are checked in that order, and the role's screens are
 * then loaded fresh, so a changed permission applies from the next check. The row and the screens
 * are read inside one read transaction and therefore describe the same state of the database.
 */
#include "application/auth/sessions.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "application/auth/screens.hpp"
#include "application/auth/token.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/time_read.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// One row of the session query.
struct SessionRow {
    std::int64_t user_id = 0;
    std::string username;
    std::string full_name;
    std::string role;
    std::string expires_at;
    std::int64_t is_revoked = 0;
    std::int64_t is_active = 0;
};

// Throws core::AppError::Database when a column has another type than the one listed.
SessionRow map_session_row(const db::Statement& st) {
    // The indexes follow the column order of the SELECT in validate_session; change both together.
    return SessionRow{.user_id = db::column_int64(st, 0),
                      .username = db::column_text(st, 1),
                      .full_name = db::column_text(st, 2),
                      .role = db::column_text(st, 3),
                      .expires_at = db::column_text(st, 4),
                      .is_revoked = db::column_int64(st, 5),
                      .is_active = db::column_int64(st, 6)};
}

}  // namespace

std::optional<SystemClock::time_point> parse_session_expiry(std::string_view text) {
    // The RFC 3339 form goes first because it carries its own offset; a text without one falls
    // through and is read as UTC.
    if (auto t = time_text::parse_rfc3339(text)) return t;
    return time_text::parse_utc_sql(text);
}

SessionUser validate_session(db::Connection& conn, std::string_view token) {
    return validate_session(conn, token, SystemClock::now());
}

SessionUser validate_session(db::Connection& conn, std::string_view token,
                             SystemClock::time_point now) {
    // Trimming serves only this blank test; the digest below is taken from the token as presented,
    // so surrounding spaces make it another token.
    if (helpers::trim_white_space(token).empty()) throw core::AppError::SessionExpired();

    // The session row and the role's screens in one read, under one file lock rather than one
    // per statement: every checked command pays for this before its own work.
    const db::ReadTransaction reads(conn);
    SessionRow row;
    {
        auto st = conn.cached(
            "SELECT u.id, u.username, u.full_name, u.role, s.expires_at, s.is_revoked, "
            "u.is_active "
            "FROM user_sessions s "
            "JOIN users u ON u.id = s.user_id "
            "WHERE s.token = ?1");
        st.bind(1, token_digest(token));
        if (!st.step()) throw core::AppError::SessionExpired();
        row = map_session_row(st);
    }

    // Comes before the revocation check, so a deactivated user with a revoked session is told
    // about the account.
    if (row.is_active == 0) throw core::AppError::UserDeactivated();
    if (row.is_revoked == 1) throw core::AppError::SessionRevoked();

    const auto expires = parse_session_expiry(row.expires_at);
    // An expiry that cannot be read refuses the session. With an expiry of 12:00:00, a check at
    // exactly 12:00:00 passes and one half a second later fails.
    if (!expires || now > *expires) throw core::AppError::SessionExpired();

    const Role role = Role::parse(row.role);
    ScreenSet screens = permissions::load_role_screens(conn, role);
    SessionUser user = permissions::build_session_user(
        row.user_id, std::move(row.username), std::move(row.full_name), role, std::string(token));
    // Replaces the defaults set by build_session_user, except for an owner.
    return permissions::apply_role_screens(std::move(user), std::move(screens));
}

}  // namespace auth
