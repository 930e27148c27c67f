#pragma once
// The only code that speaks HTTP to the online ordering platform: one operation per endpoint
// of its connector interface. Every failure is one of four connector kinds of core::AppError
// (unauthorized for 401, forbidden for 403, pairing failed, network); a failing status other
// than those is carried as the exact text "HTTP {status}: {body}", which callers sort by how it
// begins. Operations are synchronous and may run on several threads at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/connector/records.hpp"

namespace connector::transport {

using namespace connector_json;

class ConnectorTransport {
public:
    virtual ~ConnectorTransport() = default;

    virtual PairResponseDto pair(std::string_view base, const PairRequestDto& request) = 0;
    virtual RefreshTokenResponseDto refresh_token(std::string_view base,
                                                  const RefreshTokenRequestDto& request) = 0;
    virtual HeartbeatResponseDto heartbeat(std::string_view base, std::string_view token,
                                           const HeartbeatRequestDto& request) = 0;
    virtual std::vector<InboundOrderPayloadDto> pull_orders(std::string_view base,
                                                            std::string_view token,
                                                            std::uint32_t limit) = 0;
    virtual void ack_order(std::string_view base, std::string_view token,
                           std::string_view external_order_id,
                           const OrderAckRequestDto& request) = 0;
    virtual void reject_order(std::string_view base, std::string_view token,
                              std::string_view external_order_id,
                              const OrderRejectRequestDto& request) = 0;
    // The bodies of these three are compact JSON texts built by their callers.
    virtual PushOutboxBatchResponseDto push_events(std::string_view base, std::string_view token,
                                                   const std::string& body) = 0;
    virtual PushCatalogResponseDto push_catalog(std::string_view base, std::string_view token,
                                                const std::string& body) = 0;
    virtual PushTablesResponseDto push_tables(std::string_view base, std::string_view token,
                                              const std::string& body) = 0;
    // POST to "/connector/" + path; any JSON answer.
    virtual nlohmann::json post_json(std::string_view base, std::string_view token,
                                     std::string_view path, const std::string& body) = 0;
    // The seconds the platform asked the desk to wait before its next pull, if it did.
    virtual std::optional<std::uint64_t> next_poll_hint() const = 0;
};

struct TransportOptions {
    // The total time one request may take, connection included.
    long timeout_seconds = 15;
};

std::shared_ptr<ConnectorTransport> new_http_transport(TransportOptions options = {});

// The poll hint of one "x-talvik-next-poll-seconds" header value: 0 for anything but a plain
// unsigned decimal (one leading "+" allowed, white space around it trimmed), capped at 900.
std::uint64_t parse_poll_hint(std::string_view value);

// One path segment: every byte but letters, digits and "-", "_", "~" percent-encoded, and a
// segment made only of dots encoded too, so that "." or ".." never collapses the path.
std::string path_segment(std::string_view text);

}  // namespace connector::transport
