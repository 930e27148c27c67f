#pragma once
// The desk's one link record with the online ordering platform (row 1 of
// integration_connection) and everything that moves its state: a pairing, an unpairing, a
// revocation after the platform refused the desk, the online/offline mark of the worker; the
// status the page shows; and the two routines every platform call goes through, the access
// load and the reaction to a failed call. The tokens live in the credential vault.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "infrastructure/connector/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/vault/secret_text.hpp"

namespace auth {
struct SessionUser;
}
namespace core {
class AppError;
}
namespace platform {
class SecretStore;
}

namespace integration {

using core::field;
using core::to_json;

inline constexpr std::string_view kVaultService = "talvik_devu_connector";

// Runs one step under the database lock: the connector never holds the lock across a call
// to the platform, so every step locks for itself.
using WithDb = db::WithDb;

struct SkippedItem : connector_json::SkippedCatalogItemDto {
    static constexpr auto fields = std::tuple{
        core::field("kind", &SkippedItem::kind), core::field("id", &SkippedItem::id),
        core::field("name", &SkippedItem::name), core::field("field", &SkippedItem::field),
        core::field("reason", &SkippedItem::reason)};
};

struct ConnectorStatusDto {
    std::string state = "UNPAIRED";
    bool is_paired = false;
    std::optional<std::string> tenant_id;
    std::optional<std::string> device_id;
    std::optional<std::string> platform_base_url;
    std::optional<std::string> paired_at;
    std::optional<std::string> last_heartbeat_at;
    std::optional<std::string> last_catalog_hash;
    std::int64_t pending_outbox_count = 0;
    std::vector<SkippedItem> catalog_skipped;

    using D = ConnectorStatusDto;
    static constexpr auto fields = std::tuple{field("state", &D::state),
                                              field("isPaired", &D::is_paired),
                                              field("tenantId", &D::tenant_id),
                                              field("deviceId", &D::device_id),
                                              field("platformBaseUrl", &D::platform_base_url),
                                              field("pairedAt", &D::paired_at),
                                              field("lastHeartbeatAt", &D::last_heartbeat_at),
                                              field("lastCatalogHash", &D::last_catalog_hash),
                                              field("pendingOutboxCount", &D::pending_outbox_count),
                                              field("catalogSkipped", &D::catalog_skipped)};
};

// One pairing of the desk: its device and the moment it was paired. An unpairing and a new
// pairing may give the same device id back; the moment tells the two pairings apart.
struct Pairing {
    std::string device_id;
    std::string paired_at;
};

// Move-only: the access token is a secret text, wiped when the record ends.
struct ConnectorAccess {
    std::string api_base_url;
    std::string device_id;
    platform::SecretText access_token;
    std::string access_account;
    std::string refresh_account;
    std::string paired_at;  // of the pairing the access was read for

    Pairing pairing() const { return {device_id, paired_at}; }
};

struct ConnectionSettings {
    std::optional<std::string> tenant_id;
    std::optional<std::string> store_id;
    std::optional<std::string> api_base_url;
    std::optional<std::string> last_catalog_synced_at;
    std::optional<std::string> last_order_polled_at;
    std::int64_t poll_interval_seconds = 10;
    std::int64_t pending_outbox_count = 0;
    bool configured = false;
    bool active = false;
};

std::string access_account(std::string_view device_id);
std::string refresh_account(std::string_view device_id);

// Present when the desk is paired (PAIRED_ONLINE or OFFLINE with a device id) and its access
// token is in the vault; a paired desk whose token is gone is revoked and refused as
// unauthorized ("Missing access token in credential store").
std::optional<ConnectorAccess> load_connector_access(const WithDb& with_db,
                                                     platform::SecretStore& vault,
                                                     std::string_view reason);

// A 403 revokes the pairing ("{label} returned 403 Forbidden"), a network failure marks the
// desk offline; anything else changes nothing.
void handle_transport_error(const WithDb& with_db, platform::SecretStore& vault,
                            const ConnectorAccess& access, const core::AppError& error,
                            std::string_view label);

void mark_online(db::Connection& conn);
void mark_offline(db::Connection& conn) noexcept;

// Whether the row is paired (PAIRED_ONLINE or OFFLINE) and still by that very pairing.
bool paired_with(db::Connection& conn, const Pairing& pairing);

// Deletes the device's two vault entries and marks the row REVOKED with an audit row, but only
// while the row is still that pairing: a call that began before a newer pairing (even with the
// same device) or an unpairing must not undo it. Returns whether it revoked.
bool revoke_connection(db::Connection& conn, const Pairing& pairing, platform::SecretStore& vault,
                       std::string_view reason);

// Stores the tokens (refresh token first), then the row; a pairing with a new device removes
// the old device's entries once the row is saved.
ConnectorStatusDto save_pairing(db::Connection& conn, std::int64_t user_id,
                                std::string_view platform_url,
                                const connector_json::PairResponseDto& response,
                                platform::SecretStore& vault);

ConnectorStatusDto unpair(db::Connection& conn, const auth::SessionUser& user,
                          platform::SecretStore& vault);

ConnectorStatusDto connector_status(db::Connection& conn);
ConnectionSettings load_connection_settings(db::Connection& conn);

// The checked platform address of a pairing: trimmed, without trailing "/", "https://" with
// any host or "http://" with localhost, 127.0.0.1 or [::1], and no user, query or fragment.
// Throws ConnectorPairingFailed with the bilingual text otherwise.
std::string checked_platform_url(std::string_view typed);

}  // namespace integration
