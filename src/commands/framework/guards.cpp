/*
 * Checks a caller's session, screen, role or display token before a command's work. Each guard
 * holds the database lock for its own check only, so the user it returns describes the moment of
 * the check. Refusals come back as values, and only core::AppError is turned into one; other
 * exceptions pass through to the caller.
 */
#include "commands/framework/guards.hpp"

#include <utility>

#include <openssl/crypto.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "commands/framework/app_state.hpp"
#include "core/app_error.hpp"

namespace commands {

namespace {

// The display token stands in for a session, so comparing it must not tell a caller how many
// of its leading bytes were right.
bool same_token(std::string_view held, std::string_view given) {
    // The sizes must match first, because CRYPTO_memcmp reads that many bytes from both sides; its
    // time does not depend on where they differ.
    return held.size() == given.size() &&
           CRYPTO_memcmp(held.data(), given.data(), held.size()) == 0;
}

}  // namespace

std::expected<auth::SessionUser, envelope::CommandError> require_session(
    const app::AppState& state, const std::string& session_token,
    std::optional<std::string_view> screen) {
    auto conn = state.db.lock();
    std::optional<auth::SessionUser> user;
    try {
        user.emplace(auth::validate_session(*conn, session_token));
    } catch (const core::AppError& e) {
        return std::unexpected(envelope::CommandError{"AUTH_ERROR", e});
    }
    // This step has its own try block so that a valid session without the screen answers
    // AUTH_FORBIDDEN rather than AUTH_ERROR.
    if (screen) {
        try {
            permissions::require_screen(*user, *screen);
        } catch (const core::AppError& e) {
            return std::unexpected(envelope::CommandError{"AUTH_FORBIDDEN", e});
        }
    }
    return std::move(*user);
}

std::expected<auth::SessionUser, envelope::CommandError> require_session_any(
    const app::AppState& state, const std::string& session_token,
    std::span<const std::string_view> screens) {
    auto conn = state.db.lock();
    std::optional<auth::SessionUser> user;
    try {
        user.emplace(auth::validate_session(*conn, session_token));
        permissions::require_any_screen(*user, screens);
    } catch (const core::AppError& e) {
        // `user` is filled only once validation has returned, so it tells which of the two calls
        // threw: empty means the session failed, filled means the screens did.
        const bool session_passed = user.has_value();
        return std::unexpected(
            envelope::CommandError{session_passed ? "AUTH_FORBIDDEN" : "AUTH_ERROR", e});
    }
    return std::move(*user);
}

std::expected<void, envelope::CommandError> authorize_display(const app::AppState& state,
                                                              const app::BarDisplay& display,
                                                              const std::string& session_token) {
    // An empty token is never compared with the held one; it goes straight to the session check.
    if (!session_token.empty()) {
        // BarDisplay's own lock only, released before the database lock is taken.
        const std::optional<std::string> held = display.token();
        // A mismatch is not yet a refusal, since the text may be a session token of a user who has
        // the BAR screen.
        if (held && same_token(*held, session_token)) return {};
    }
    auto user = require_session(state, session_token, "BAR");
    if (!user) return std::unexpected(std::move(user.error()));
    return {};
}

std::expected<void, core::AppError> require_owner(const app::DbHandle& db,
                                                  const std::string& session_token) {
    auto conn = db.lock();
    try {
        const auth::SessionUser user = auth::validate_session(*conn, session_token);
        if (user.role == auth::Role::Owner) return {};
        // Returned rather than thrown, so the handler below sees only what validation throws.
        return std::unexpected(core::AppError::AccessDenied(auth::kOwnerRequired));
    } catch (const core::AppError& e) {
        return std::unexpected(e);
    }
}

}  // namespace commands
