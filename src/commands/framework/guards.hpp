#pragma once
// The caller checks the runner makes in a command's task, before any other work, for the rows
// checked `handler`, `owner` and `display` (frame.hpp). They take the database lock only for
// the check and release it before returning; the command's body locks it again. A refusal is
// the finished failure envelope's error: the runner answers it as it is and runs nothing else.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/auth/session_user.hpp"
#include "commands/framework/envelope.hpp"

namespace app {
struct AppState;
class BarDisplay;
class DbHandle;
}  // namespace app

namespace commands {

// The session, then the screen when one is named: "AUTH_ERROR" with the display text of a
// failed session check, "AUTH_FORBIDDEN" with the display text of a refused screen. The
// session is always checked first.
std::expected<auth::SessionUser, envelope::CommandError> require_session(
    const app::AppState& state, const std::string& session_token,
    std::optional<std::string_view> screen = std::nullopt);

// The session, then one of `screens` (the first that the caller may open passes; an empty
// list passes everyone signed in), with the answers of require_session.
std::expected<auth::SessionUser, envelope::CommandError> require_session_any(
    const app::AppState& state, const std::string& session_token,
    std::span<const std::string_view> screens);

// The display windows' token, compared byte for byte in constant time without touching the
// database; an empty token or one that differs falls back to a user session with the screen "BAR".
std::expected<void, envelope::CommandError> authorize_display(const app::AppState& state,
                                                              const app::BarDisplay& display,
                                                              const std::string& session_token);

// Only an owner's session passes. The failure is the error refused with; callers answer it under
// "AUTH_FORBIDDEN", a failed session check included.
std::expected<void, core::AppError> require_owner(const app::DbHandle& db,
                                                  const std::string& session_token);

}  // namespace commands
