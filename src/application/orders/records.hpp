/*
 * Plain records whose JSON shape is a constexpr `fields` tuple: each entry pairs a key with a
 * member, and the creation and update records add a bound to their plain values. Records nest by
 * being members of one another, so the lines and the customer travel inside their order. The
 * using-declarations make field and to_json members of this namespace, where argument-dependent
 * lookup finds to_json for an unqualified call on one of these records. InboundOrderContext has no
 * tuple and so describes no JSON form.
 */
#pragma once
// The order records that travel as JSON: the creation request with its lines and customer,
// the connector's inbound context, the status and payment moves, and the inbox with its
// counters. The whole order read back is OrderDto (details.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/checkout/sale_records.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace orders {

using core::field;
using core::to_json;

// The optional around the option list keeps "no list given" apart from "an empty list"; code that
// reads it must allow for both.
struct UnifiedOrderItemInputDto {
    std::int64_t product_id = 0;
    std::uint32_t quantity = 0;
    std::optional<std::vector<std::int64_t>> modifier_option_ids{};

    // The tuple must stay below the members: a static member's initialiser sees only what the
    // class has declared before it. For modifierOptionIds the bound is the one a single id gets,
    // though the member is a whole list.
    static constexpr auto fields =
        std::tuple{field("productId", &UnifiedOrderItemInputDto::product_id, bounds::kLookedUpId),
                   field("quantity", &UnifiedOrderItemInputDto::quantity, bounds::kLineQuantity),
                   field("modifierOptionIds", &UnifiedOrderItemInputDto::modifier_option_ids,
                         bounds::kLookedUpId)};
};

// Each part is optional on its own, so a record with a phone and no name is a valid value.
struct OrderCustomerInfoDto {
    std::optional<std::string> customer_name{};
    std::optional<std::string> customer_phone{};
    std::optional<std::string> delivery_address{};
    std::optional<std::string> customer_notes{};

    static constexpr auto fields =
        std::tuple{field("customerName", &OrderCustomerInfoDto::customer_name, bounds::kName),
                   field("customerPhone", &OrderCustomerInfoDto::customer_phone, bounds::kPhone),
                   field("deliveryAddress", &OrderCustomerInfoDto::delivery_address, bounds::kNote),
                   field("customerNotes", &OrderCustomerInfoDto::customer_notes, bounds::kNote)};
};

// Type, channel and payment method are carried as text, so the type alone does not rule out an
// unknown word.
struct CreateUnifiedOrderDto {
    std::string order_type{};
    std::string order_channel{};
    // Table id and table token are independent: the record can hold both, one or neither.
    std::optional<std::int64_t> table_id{};
    std::optional<std::string> table_token{};
    std::vector<UnifiedOrderItemInputDto> items{};
    std::optional<OrderCustomerInfoDto> customer_info{};
    std::string payment_method{};
    // Money is in whole cents, so 12.50 is 1250; the optional keeps "not stated" apart from a
    // stated 0.
    std::optional<std::int64_t> expected_total_cents{};
    std::optional<std::string> payment_reference{};  // accepted, not used
    std::optional<std::int64_t> discount_cents{};
    std::optional<std::string> client_request_id{};

    // items and customerInfo have no bound in this tuple; the bounds on their contents are in the
    // tuples of the nested records.
    static constexpr auto fields = std::tuple{
        field("orderType", &CreateUnifiedOrderDto::order_type, bounds::kFixedChoice),
        field("orderChannel", &CreateUnifiedOrderDto::order_channel, bounds::kFixedChoice),
        field("tableId", &CreateUnifiedOrderDto::table_id, bounds::kLookedUpId),
        field("tableToken", &CreateUnifiedOrderDto::table_token, bounds::kWholeToken),
        field("items", &CreateUnifiedOrderDto::items),
        field("customerInfo", &CreateUnifiedOrderDto::customer_info),
        field("paymentMethod", &CreateUnifiedOrderDto::payment_method, bounds::kFixedChoice),
        field("expectedTotalCents", &CreateUnifiedOrderDto::expected_total_cents,
              bounds::kAmountCents),
        field("paymentReference", &CreateUnifiedOrderDto::payment_reference, bounds::kName),
        field("discountCents", &CreateUnifiedOrderDto::discount_cents, bounds::kAmountCents),
        field("clientRequestId", &CreateUnifiedOrderDto::client_request_id, bounds::kRequestKey)};
};

// What the online platform's connector hands over with each order it pulls; its presence
// marks the order as one of the platform's.
struct InboundOrderContext {
    std::string external_order_id;
    std::optional<std::string> device_id{};
};

struct UpdateOrderStatusDto {
    std::int64_t order_id = 0;
    std::string status{};
    // Must hold more than white space for REJECTED; for the other moves it may be absent. Each
    // move writes it to the order, whatever it holds.
    std::optional<std::string> rejection_reason{};

    static constexpr auto fields = std::tuple{
        field("orderId", &UpdateOrderStatusDto::order_id, bounds::kLookedUpId),
        field("status", &UpdateOrderStatusDto::status, bounds::kFixedChoice),
        field("rejectionReason", &UpdateOrderStatusDto::rejection_reason, bounds::kNote)};
};

struct UpdatePaymentStatusDto {
    std::int64_t order_id = 0;
    std::string status{};
    // Names one method for the whole total and cannot be combined with `payments`. BALANCE is
    // refused here, and a method other than the order's own is accepted only while the payment is
    // still PENDING.
    std::optional<std::string> payment_method{};
    // How the person taking the money says it was paid, as at the counter; only with PAID.
    std::optional<std::vector<checkout::PaymentInputDto>> payments{};

    static constexpr auto fields = std::tuple{
        field("orderId", &UpdatePaymentStatusDto::order_id, bounds::kLookedUpId),
        field("status", &UpdatePaymentStatusDto::status, bounds::kFixedChoice),
        field("paymentMethod", &UpdatePaymentStatusDto::payment_method, bounds::kFixedChoice),
        field("payments", &UpdatePaymentStatusDto::payments)};
};

// One inbox row, flattened: table and customer details sit beside the order's own values instead
// of in nested records. The three kinds of status are text, not enums.
struct InboxOrderDto {
    std::int64_t id = 0;
    std::string order_number{};
    std::string order_type{};
    std::string order_channel{};
    std::string order_status{};
    // Table id and number are optional because an order need not belong to a table.
    std::optional<std::int64_t> table_id{};
    std::optional<std::string> table_number{};
    std::optional<std::string> customer_name{};
    std::optional<std::string> customer_phone{};
    std::optional<std::string> delivery_address{};
    std::optional<std::string> customer_notes{};
    std::uint32_t item_count = 0;
    std::int64_t total_cents = 0;
    std::string payment_method{};
    std::string payment_status{};
    std::string created_at{};

    static constexpr auto fields =
        std::tuple{field("id", &InboxOrderDto::id),
                   field("orderNumber", &InboxOrderDto::order_number),
                   field("orderType", &InboxOrderDto::order_type),
                   field("orderChannel", &InboxOrderDto::order_channel),
                   field("orderStatus", &InboxOrderDto::order_status),
                   field("tableId", &InboxOrderDto::table_id),
                   field("tableNumber", &InboxOrderDto::table_number),
                   field("customerName", &InboxOrderDto::customer_name),
                   field("customerPhone", &InboxOrderDto::customer_phone),
                   field("deliveryAddress", &InboxOrderDto::delivery_address),
                   field("customerNotes", &InboxOrderDto::customer_notes),
                   field("itemCount", &InboxOrderDto::item_count),
                   field("totalCents", &InboxOrderDto::total_cents),
                   field("paymentMethod", &InboxOrderDto::payment_method),
                   field("paymentStatus", &InboxOrderDto::payment_status),
                   field("createdAt", &InboxOrderDto::created_at)};
};

// Counts default to 0, so an untouched record reads as an empty inbox.
struct InboxCountersDto {
    std::int64_t pending_dine_in_count = 0;
    std::int64_t pending_online_count = 0;

    static constexpr auto fields =
        std::tuple{field("pendingDineInCount", &InboxCountersDto::pending_dine_in_count),
                   field("pendingOnlineCount", &InboxCountersDto::pending_online_count)};
};

// Nothing in the record ties the counters to the lengths of the two lists; whoever fills it keeps
// them in agreement.
struct OrderInboxDto {
    std::vector<InboxOrderDto> dine_in_orders{};
    std::vector<InboxOrderDto> online_orders{};
    InboxCountersDto counters{};

    static constexpr auto fields = std::tuple{field("dineInOrders", &OrderInboxDto::dine_in_orders),
                                              field("onlineOrders", &OrderInboxDto::online_orders),
                                              field("counters", &OrderInboxDto::counters)};
};

}  // namespace orders
