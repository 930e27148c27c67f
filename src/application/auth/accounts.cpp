/*
 * Builds the error for an unknown account id and runs the small statements that account operations
 * combine. Both writers take a db::Transaction instead of a connection, so a revocation and its
 * audit row take effect together with the caller's own change.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "application/auth/detail.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

core::AppError user_not_found(std::int64_t user_id) {
    return core::AppError::Database(core::texts::auth::kUserNotFound, user_id);
}

bool account_exists(db::Connection& conn, std::int64_t user_id) {
    return db::query_value<std::int64_t>(conn, "SELECT EXISTS(SELECT 1 FROM users WHERE id = ?1)",
                                         user_id)
               .value_or(0) != 0;
}

// The is_revoked = 0 filter keeps the revoked_at of sessions that ended earlier; an account with
// no open session changes no row.
void revoke_open_sessions(db::Transaction& tx, std::int64_t user_id) {
    db::run(tx.conn(),
            "UPDATE user_sessions SET is_revoked = 1, revoked_at = datetime('now') "
            "WHERE user_id = ?1 AND is_revoked = 0",
            user_id);
}

void insert_account_audit(db::Transaction& tx, std::int64_t actor_id, std::string_view action,
                          std::int64_t account_id, std::string_view details_json) {
    db::run(tx.conn(),
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, ?2, 'user', ?3, ?4, datetime('now'))",
            actor_id, action, std::to_string(account_id), details_json);
}

}  // namespace auth
