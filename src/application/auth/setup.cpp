/*
 * Creates the first owner and signs that person in with one call. The input is trimmed and checked
 * first, then the database is asked whether an owner exists, and the PIN is hashed before anything
 * is written. The user row and its session are then written together, and the log line and the
 * answer follow the commit.
 */
#include "application/auth/setup.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/texts.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// Carries the new row's id and session token out of the transaction: the two parts of the answer
// that aren't known beforehand.
struct FirstOwner {
    std::int64_t user_id = 0;
    std::string session_token;
};

// The owner row and its session in one transaction; nothing remains on a failure.
FirstOwner create_first_owner_tx(db::Connection& conn, std::string_view username,
                                 std::string_view full_name, std::string_view pin_hash,
                                 SystemClock::time_point now) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO users (username, full_name, role, pin_hash, is_active) "
            "VALUES (?1, ?2, 'OWNER', ?3, 1)",
            username, full_name, pin_hash);
    // The id is read before the session is issued, since another insert on this connection would
    // replace it.
    FirstOwner owner{.user_id = conn.last_insert_rowid(), .session_token = {}};
    owner.session_token = issue_session(conn, owner.user_id, now);
    tx.commit();
    return owner;
}

}  // namespace

SessionDto setup_initial_admin(db::Connection& conn, const SetupInitialAdminDto& input,
                               int pin_cost) {
    const std::string_view username = helpers::trim_white_space(input.username);
    const std::string_view full_name = helpers::trim_white_space(input.full_name);
    // The PIN is trimmed for the blank test only: the format check and the hash get it as typed.
    if (username.empty() || helpers::trim_white_space(input.pin).empty()) {
        throw core::AppError::InvalidCredentials();
    }
    validate_pin_format(input.pin);

    // Every command holds the one connection's lock, so no owner can appear between this test
    // and the insert.
    if (admin_exists(conn))
        throw core::AppError::AccessDenied(core::texts::auth::kOwnerAlreadyConfigured);

    // Hashed before the transaction opens, so no write is held open during the hashing.
    const std::string pin_hash = hash_pin(input.pin, pin_cost);
    FirstOwner owner =
        create_first_owner_tx(conn, username, full_name, pin_hash, SystemClock::now());

    // Reached once the commit is done, so a creation that failed isn't logged as made.
    forensic_log::log_event("INFO", "AuthService", "setup_initial_admin", std::nullopt,
                            fmt::format("Created owner user ID: {}", owner.user_id));

    return SessionDto{.user_id = owner.user_id,
                      .username = std::string(username),
                      .full_name = std::string(full_name),
                      .role = "OWNER",
                      .session_token = std::move(owner.session_token)};
}

}  // namespace auth
