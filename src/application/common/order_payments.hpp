#pragma once
// A completed sale's tenders after the fact: the single-row reads the payment change and the
// returns rest on, and the change itself, which rewrites the sale's tenders and its drawer
// pay-in in one transaction and keeps a closed shift's expected cash and the owner-report days
// in step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/checkout/sale_records.hpp"
#include "application/orders/details.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "core/bounds.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace helpers {

struct OrderPaymentState {
    std::int64_t total_cents = 0;
    std::string status{};        // the money state
    std::string order_status{};  // the preparation status
    std::optional<std::int64_t> shift_id{};
    std::optional<std::string> shift_status{};  // nothing without a shift or its row
    std::string order_channel{};
};

// Throws core::AppError::OrderNotFound, Database.
OrderPaymentState query_order_payment_state(db::Connection& conn, std::int64_t order_id);
// Throws core::AppError::Database.
std::int64_t count_order_returns(db::Connection& conn, std::int64_t order_id);
// A missing order is core::AppError::Database "Query returned no rows".
std::string query_order_number(db::Connection& conn, std::int64_t order_id);
// The line's stored share of the discounts; nothing on lines sold before it was stored. A
// missing line is core::AppError::Database "Query returned no rows".
std::optional<std::int64_t> query_item_discount(db::Connection& conn, std::int64_t order_item_id);

// The order's tenders in row order. Throws core::AppError::Database.
std::vector<shifts::MethodAmount> list_order_payments(db::Connection& conn, std::int64_t order_id);

// [{"amount_cents":…,"method":…}…] in the list's order.
nlohmann::ordered_json payments_json(std::span<const shifts::MethodAmount> tenders);

// The tenders a person says an order was paid with, after the sale: one to four of the
// counter's methods but the prepaid balance (charged only at the sale), each above 0, adding
// up to `total_cents`. Throws core::AppError::Validation, NegativeAmount,
// PaymentAmountMismatch, ArithmeticOverflow.
std::vector<shifts::MethodAmount> checked_tenders(
    std::span<const checkout::PaymentInputDto> payments, std::int64_t total_cents);

// The order-level method: the largest tender's; of equal ones the one entered last.
std::string order_level_method(std::span<const shifts::MethodAmount> tenders);

struct PaymentChange {
    std::int64_t order_id = 0;
    std::vector<shifts::MethodAmount> new_tenders{};
    std::optional<std::int64_t> shift_id{};
    std::optional<std::string> shift_status{};
    std::vector<shifts::MethodAmount> previous_tenders{};
    std::string time{};
    std::string payment_method{};  // the order-level label
};

// One BEGIN IMMEDIATE transaction; checks nothing of what change_order_payment checks, but
// refuses a change that takes more cash off the shift's drawer than it holds. Throws
// core::AppError::InsufficientDrawerCash, Database, LedgerInvariantViolation and the errors of
// the expected cash; nothing of the change remains after a failure.
void change_order_payment_tx(db::Connection& conn, const PaymentChange& change,
                             const auth::SessionUser& user);

struct ChangeOrderPaymentDto {
    std::int64_t order_id = 0;
    std::vector<checkout::PaymentInputDto> payments{};

    static constexpr auto fields =
        std::tuple{core::field("orderId", &ChangeOrderPaymentDto::order_id, bounds::kLookedUpId),
                   core::field("payments", &ChangeOrderPaymentDto::payments)};
};

// Replaces the tenders of a completed, paid order without returns, of any channel, unless the
// website took its payment; a sale of a shift that is no longer open only by the owner. Answers the
// order read back. Throws core::AppError::OrderNotFound, Validation, AccessDenied, NegativeAmount,
// PaymentAmountMismatch, ArithmeticOverflow and the errors of change_order_payment_tx.
orders::OrderDto change_order_payment(db::Connection& conn, const ChangeOrderPaymentDto& request,
                                      const auth::SessionUser& user);

}  // namespace helpers
