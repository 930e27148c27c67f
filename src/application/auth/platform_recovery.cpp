/*
 * Recovers a forgotten owner PIN by having the online platform confirm a code before anything
 * local changes. The cheap checks (PIN format, lockout) run first, then the connection data is
 * loaded and the code is posted, with one token refresh and retry if the platform answers
 * unauthorized. Only an accepted code leads to the local reset, which swaps the hash, revokes
 * sessions and writes the audit row in one transaction. The failures handled on the way become a
 * RecoveryRefused whose code tells the client which stage refused.
 */
#include "application/auth/platform_recovery.hpp"

#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "application/auth/pin.hpp"
#include "application/auth/texts.hpp"
#include "application/connector/worker.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

using core::AppError;

using said = core::texts::auth;

[[noreturn]] void refuse(std::string_view code,
                         const core::Said<core::ErrorKind::Validation, 0>& text) {
    throw RecoveryRefused(std::string(code), AppError::Validation(text));
}

// A refusal of the PIN itself, answered under the recovery's code as it was raised.
[[noreturn]] void refuse(std::string_view code, const AppError& refusal) {
    throw RecoveryRefused(std::string(code), refusal);
}

}  // namespace

bool platform_recovery_available(db::Connection& conn) noexcept {
    // An exception that left a noexcept function would end the process, so a failed read counts as
    // not available.
    try {
        auto st = conn.cached(
            "SELECT state, COALESCE(device_id, '') FROM integration_connection WHERE id = 1");
        if (!st.step()) return false;
        const auto state = db::column_text(st, 0);
        return (state == "PAIRED_ONLINE" || state == "OFFLINE") && !db::column_text(st, 1).empty();
    } catch (const std::exception&) {
        return false;
    }
}

std::string reset_owner_pin(db::Connection& conn, std::string_view new_pin) {
    // Checked here as well as in the platform path, because this function can be called on its
    // own.
    validate_pin_format(new_pin);
    std::optional<std::pair<std::int64_t, std::string>> owner;
    {
        // The lowest id wins: with active owners 3 and 7, owner 3 gets the new PIN.
        auto st = conn.cached(
            "SELECT id, username FROM users WHERE role = 'OWNER' AND is_active = 1 "
            "ORDER BY id LIMIT 1");
        if (st.step()) owner.emplace(db::column_int64(st, 0), db::column_text(st, 1));
    }
    if (!owner) throw AppError::Validation(said::kNoActiveOwner);
    std::string hash;
    try {
        hash = hash_pin(new_pin);
    } catch (const AppError& e) {
        std::string reason(e.message());
        // The prefix is 17 characters long, so "PIN hash failed: no entropy" leaves "no entropy"
        // as the reason for the new error. A change to the text of pin_hash_error must be repeated
        // here.
        if (reason.starts_with("PIN hash failed: ")) reason = reason.substr(17);
        throw AppError::Database(said::kHashFailed, reason);
    }
    const auto now = time_text::now_utc_sql();
    // Opened only after hashing, so the transaction does not stay open during the bcrypt work.
    db::Transaction tx(conn);
    db::run(conn, "UPDATE users SET pin_hash = ?1 WHERE id = ?2", hash, owner->first);
    // Sessions revoked earlier are left out, so they keep their original revoked_at.
    db::run(conn,
            "UPDATE user_sessions SET is_revoked = 1, revoked_at = datetime('now') "
            "WHERE user_id = ?1 AND is_revoked = 0",
            owner->first);
    db::run(conn, "DELETE FROM owner_recovery");
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'OWNER_PIN_RECOVERED', 'user', ?2, '{}', ?3)",
            owner->first, std::to_string(owner->first), now);
    tx.commit();
    // Runs after the commit: if a write fails, the owner's lockout stays as it was.
    pin_guard::clear(owner->second);
    return owner->second;
}

std::string recover_owner_pin_via_platform(const integration::WithDb& with_db,
                                           connector::transport::ConnectorTransport& transport,
                                           platform::SecretStore& vault,
                                           std::string_view recovery_code,
                                           std::string_view new_pin) {
    try {
        // Checked before the code is sent, so a badly formed new PIN never reaches the point of
        // using the code.
        validate_pin_format(new_pin);
    } catch (const AppError& e) {
        refuse("RECOVER_PIN_ERROR", e);
    }
    try {
        pin_guard::check_locked(kRecoveryGuardKey);
    } catch (const AppError& e) {
        refuse("RECOVER_PIN_ERROR", e);
    }
    std::optional<integration::ConnectorAccess> access;
    try {
        // An exception here is reported as NETWORK, whatever its cause; an empty result means
        // there is no pairing and gets its own code below.
        access = integration::load_connector_access(with_db, vault,
                                                    "Missing access token during owner recovery");
    } catch (const std::exception&) {
        refuse("NETWORK", said::kNoNetwork);
    }
    if (!access) refuse("NOT_PAIRED", said::kNotPaired);
    std::string body;
    connector_json::append_string(body, text::trim_white_space(recovery_code));
    body = "{\"code\":" + body + "}";
    // Captures by reference, so the second call sends the token that access holds after the
    // refresh.
    const auto verify = [&] {
        transport.post_json(access->api_base_url, access->access_token, "owner-recovery/verify",
                            body);
    };
    std::optional<AppError> failure;
    try {
        verify();
    } catch (const AppError& e) {
        failure = e;
    }
    if (failure && failure->is(AppError::Kind::ConnectorUnauthorized)) {
        try {
            connector::worker::refresh_access_token(transport, vault, "owner recovery", with_db,
                                                    *access);
        } catch (const std::exception&) {
            refuse("NETWORK", said::kNoNetwork);
        }
        // Without this reset, a successful retry would still be judged by the first failure.
        failure.reset();
        try {
            verify();
        } catch (const AppError& e) {
            failure = e;
        }
    }
    if (failure) {
        // The platform's refusal is its status, read from the start of the text: a body that
        // merely mentions "HTTP 400" is no refusal.
        const std::string_view text = failure->message();
        // The colon closes the status number. A second unauthorized answer is of another kind, so
        // it ends as NETWORK too. Since only a refused code is counted below, an outage cannot
        // lock the recovery.
        const bool refused = failure->is(AppError::Kind::ConnectorNetwork) &&
                             (text.starts_with("HTTP 400:") || text.starts_with("HTTP 422:"));
        if (!refused) refuse("NETWORK", said::kNoNetwork);
        pin_guard::register_failure(kRecoveryGuardKey);
        refuse("RECOVERY_CODE_INVALID", said::kCodeInvalid);
    }
    pin_guard::clear(kRecoveryGuardKey);
    std::string username;
    try {
        // Errors such as a missing active owner keep their own text and are passed on under
        // RECOVER_PIN_ERROR.
        with_db([&](db::Connection& conn) { username = reset_owner_pin(conn, new_pin); });
    } catch (const AppError& e) {
        refuse("RECOVER_PIN_ERROR", e);
    }
    return username;
}

}  // namespace auth
