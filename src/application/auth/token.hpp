#pragma once
// Session tokens and the secrets behind them. The client keeps the token; the database keeps
// only its SHA-256 digest, so a copy of the file (a backup, a stolen disk) opens no session.

#include <string>
#include <string_view>

namespace auth {

// A random version-4 UUID in hyphenated lower-case text (36 characters). Throws
// core::AppError::Database when the random source fails.
std::string new_session_token();

// Lower-case hex SHA-256 of the token's bytes: the form user_sessions.token and the logout
// audit row hold. Throws core::AppError::Database when the digest cannot be computed.
std::string token_digest(std::string_view token);

}  // namespace auth
