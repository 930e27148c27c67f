#pragma once
// Rules and writes shared by the account operations: the owner check, the audit row about an
// account and the revocation of an account's open sessions. The writes run inside the
// caller's transaction.

#include <cstdint>
#include <string_view>

#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

inline constexpr std::string_view kOwnerRequired = "Owner privilege required for this operation";

// Throws core::AppError::AccessDenied with kOwnerRequired unless the caller is an owner.
void require_owner(const SessionUser& caller);

// core::AppError::Database "User ID {} not found".
core::AppError user_not_found(std::int64_t user_id);

// Whether an account with the id exists, active or not. Throws core::AppError::Database.
bool account_exists(db::Connection& conn, std::int64_t user_id);

// Ends every open session of the account, the caller's own included when it is his.
// Throws core::AppError::Database.
void revoke_open_sessions(db::Transaction& tx, std::int64_t user_id);

// One audit row about an account: the actor, the entity "user", the account's id as decimal
// text and the details JSON as given. Throws core::AppError::Database.
void insert_account_audit(db::Transaction& tx, std::int64_t actor_id, std::string_view action,
                          std::int64_t account_id, std::string_view details_json);

}  // namespace auth
