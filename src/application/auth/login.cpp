/*
 * Turns a name and PIN into a new session. The short login overload supplies the process-wide
 * guard and the current time; the full one runs check_credentials, stores a session row through
 * issue_session, logs the event and returns the account with its token. check_credentials needs no
 * session, so it can also serve callers that want just the identity. Failures are counted in the
 * guard under the trimmed name, so callers must pass the same guard for their wrong PINs to add
 * up.
 */
#include "application/auth/sessions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "application/auth/credentials.hpp"
#include "application/auth/detail.hpp"
#include "application/auth/pin.hpp"
#include "application/auth/token.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// One row of the login query (id, username, full_name, role, pin_hash).
struct LoginRow {
    std::int64_t id = 0;
    std::string username;
    std::string full_name;
    std::string role;
    std::string pin_hash;
};

// Throws core::AppError::Database when a column has another type than the one listed.
LoginRow map_login_row(const db::Statement& st) {
    // The column indexes follow the SELECT list in find_active_user; reorder both together.
    return LoginRow{.id = db::column_int64(st, 0),
                    .username = db::column_text(st, 1),
                    .full_name = db::column_text(st, 2),
                    .role = db::column_text(st, 3),
                    .pin_hash = db::column_text_bytes(st, 4)};
}

std::optional<LoginRow> find_active_user(db::Connection& conn, std::string_view username) {
    auto st = conn.cached(
        "SELECT id, username, full_name, role, pin_hash FROM users "
        "WHERE username = ?1 AND is_active = 1");
    st.bind(1, username);
    if (!st.step()) return std::nullopt;
    return map_login_row(st);
}

}  // namespace

// The table receives the token's digest while the caller gets the token itself, so the return
// value is the one chance to hand it out. Later lookups must digest the presented token first, as
// logout does.
std::string issue_session(db::Connection& conn, std::int64_t user_id, SystemClock::time_point now) {
    std::string token = new_session_token();
    db::run(conn,
            "INSERT INTO user_sessions (token, user_id, expires_at, is_revoked) "
            "VALUES (?1, ?2, ?3, 0)",
            token_digest(token), user_id, time_text::utc_rfc3339(now + kSessionLifetime));
    return token;
}

SessionDto login(db::Connection& conn, std::string_view username, std::string_view pin) {
    return login(conn, username, pin, pin_guard::process_guard(), SystemClock::now());
}

PinHolder check_credentials(db::Connection& conn, std::string_view username,
                            std::string_view typed_pin, pin_guard::Guard& guard) {
    // The same conversion as in hash_pin, so the typed PIN and the stored hash are compared in one
    // form.
    const std::string pin = pin_text(typed_pin);
    const std::string_view name = helpers::trim_white_space(username);
    if (pin.empty() || name.empty() || !all_ascii_digits(pin)) {
        throw core::AppError::InvalidCredentials();
    }

    // Must come before the lookup and the bcrypt check, so a locked name costs neither.
    guard.check_locked(name);

    const auto user = find_active_user(conn, name);
    // An unknown or inactive name still pays for one bcrypt check, so the time of the answer
    // does not tell which names exist.
    const bool pin_matches = verify_pin(pin, user ? user->pin_hash : kNoAccountPinHash);
    // Testing the user as well matters: a PIN that happened to match kNoAccountPinHash must still
    // be refused when there is no account.
    if (!user || !pin_matches) {
        guard.register_failure(name);
        throw core::AppError::InvalidCredentials();
    }
    guard.clear(name);
    return PinHolder{user->id, user->username, user->full_name, user->role};
}

SessionDto login(db::Connection& conn, std::string_view username, std::string_view pin,
                 pin_guard::Guard& guard, SystemClock::time_point now) {
    auto user = check_credentials(conn, username, pin, guard);

    std::string token = issue_session(conn, user.id, now);

    // Logged after the insert, so the entry stands for a session that was stored, and before the
    // moves below empty user.username.
    forensic_log::log_event("INFO", "AuthService", "login", std::nullopt,
                            fmt::format("User logged in: {}", user.username));

    return SessionDto{.user_id = user.id,
                      .username = std::move(user.username),
                      .full_name = std::move(user.full_name),
                      .role = std::move(user.role),
                      .session_token = std::move(token)};
}

}  // namespace auth
