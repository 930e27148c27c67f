#pragma once
// The connector's background work: the token refresh after a 401, the order pull with its
// acknowledgements, one cycle of platform work and the supervisor that runs cycles for the
// life of the process. Console lines go to a sink (standard error unless a test sets one).

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/connector/connection.hpp"
#include "core/app_error.hpp"
#include "infrastructure/connector/records.hpp"
#include "infrastructure/connector/transport.hpp"

namespace platform {
class EventSink;
}

namespace connector::worker {

using integration::ConnectorAccess;
using integration::WithDb;
using transport::ConnectorTransport;

using Console = std::function<void(std::string_view line)>;
// Every console line of the connector goes here; none resets to standard error.
void set_console(Console console);
void print(std::string_view line);

using OrderNotifier = std::function<void(const connector_json::ExternalOrderNoticeDto&)>;

// Tells every page of each new online order: the event "inbound-order-received" with the
// notice's text as written, its keys in their order. Nothing without a sink.
OrderNotifier emit_inbound_order_event(platform::EventSink* sink);

// Trades the stored refresh token for a new access token and puts it into `access`. One
// refresh runs at a time: one that finds another access token in the vault than the refused
// one takes it without asking the platform (another task refreshed meanwhile).
void refresh_access_token(ConnectorTransport& transport, platform::SecretStore& vault,
                          std::string_view label, const WithDb& with_db, ConnectorAccess& access);

// Sends one bearer call; after a 401 refreshes the access token (labelled for the refresh,
// "outbox flush") and sends it once more. A failed refresh is thrown; a failure of the call
// itself (the first one other than a 401, or the second whatever it is) is returned, for the
// caller to hand to the transport error handling as its operation needs.
template <class Send>
auto send_with_refresh(ConnectorTransport& transport, platform::SecretStore& vault,
                       std::string_view label, const WithDb& with_db, ConnectorAccess& access,
                       Send&& send) -> std::expected<decltype(send(access)), core::AppError> {
    try {
        return send(access);
    } catch (const core::AppError& e) {
        if (!e.is(core::AppError::Kind::ConnectorUnauthorized)) return std::unexpected(e);
    }
    refresh_access_token(transport, vault, label, with_db, access);
    try {
        return send(access);
    } catch (const core::AppError& e) {
        return std::unexpected(e);
    }
}

struct PullOrdersSummary {
    std::uint64_t pulled = 0;
    std::uint64_t ingested = 0;
    std::uint64_t rejected = 0;
    std::vector<std::string> errors;
};

PullOrdersSummary pull_orders(const WithDb& with_db, ConnectorTransport& transport,
                              platform::SecretStore& vault, const OrderNotifier& notifier);

// One cycle: the pull, then the outbox flush and the catalog push whatever the pull did; after a
// good pull, at most once per 300 s, the owner reports and details pushes. Each failure is printed.
// Returns the pull's summary or throws its error.
PullOrdersSummary run_cycle(const OrderNotifier& notifier, ConnectorTransport& transport,
                            platform::SecretStore& vault, const WithDb& with_db);

// Empties the cycle's owner-push stamp (for tests: the stamp lives as long as the process).
void forget_owner_push();

// The seconds to wait after a cycle: the stored poll interval (5 when it cannot be read)
// clamped to 1..60, or the platform's hint when that is longer.
std::uint64_t wait_seconds(std::optional<std::int64_t> interval, std::optional<std::uint64_t> hint);
std::optional<std::int64_t> read_poll_interval(const WithDb& with_db) noexcept;

struct SupervisorHooks {
    // What one cycle runs (the real one unless a test puts another).
    std::function<void()> cycle;
    // One second of a wait.
    std::function<void()> tick;
};

// Runs cycles until `stop` is set; a failing or throwing cycle is printed and the next one
// runs after the wait.
void supervise(const WithDb& with_db, const std::shared_ptr<std::atomic<bool>>& stop,
               const std::shared_ptr<ConnectorTransport>& transport, platform::SecretStore& vault,
               const OrderNotifier& notifier, SupervisorHooks hooks = {});

}  // namespace connector::worker
