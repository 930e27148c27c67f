#pragma once
// Login, the session check that turns a token back into its caller, and logout.
//
// A session lasts 24 hours from login and ends earlier when it is revoked. The session row
// is keyed by the SHA-256 digest of the token (token.hpp); the token itself is handed to
// the client and otherwise lives only in memory for the length of one command.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "application/auth/session_user.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace pin_guard {
class Guard;
}  // namespace pin_guard

namespace auth {

using core::field;
using core::to_json;

using SystemClock = std::chrono::system_clock;

inline constexpr std::chrono::seconds kSessionLifetime{86'400};

struct LoginDto {
    std::string username;
    std::string pin;

    static constexpr auto fields =
        std::tuple{field("username", &LoginDto::username, bounds::kWholeToken),
                   field("pin", &LoginDto::pin, bounds::kWholeToken)};
};

// The result of a login, keys in this order.
struct SessionDto {
    std::int64_t user_id = 0;
    std::string username;
    std::string full_name;
    std::string role;
    std::string session_token;

    static constexpr auto fields =
        std::tuple{field("userId", &SessionDto::user_id), field("username", &SessionDto::username),
                   field("fullName", &SessionDto::full_name), field("role", &SessionDto::role),
                   field("sessionToken", &SessionDto::session_token)};
};

// Checks the name and PIN under the lockout guard and opens a session. Throws
// core::AppError::InvalidCredentials for every wrong input (which part was wrong is not told),
// core::AppError::Validation with the lockout message while the name is locked,
// core::AppError::Database.
SessionDto login(db::Connection& conn, std::string_view username, std::string_view pin);
SessionDto login(db::Connection& conn, std::string_view username, std::string_view pin,
                 pin_guard::Guard& guard, SystemClock::time_point now);

// Writes a new open session for the user, expiring kSessionLifetime after `now`, as one
// statement, and returns the token for the client. Throws core::AppError::Database.
std::string issue_session(db::Connection& conn, std::int64_t user_id, SystemClock::time_point now);

// The caller behind a token, with the screens of its role computed afresh. Changes nothing.
// Failures in this order: blank token, unknown token (SessionExpired); deactivated user
// (UserDeactivated); revoked session (SessionRevoked); unreadable or past expiry
// (SessionExpired; valid up to and including the expiry instant); unknown role (Database).
SessionUser validate_session(db::Connection& conn, std::string_view token);
SessionUser validate_session(db::Connection& conn, std::string_view token,
                             SystemClock::time_point now);

// Revokes the session of the token and writes its audit row; an unknown token is no error.
// Throws core::AppError::Database.
void logout(db::Connection& conn, std::string_view token);

// Whether an active owner exists: the test that closes first-run setup. Throws
// core::AppError::Database.
bool admin_exists(db::Connection& conn);

// The expiry text as a moment: RFC 3339 with an offset (date and time separated by "T", "t"
// or a space, optional fraction), else "%Y-%m-%d %H:%M:%S" taken as UTC; nothing otherwise.
std::optional<SystemClock::time_point> parse_session_expiry(std::string_view text);

}  // namespace auth
