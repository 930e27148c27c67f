#pragma once
// One online order from the platform becomes a local order at most once per external order
// id, through the orders service, with a ledger row (integration_inbound_orders) for every
// order given; a refusal carries the code the platform is answered with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {
class AppError;
}
namespace db {
class Connection;
}

namespace integration {

inline constexpr std::size_t kMaxInboundPayload = 524288;

struct InboundIngestResult {
    std::string external_order_id;
    std::string order_number;
    std::string status = "INGESTED";
    std::int64_t order_id = 0;
    bool replayed = false;
};

struct RejectionCode {
    std::string_view code;
    bool retryable = false;
};

// The caller holds the database lock for the whole intake.
InboundIngestResult ingest_inbound_order(db::Connection& conn, std::string_view payload);
RejectionCode rejection_code_for(const core::AppError& error);

std::string default_online_customer_name();
std::string default_online_customer_phone();

}  // namespace integration
