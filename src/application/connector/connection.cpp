/*
 * Keeps the state of the desk's link to the platform, which lives in two places: the single
 * connection row with id 1 and the two tokens in the vault, filed under the device id. Pairing
 * writes both, while unpairing and revoking remove the tokens and mark the row. Calls to the
 * platform start by loading an access that remembers which pairing it came from; when such a call
 * fails, that memory is compared with the row, so a late failure cannot undo a newer pairing.
 * Status and settings are plain reads of the row, and a typed platform address is checked here as
 * well.
 */
#include "application/connector/connection.hpp"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/connector/texts.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace integration {

namespace {

using core::AppError;
using texts = core::texts::connector;

// Offline still counts as paired: the tokens remain and calls go on. The same two states are
// written out in the updates of mark_online, mark_offline and revoke_connection, so a new paired
// state has to be added there too.
bool is_paired_state(std::string_view state) {
    return state == "PAIRED_ONLINE" || state == "OFFLINE";
}

// Audit rows of the link stand alone, outside any transaction; a failed insert is dropped.
void audit(db::Connection& conn, std::optional<std::int64_t> user_id, std::string_view action,
           const std::string& details, const std::string& now) noexcept {
    try {
        db::run(conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, ?2, 'integration_connection', '1', ?3, ?4)",
                user_id, action, details, now);
    } catch (const std::exception&) {
    }
}

// Each removal has its own try, so a failure on the access token does not keep the refresh token
// from being removed.
void remove_entries(platform::SecretStore& vault, std::string_view device_id) noexcept {
    for (const auto& account : {access_account(device_id), refresh_account(device_id)}) {
        try {
            vault.remove(kVaultService, account);
        } catch (const std::exception&) {
        }
    }
}

// A failed count reads as 0, so the status and settings can still be shown; callers cannot tell it
// from an empty outbox.
std::int64_t pending_outbox(db::Connection& conn) noexcept {
    try {
        return db::query_value<std::int64_t>(
                   conn, "SELECT COUNT(*) FROM cloud_sync_outbox WHERE status = 'PENDING'")
            .value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Turns empty text into no value, so a blank column and a NULL one look the same in the status.
std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// The vault key of a device's access token: device "d1" gives "access_token:d1". Entries already
// stored are found only by this exact form, so changing it would lose the tokens of paired desks.
std::string access_account(std::string_view device_id) {
    return fmt::format("access_token:{}", device_id);
}
std::string refresh_account(std::string_view device_id) {
    return fmt::format("refresh_token:{}", device_id);
}

// Reads the row, then the vault, and has three outcomes: no value when the desk is not paired, the
// access when the token is there, and a throw when the row says paired but the token is gone,
// after revoking that pairing.
std::optional<ConnectorAccess> load_connector_access(const WithDb& with_db,
                                                     platform::SecretStore& vault,
                                                     std::string_view reason) {
    std::optional<std::string> base;
    Pairing pairing;
    with_db([&](db::Connection& conn) {
        auto st = conn.cached(
            "SELECT state, api_base_url, COALESCE(device_id, ''), COALESCE(paired_at, '') "
            "FROM integration_connection WHERE id = 1");
        // The step comes first, so columns are read only when a row exists. A paired state with an
        // empty device id is treated as not paired, since no vault entry could be named for it.
        if (st.step() && is_paired_state(db::column_text(st, 0)) &&
            !db::column_text(st, 2).empty()) {
            base = db::column_text(st, 1);
            pairing = {db::column_text(st, 2), db::column_text(st, 3)};
        }
    });
    if (!base) return std::nullopt;
    const auto& device = pairing.device_id;
    // Read after the database hold has ended, so the row may change in between; the pairing
    // captured above is what lets the revocation below notice it.
    auto token = vault.get(kVaultService, access_account(device));
    if (!token) {
        bool revoked = false;
        with_db([&](db::Connection& conn) {
            revoked = revoke_connection(conn, pairing, vault, reason);
        });
        // An unpairing between the read and the vault emptied it: the desk is simply not paired.
        if (!revoked) return std::nullopt;
        throw AppError::ConnectorUnauthorized(texts::kNoAccessToken);
    }
    // The pairing time travels with the token, so a later failure of this access can be matched to
    // the pairing it was loaded from.
    return ConnectorAccess{*base,
                           device,
                           std::move(*token),
                           access_account(device),
                           refresh_account(device),
                           pairing.paired_at};
}

// Maps a failed call to the connection state: forbidden revokes the pairing, a network failure
// marks it offline, and other kinds leave the row as it is. It does not throw the given error;
// that is left to the caller.
void handle_transport_error(const WithDb& with_db, platform::SecretStore& vault,
                            const ConnectorAccess& access, const AppError& error,
                            std::string_view label) {
    if (error.is(AppError::Kind::ConnectorForbidden)) {
        // A failure while revoking is dropped, so the caller can still report the transport error
        // that led here.
        try {
            with_db([&](db::Connection& conn) {
                revoke_connection(conn, access.pairing(), vault,
                                  fmt::format("{} returned 403 Forbidden", label));
            });
        } catch (const std::exception&) {
        }
    } else if (error.is(AppError::Kind::ConnectorNetwork)) {
        with_db([](db::Connection& conn) { mark_offline(conn); });
    }
}

// The state condition keeps a late success from bringing a revoked or unpaired row back to life:
// for those the update matches no row.
void mark_online(db::Connection& conn) {
    const auto now = time_text::now_utc_rfc3339();
    db::run(conn,
            "UPDATE integration_connection SET state = 'PAIRED_ONLINE', last_heartbeat_at = ?1, "
            "updated_at = ?1 WHERE id = 1 AND state IN ('PAIRED_ONLINE', 'OFFLINE')",
            now);
}

// Leaves last_heartbeat_at alone, so the status still shows when the desk was last online. A
// failed write is dropped.
void mark_offline(db::Connection& conn) noexcept {
    try {
        db::run(conn,
                "UPDATE integration_connection SET state = 'OFFLINE', updated_at = ?1 "
                "WHERE id = 1 AND state IN ('PAIRED_ONLINE', 'OFFLINE')",
                time_text::now_utc_rfc3339());
    } catch (const std::exception&) {
    }
}

// The device id alone is not enough, because pairing again may give the same one; the pairing time
// tells the two apart. NULL columns are read as empty text and compare equal to an empty field.
bool paired_with(db::Connection& conn, const Pairing& pairing) {
    auto st = conn.cached(
        "SELECT state, COALESCE(device_id, ''), COALESCE(paired_at, '') FROM "
        "integration_connection WHERE id = 1");
    return st.step() && is_paired_state(db::column_text(st, 0)) &&
           db::column_text(st, 1) == pairing.device_id &&
           db::column_text(st, 2) == pairing.paired_at;
}

// Returns true only when this call did the revoking, which lets load_connector_access tell a lost
// token from a desk unpaired in the meantime.
bool revoke_connection(db::Connection& conn, const Pairing& pairing, platform::SecretStore& vault,
                       std::string_view reason) {
    // A late revocation (its call began before a newer pairing or an unpairing, which keeps
    // the device id) leaves the newer state alone: no entry removed, no row changed, no audit.
    // The check and the update run under the caller's hold of the database lock.
    if (!paired_with(conn, pairing)) return false;
    // The tokens go before the row changes; a failed removal is swallowed and does not stop the
    // revocation.
    remove_entries(vault, pairing.device_id);
    const auto now = time_text::now_utc_rfc3339();
    // Repeats the conditions of paired_with, so the row changes only while it still holds this
    // very pairing. The device id and pairing time are kept.
    db::run(conn,
            "UPDATE integration_connection SET state = 'REVOKED', is_active = 0, revoked_at = ?1, "
            "updated_at = ?1 WHERE id = 1 AND COALESCE(device_id, '') = ?2 "
            "AND COALESCE(paired_at, '') = ?3 AND state IN ('PAIRED_ONLINE', 'OFFLINE')",
            now, pairing.device_id, pairing.paired_at);
    nlohmann::json details{{"device_id", pairing.device_id}, {"reason", reason}};
    audit(conn, std::nullopt, "CONNECTOR_REVOKED", details.dump(), now);
    return true;
}

// Stores the tokens before the row, so a vault write that throws leaves the database unchanged and
// the desk is never marked as paired without them. It returns the status as read back from the
// row.
ConnectorStatusDto save_pairing(db::Connection& conn, std::int64_t user_id,
                                std::string_view platform_url,
                                const connector_json::PairResponseDto& response,
                                platform::SecretStore& vault) {
    // The answer's ids are stored as given: one past its bound pairs nothing.
    if (auto fault = connector_json::wire_bound_fault(response))
        throw AppError::ConnectorPairingFailed(texts::kPairingAnswerRefused, fault->fmt());
    // The refresh token first: a desk left with an access token but no refresh token could
    // not renew it and would lose the pairing at the first 401.
    vault.set(kVaultService, refresh_account(response.device_id), response.refresh_token);
    vault.set(kVaultService, access_account(response.device_id), response.access_token);
    // Must be read before the upsert below, which overwrites the device id.
    const auto earlier = db::query_value<std::string>(
        conn, "SELECT COALESCE(device_id, '') FROM integration_connection WHERE id = 1");
    const auto now = time_text::now_utc_rfc3339();
    // The table holds one connection, always id 1, so pairing again updates that row. Columns not
    // named in the update part, such as created_at and store_id, keep their earlier values.
    // Clearing revoked_at removes the mark of an earlier revocation or unpairing.
    db::run(conn,
            "INSERT INTO integration_connection (id, tenant_id, store_id, api_base_url, is_active, "
            "device_id, state, paired_at, paired_by_user_id, created_at, updated_at, revoked_at) "
            "VALUES (1, ?1, 'DEFAULT', ?2, 1, ?3, 'PAIRED_ONLINE', ?4, ?5, ?4, ?4, NULL) "
            "ON CONFLICT(id) DO UPDATE SET tenant_id = excluded.tenant_id, "
            "api_base_url = excluded.api_base_url, is_active = 1, device_id = excluded.device_id, "
            "state = 'PAIRED_ONLINE', paired_at = excluded.paired_at, "
            "paired_by_user_id = excluded.paired_by_user_id, updated_at = excluded.updated_at, "
            "revoked_at = NULL",
            response.tenant_id, platform_url, response.device_id, now, std::to_string(user_id));
    // Clears the tokens of the device this pairing replaces. With an unchanged id the keys are the
    // same, and removing them would delete the tokens just stored.
    if (earlier && !earlier->empty() && *earlier != response.device_id)
        remove_entries(vault, *earlier);
    nlohmann::json details{{"device_id", response.device_id},
                           {"platform_url", platform_url},
                           {"tenant_id", response.tenant_id}};
    audit(conn, user_id, "CONNECTOR_PAIRED", details.dump(), now);
    return connector_status(conn);
}

// The owner check stands before any change. Unlike a revocation, no particular pairing has to
// match: whatever the row holds is ended.
ConnectorStatusDto unpair(db::Connection& conn, const auth::SessionUser& user,
                          platform::SecretStore& vault) {
    auth::require_owner(user);
    const auto device = db::query_value<std::string>(
        conn, "SELECT COALESCE(device_id, '') FROM integration_connection WHERE id = 1");
    // With no row or an empty device id there are no entries to name, so the vault is left alone.
    if (device && !device->empty()) remove_entries(vault, *device);
    const auto now = time_text::now_utc_rfc3339();
    // The device id and pairing time stay on the row; the state alone makes paired_with answer
    // false from here on.
    db::run(conn,
            "UPDATE integration_connection SET state = 'UNPAIRED', is_active = 0, revoked_at = ?1, "
            "updated_at = ?1 WHERE id = 1",
            now);
    audit(conn, user.user_id, "CONNECTOR_UNPAIRED", "{}", now);
    return connector_status(conn);
}

// Without a connection row the status keeps its defaults, apart from the outbox count, which is
// filled in first.
ConnectorStatusDto connector_status(db::Connection& conn) {
    ConnectorStatusDto status;
    status.pending_outbox_count = pending_outbox(conn);
    auto st = conn.cached(
        "SELECT state, tenant_id, device_id, api_base_url, paired_at, last_heartbeat_at, "
        "last_catalog_hash, last_catalog_skipped_json FROM integration_connection WHERE id = 1");
    if (!st.step()) return status;
    status.state = db::column_text(st, 0);
    status.is_paired = is_paired_state(status.state);
    // NULL becomes empty text and then no value, so callers need to test for one case only.
    status.tenant_id = non_empty(db::column_opt_text(st, 1).value_or(""));
    status.device_id = non_empty(db::column_opt_text(st, 2).value_or(""));
    status.platform_base_url = non_empty(db::column_opt_text(st, 3).value_or(""));
    status.paired_at = db::column_opt_text(st, 4);
    status.last_heartbeat_at = db::column_opt_text(st, 5);
    status.last_catalog_hash = db::column_opt_text(st, 6);
    if (const auto skipped = db::column_opt_text(st, 7)) {
        // A stored list that cannot be read is shown as no skipped items and does not fail the
        // status.
        if (auto list = connector_json::read_skipped_items(*skipped)) {
            for (auto& item : *list) status.catalog_skipped.push_back(SkippedItem{std::move(item)});
        }
    }
    return status;
}

// The defaults, with configured left as it is, are returned when there is no row.
ConnectionSettings load_connection_settings(db::Connection& conn) {
    ConnectionSettings settings;
    settings.pending_outbox_count = pending_outbox(conn);
    auto st = conn.cached(
        "SELECT tenant_id, store_id, api_base_url, is_active, last_catalog_synced_at, "
        "last_order_polled_at, poll_interval_seconds FROM integration_connection WHERE id = 1");
    if (!st.step()) return settings;
    settings.tenant_id = db::column_opt_text(st, 0);
    settings.store_id = db::column_opt_text(st, 1);
    settings.api_base_url = db::column_opt_text(st, 2);
    settings.active = db::column_int64(st, 3) == 1;
    settings.last_catalog_synced_at = db::column_opt_text(st, 4);
    settings.last_order_polled_at = db::column_opt_text(st, 5);
    settings.poll_interval_seconds = db::column_int64(st, 6);
    // Tells that the row exists, not that the desk is paired: a revoked or unpaired row is
    // configured as well, with active false.
    settings.configured = true;
    return settings;
}

// Returns the address without surrounding white space and trailing slashes, keeping a path if one
// was typed, or throws. The scheme is compared as written, so capital letters in it are refused.
std::string checked_platform_url(std::string_view typed) {
    std::string_view url = text::trim_white_space(typed);
    while (url.ends_with('/')) url.remove_suffix(1);
    std::string_view rest;
    bool secure = false;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
        secure = true;
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        throw AppError::ConnectorPairingFailed(texts::kUrlRefused);
    }
    // Everything up to the first slash, or the whole rest when there is none. A bare scheme never
    // gets this far: trimming its slashes leaves "https:", which matches neither prefix above.
    const std::string_view authority = rest.substr(0, rest.find('/'));
    // No user info, query or fragment: the address is the platform's and nothing else.
    if (authority.empty() || authority.find('@') != std::string_view::npos ||
        url.find_first_of("?#") != std::string_view::npos)
        throw AppError::ConnectorPairingFailed(texts::kUrlRefused);
    // Plain http is accepted for the local machine only, since the tokens would otherwise cross
    // the network unencrypted.
    if (!secure) {
        std::string_view host = authority;
        if (host.starts_with('[')) {
            // An IPv6 host contains colons, so it is cut at its bracket: "[::1]:8080" gives
            // "[::1]". Without a closing bracket, npos + 1 wraps to 0, the host becomes empty and
            // is refused below.
            host = host.substr(0, host.find(']') + 1);
        } else {
            // Drops the port: "localhost:8080" gives "localhost". The comparison below is exact,
            // so a longer name that merely starts with "localhost" is refused.
            host = host.substr(0, host.find(':'));
        }
        if (host != "localhost" && host != "127.0.0.1" && host != "[::1]")
            throw AppError::ConnectorPairingFailed(texts::kUrlRefused);
    }
    return std::string(url);
}

}  // namespace integration
