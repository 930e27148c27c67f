#pragma once
// What every return rests on: whether an order may be returned at all, and the figures of each
// line that a refund is computed from (its share of the discounts, its net total, what earlier
// returns already took back of it). Reads only, on the caller's connection or transaction.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Connection;
}  // namespace db

namespace returns {

// Refuses an order that is not COMPLETED, or not PAID, PARTIALLY_REFUNDED or REFUNDED (exact
// texts, checked in that order) with core::AppError::Database. Nothing else decides: not the
// order's age, channel, shift or earlier returns.
void require_returnable(std::string_view order_status, std::string_view payment_status);

// The order row a return reads.
struct ReturnableOrder {
    std::int64_t id = 0;
    std::string order_number{};
    std::optional<std::int64_t> shift_id{};
    std::string order_status{};
    std::string payment_status{};
    std::string status{};  // the money state
    std::int64_t total_cents = 0;
    std::int64_t discount_cents = 0;
    std::optional<std::int64_t> customer_id{};
};

// The order, once it passed require_returnable. Throws core::AppError::OrderNotFound, Database.
ReturnableOrder read_returnable_order(db::Connection& conn, std::int64_t order_id);

// Each line's share of the discounts, in the order of `lines` ((order item id, line total)):
// the stored shares when every line has one, else the order's discount spread over the line
// totals (lines sold before shares were stored). Throws core::AppError::PriceMismatch,
// NegativeAmount (a discount the totals cannot carry), Database.
std::vector<std::int64_t> line_discount_share(
    db::Connection& conn, std::span<const std::pair<std::int64_t, std::int64_t>> lines,
    std::int64_t order_discount_cents);

// Line total less the share, saturated at the 64-bit limits.
std::int64_t net_line_total(std::int64_t line_total_cents, std::int64_t share_cents) noexcept;

// One line of the order with what its earlier returns took back.
struct SoldLine {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};  // the product's name now
    std::uint32_t quantity = 0;
    std::int64_t line_total_cents = 0;
    std::int64_t net_total_cents = 0;
    std::int64_t returned_quantity = 0;
    std::int64_t refunded_cents = 0;

    // The sold quantity less what came back; 0 when more came back than was sold.
    std::uint32_t remaining() const noexcept;
};

// Every line of the order, ascending by id, with its net total. Throws as line_discount_share.
std::vector<SoldLine> read_sold_lines(db::Connection& conn, const ReturnableOrder& order);

}  // namespace returns
