#pragma once
// Steps the order services share: the order lines and request hash of a creation, and the
// audit and outbox rows the order transactions write.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/orders/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace orders::detail {

// One request item checked against the catalog and priced.
struct NewOrderLine {
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int64_t unit_price_cents = 0;  // the product's price now, without the options
    std::uint32_t quantity = 0;
    std::optional<std::string> modifiers_summary{};  // option names joined by ", "
    std::int64_t modifiers_total_cents = 0;          // per unit
    std::int64_t line_total_cents = 0;
};

struct PricedLines {
    std::vector<NewOrderLine> lines;
    std::int64_t subtotal_cents = 0;
};

// Whether the product's own stock bounds what an order may take of it: a product kept in
// stock and sold from no active recipe (a recipe's product draws on its raw materials).
// Throws core::AppError::Database.
bool stock_bounds_orders(db::Connection& conn, std::int64_t product_id, bool tracks_stock);

// Checks and prices every item in request order; the first refusal ends the call. An order of
// the online platform (`inbound`) also needs each product and its category offered online.
// Throws EmptyCart, InvalidQuantity, ProductNotFound, ProductInactive,
// ProductNotAvailableOnline, CategoryInactive, CategoryNotAvailableOnline,
// InsufficientProductStock, DuplicateModifierOption, InvalidModifierOption,
// RequiredModifierMissing, SingleChoiceModifierGroup, ArithmeticOverflow, Database.
PricedLines build_order_lines(db::Connection& conn, std::span<const UnifiedOrderItemInputDto> items,
                              bool inbound);

// The SHA-256 hex of the request's canonical text: the caller, the items (sorted, options
// sorted), the discount, the type, the channel and the payment method as received.
std::string request_hash(std::int64_t user_id, std::span<const UnifiedOrderItemInputDto> items,
                         std::int64_t discount_cents, std::string_view order_type,
                         std::string_view order_channel, std::string_view payment_method);

// Compact JSON with the keys in ascending byte order, as the audit and outbox rows keep them.
std::string sorted_json(const nlohmann::json& value);

// An audit row; `user_id` nothing stores NULL. Throws core::AppError::Database.
void insert_audit(db::Connection& conn, std::optional<std::int64_t> user_id,
                  std::string_view action, std::string_view entity, std::int64_t entity_id,
                  const nlohmann::json& details, const std::string& now);

// One PENDING event for the online platform about its order `external_id`. Throws
// core::AppError::Database.
void insert_outbox(db::Connection& conn, std::string_view external_id, std::string_view action,
                   const nlohmann::json& payload, const std::string& now);

}  // namespace orders::detail
