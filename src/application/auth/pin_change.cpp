/*
 * Replaces an account's stored PIN hash, either for the caller himself or, at an owner's request,
 * for any account. The first path proves the old PIN under the lockout guard; the second checks
 * the caller's role and that the account exists. Both compute the new hash as an argument of the
 * write step, so the slow bcrypt work is over before the transaction opens.
 */
#include "application/auth/pin_change.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "application/auth/detail.hpp"
#include "application/auth/pin.hpp"
#include "application/auth/texts.hpp"
#include "core/app_error.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// Writes the hash, ends the account's open sessions and records who did it.
void replace_pin_hash(db::Connection& conn, std::string_view new_pin_hash, std::int64_t user_id,
                      std::int64_t actor_id, std::string_view action) {
    db::Transaction tx(conn);
    db::run(conn, "UPDATE users SET pin_hash = ?1 WHERE id = ?2", new_pin_hash, user_id);
    revoke_open_sessions(tx, user_id);
    insert_account_audit(tx, actor_id, action, user_id, "{}");
    tx.commit();
}

// New hash, the caller's open sessions revoked and the audit row, in one transaction.
void change_pin_tx(db::Connection& conn, std::string_view new_pin_hash, const SessionUser& caller) {
    replace_pin_hash(conn, new_pin_hash, caller.user_id, caller.user_id, "PIN_CHANGED");
}

// The same writes for the target account.
void reset_pin_tx(db::Connection& conn, std::string_view new_pin_hash, std::int64_t user_id,
                  const SessionUser& caller) {
    // Both ids are plain integers, so a swap would still compile: first the account that changes,
    // then the actor for the audit row.
    replace_pin_hash(conn, new_pin_hash, user_id, caller.user_id, "PIN_RESET_BY_ADMIN");
}

}  // namespace

void change_pin(db::Connection& conn, const ChangePinDto& input, const SessionUser& caller) {
    change_pin(conn, input, caller, pin_guard::process_guard(), kPinHashCost);
}

void change_pin(db::Connection& conn, const ChangePinDto& input, const SessionUser& caller,
                pin_guard::Guard& guard, int pin_cost) {
    std::string stored_hash;
    {
        auto st = conn.cached("SELECT pin_hash, is_active FROM users WHERE id = ?1");
        st.bind(1, caller.user_id);
        if (!st.step()) throw core::AppError::UserDeactivated();
        stored_hash = db::column_text_bytes(st, 0);
        if (db::column_int64(st, 1) == 0) throw core::AppError::UserDeactivated();
    }

    // Comes before the bcrypt check, so a locked name is refused even with the right old PIN and
    // costs no hashing.
    guard.check_locked(caller.username);
    if (!verify_pin(input.old_pin, stored_hash)) {
        guard.register_failure(caller.username);
        throw core::AppError::InvalidPinFormat(core::texts::auth::kIncorrectOldPin);
    }
    // The old PIN is proven by now, so a badly formed new PIN below does not count as a failure.
    guard.clear(caller.username);

    validate_pin_format(input.new_pin);
    change_pin_tx(conn, hash_pin(input.new_pin, pin_cost), caller);
}

void reset_user_pin(db::Connection& conn, std::int64_t user_id, std::string_view new_pin,
                    const SessionUser& caller, int pin_cost) {
    require_owner(caller);
    validate_pin_format(new_pin);
    // An UPDATE that matches no row succeeds silently in SQLite, so an unknown id has to be caught
    // here.
    if (!account_exists(conn, user_id)) throw user_not_found(user_id);
    reset_pin_tx(conn, hash_pin(new_pin, pin_cost), user_id, caller);
}

}  // namespace auth
