/*
 * Takes accounts out of service and brings them back by switching is_active; the row itself stays.
 * Both public functions check the caller and the account first, run their transaction, then read
 * the account back for the answer. The flag and its audit row are committed together. Deactivation
 * also revokes the open sessions in that transaction, while reactivation leaves sessions alone.
 */
#include "application/auth/users.hpp"

#include <cstdint>
#include <string>

#include "application/auth/detail.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

void deactivate_user_tx(db::Connection& conn, std::int64_t user_id, const SessionUser& caller) {
    db::Transaction tx(conn);
    db::run(conn, "UPDATE users SET is_active = 0 WHERE id = ?1", user_id);
    // Done in the same transaction as the flag, so a failure here can't leave the account inactive
    // with its sessions still open.
    revoke_open_sessions(tx, user_id);
    insert_account_audit(tx, caller.user_id, "USER_DEACTIVATED", user_id, "{}");
    tx.commit();
}

void reactivate_user_tx(db::Connection& conn, std::int64_t user_id, const SessionUser& caller) {
    db::Transaction tx(conn);
    db::run(conn, "UPDATE users SET is_active = 1 WHERE id = ?1", user_id);
    insert_account_audit(tx, caller.user_id, "USER_REACTIVATED", user_id, "{}");
    tx.commit();
}

}  // namespace

UserDto deactivate_user(db::Connection& conn, std::int64_t user_id, const SessionUser& caller) {
    require_owner(caller);
    if (user_id == caller.user_id) throw core::AppError::CannotDeactivateSelf();

    // An empty result means there is no such account, so one query serves both the existence test
    // and the owner test.
    const auto stored =
        db::query_value<std::string>(conn, "SELECT role FROM users WHERE id = ?1", user_id);
    if (!stored) throw user_not_found(user_id);
    // The caller is an active owner himself, so this meets an owner account that is already
    // inactive while the caller is the only active one.
    if (*stored == "OWNER" && count_active_owners(conn) <= 1) {
        throw core::AppError::CannotDeactivateLastOwner();
    }

    deactivate_user_tx(conn, user_id, caller);
    // Read after the commit, so the answer shows the account as stored.
    return get_user_profile(conn, user_id, caller);
}

UserDto reactivate_user(db::Connection& conn, std::int64_t user_id, const SessionUser& caller) {
    require_owner(caller);
    if (!account_exists(conn, user_id)) throw user_not_found(user_id);

    reactivate_user_tx(conn, user_id, caller);
    return get_user_profile(conn, user_id, caller);
}

}  // namespace auth
