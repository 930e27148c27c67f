/*
 * Ends the one session a token belongs to and records it. The token is digested once, and that
 * digest finds the session, revokes it and names it in the audit row, so the raw token reaches
 * neither table.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "application/auth/sessions.hpp"
#include "application/auth/token.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

void logout(db::Connection& conn, std::string_view token) {
    const std::string digest = token_digest(token);
    const auto user_id = db::query_value<std::int64_t>(
        conn, "SELECT user_id FROM user_sessions WHERE token = ?1", digest);
    // An unknown token ends quietly: there is nothing to revoke and no user for the audit row.
    if (!user_id) return;

    db::run(conn,
            "UPDATE user_sessions SET is_revoked = 1, revoked_at = datetime('now') "
            "WHERE token = ?1",
            digest);

    // The revocation is what matters; a lost audit row must not turn a logout into a failure.
    try {
        db::run(conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, 'SESSION_LOGOUT', 'session', ?2, '{}', datetime('now'))",
                *user_id, digest);
    } catch (const core::AppError&) {
    }
}

}  // namespace auth
