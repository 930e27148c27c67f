#pragma once
// The one read model of an order, whatever its channel or status: the order row with its table
// and cashier, its lines, its tenders, its number within the shift and its customer's stamp
// and prepaid-balance figures now. Every service that creates or moves an order answers with
// it, and the printed pages are drawn from it.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/checkout/records.hpp"
#include "application/checkout/sale_records.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace orders {

using core::field;
using core::to_json;

using checkout::OrderItemDto;
using checkout::OrderPaymentDto;

struct OrderDto {
    std::int64_t id = 0;
    std::string order_number;
    std::string order_type;     // COUNTER, DINE_IN, PICKUP, DELIVERY, as stored
    std::string order_channel;  // COUNTER, TABLE_QR, ONLINE, as stored
    std::string order_status;
    std::optional<std::int64_t> table_id;
    std::optional<std::string> table_number;
    std::optional<std::int64_t> shift_id;
    std::optional<std::int64_t> cashier_id;
    std::optional<std::string> cashier_name;  // the login name
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
    std::string payment_method;
    std::string payment_status;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> delivery_address;
    std::optional<std::string> customer_notes;
    std::optional<std::string> rejection_reason;
    std::optional<std::string> external_online_id;
    std::string created_at;
    std::vector<OrderItemDto> items;        // unit prices with their options
    std::vector<OrderPaymentDto> payments;  // ascending id
    std::optional<std::int64_t> shift_seq;
    std::optional<std::int64_t> loyalty_stamps;  // when the card is on and there is a customer
    std::optional<std::int64_t> loyalty_reward_after;  // the same
    std::optional<std::int64_t> balance_left_cents;    // when the customer has balance entries

    static constexpr auto fields =
        std::tuple{field("id", &OrderDto::id),
                   field("orderNumber", &OrderDto::order_number),
                   field("orderType", &OrderDto::order_type),
                   field("orderChannel", &OrderDto::order_channel),
                   field("orderStatus", &OrderDto::order_status),
                   field("tableId", &OrderDto::table_id),
                   field("tableNumber", &OrderDto::table_number),
                   field("shiftId", &OrderDto::shift_id),
                   field("cashierId", &OrderDto::cashier_id),
                   field("cashierName", &OrderDto::cashier_name),
                   field("subtotalCents", &OrderDto::subtotal_cents),
                   field("discountCents", &OrderDto::discount_cents),
                   field("totalCents", &OrderDto::total_cents),
                   field("paymentMethod", &OrderDto::payment_method),
                   field("paymentStatus", &OrderDto::payment_status),
                   field("customerName", &OrderDto::customer_name),
                   field("customerPhone", &OrderDto::customer_phone),
                   field("deliveryAddress", &OrderDto::delivery_address),
                   field("customerNotes", &OrderDto::customer_notes),
                   field("rejectionReason", &OrderDto::rejection_reason),
                   field("externalOnlineId", &OrderDto::external_online_id),
                   field("createdAt", &OrderDto::created_at),
                   field("items", &OrderDto::items),
                   field("payments", &OrderDto::payments),
                   field("shiftSeq", &OrderDto::shift_seq),
                   field("loyaltyStamps", &OrderDto::loyalty_stamps),
                   field("loyaltyRewardAfter", &OrderDto::loyalty_reward_after),
                   field("balanceLeftCents", &OrderDto::balance_left_cents)};
};

// Reads every order whatever its status; writes nothing. A line or tender that cannot be read
// fails the whole read rather than showing an order with something left out. Throws
// core::AppError::OrderNotFound, or Database for any failure or damaged value (no partial
// order); only a shift sequence that cannot be read shows as null.
OrderDto get_order_details(db::Connection& conn, std::int64_t order_id);

// The order's tenders by ascending id. Throws core::AppError::Database.
std::vector<OrderPaymentDto> list_order_payments(db::Connection& conn, std::int64_t order_id);

}  // namespace orders
