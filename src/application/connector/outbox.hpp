#pragma once
// The outbox of order events: the due PENDING rows that order operations queued, their marks
// after the platform answered (sent, rejected with a growing back-off up to FAILED, or put off
// 30 s when the whole request failed), and the flush that sends one batch of at most 50.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/connector/connection.hpp"
#include "core/fields.hpp"
#include "infrastructure/connector/wire.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace integration {

// One row as the platform receives it: the payload is the stored JSON text, sent as a string.
struct OutboxEventDto {
    std::int64_t id = 0;
    std::string entity_type;
    std::string entity_id;
    std::string action;
    std::string payload_json;
    std::string status;
    std::int64_t retry_count = 0;
    std::optional<std::string> last_error;
    std::string created_at;
    std::string updated_at;

    using D = OutboxEventDto;
    static constexpr std::string_view record_name = "OutboxEventDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("id", "", &D::id),
        connector_json::wire("entityType", "", &D::entity_type),
        connector_json::wire("entityId", "", &D::entity_id),
        connector_json::wire("action", "", &D::action),
        connector_json::wire("payloadJson", "", &D::payload_json),
        connector_json::wire("status", "", &D::status),
        connector_json::wire("retryCount", "", &D::retry_count),
        connector_json::wire("lastError", "", &D::last_error, connector_json::Missing::absent),
        connector_json::wire("createdAt", "", &D::created_at),
        connector_json::wire("updatedAt", "", &D::updated_at)};
};

struct OutboxFlushResultDto {
    std::uint64_t pending_count = 0;
    std::uint64_t synced_count = 0;
    std::uint64_t failed_count = 0;
    std::vector<std::string> errors;

    using D = OutboxFlushResultDto;
    static constexpr auto fields =
        std::tuple{field("pendingCount", &D::pending_count), field("syncedCount", &D::synced_count),
                   field("failedCount", &D::failed_count), field("errors", &D::errors)};
};

// The due PENDING rows, lowest id first.
std::vector<OutboxEventDto> list_pending_outbox(db::Connection& conn, std::int64_t limit);
// Both marks touch only rows still PENDING; a row whose UPDATE fails is skipped.
void mark_outbox_sent(db::Connection& conn, const std::vector<std::int64_t>& ids);
void mark_outbox_failed(db::Connection& conn, const std::vector<std::int64_t>& ids,
                        std::string_view error);
// Puts each PENDING row off by 30 s; the first failing UPDATE is thrown.
void defer_outbox(db::Connection& conn, const std::vector<std::int64_t>& ids,
                  std::string_view error);

}  // namespace integration

namespace connector::worker {

// One batch to "sync/events". Two flushes never run at once in the process: a command's flush
// waits for the worker's, so the platform does not receive the same events twice.
integration::OutboxFlushResultDto flush_outbox(const integration::WithDb& with_db,
                                               transport::ConnectorTransport& transport,
                                               platform::SecretStore& vault);

}  // namespace connector::worker
