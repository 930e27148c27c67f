#pragma once
// The invoices of the owner-details push: every order that reached an end state (completed,
// cancelled or rejected) created in a UTC window, optionally only those changed since a moment,
// with its lines, tenders and returns, the sale status derived from them, the masked customer
// phone and who gave the discount or cancelled, from the audit trail. Read-only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/common/sums.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

struct OrderItemDetailDto {
    std::string name;
    std::int64_t quantity = 0;
    std::int64_t unit_price_cents = 0;
    std::string modifiers;
    std::int64_t modifiers_total_cents = 0;
    std::int64_t line_total_cents = 0;

    using D = OrderItemDetailDto;
    static constexpr auto fields =
        std::tuple{field("name", &D::name),
                   field("quantity", &D::quantity),
                   field("unitPriceCents", &D::unit_price_cents),
                   field("modifiers", &D::modifiers),
                   field("modifiersTotalCents", &D::modifiers_total_cents),
                   field("lineTotalCents", &D::line_total_cents)};
};

struct OrderPaymentDetailDto {
    std::string method;
    std::int64_t amount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("method", &OrderPaymentDetailDto::method),
                   field("amountCents", &OrderPaymentDetailDto::amount_cents)};
};

struct RefundLineDetailDto {
    std::string name;
    std::int64_t quantity = 0;
    std::int64_t refund_cents = 0;

    static constexpr auto fields =
        std::tuple{field("name", &RefundLineDetailDto::name),
                   field("quantity", &RefundLineDetailDto::quantity),
                   field("refundCents", &RefundLineDetailDto::refund_cents)};
};

struct RefundDetailDto {
    std::int64_t id = 0;
    std::string at;
    std::string by;
    std::int64_t amount_cents = 0;
    std::string method;
    std::string reason;
    std::vector<RefundLineDetailDto> items;

    using D = RefundDetailDto;
    static constexpr auto fields =
        std::tuple{field("id", &D::id),         field("at", &D::at),
                   field("by", &D::by),         field("amountCents", &D::amount_cents),
                   field("method", &D::method), field("reason", &D::reason),
                   field("items", &D::items)};
};

struct OrderDetailDto {
    std::int64_t id = 0;
    std::string number;
    std::string created_at;
    std::string date;
    std::optional<std::int64_t> shift_id;
    std::string cashier;
    std::string order_type;
    std::string channel;
    std::optional<std::string> table;
    std::string payment;
    std::vector<OrderPaymentDetailDto> payments;
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t refunded_cents = 0;
    std::string status;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> notes;
    std::optional<std::string> discount_by;
    std::optional<std::string> discount_at;
    std::optional<std::string> cancelled_by;
    std::optional<std::string> cancelled_at;
    std::optional<std::string> cancel_reason;
    std::vector<OrderItemDetailDto> items;
    std::vector<RefundDetailDto> returns;

    using D = OrderDetailDto;
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("number", &D::number),
                                              field("createdAt", &D::created_at),
                                              field("date", &D::date),
                                              field("shiftId", &D::shift_id),
                                              field("cashier", &D::cashier),
                                              field("orderType", &D::order_type),
                                              field("channel", &D::channel),
                                              field("table", &D::table),
                                              field("payment", &D::payment),
                                              field("payments", &D::payments),
                                              field("subtotalCents", &D::subtotal_cents),
                                              field("discountCents", &D::discount_cents),
                                              field("totalCents", &D::total_cents),
                                              field("refundedCents", &D::refunded_cents),
                                              field("status", &D::status),
                                              field("customerName", &D::customer_name),
                                              field("customerPhone", &D::customer_phone),
                                              field("notes", &D::notes),
                                              field("discountBy", &D::discount_by),
                                              field("discountAt", &D::discount_at),
                                              field("cancelledBy", &D::cancelled_by),
                                              field("cancelledAt", &D::cancelled_at),
                                              field("cancelReason", &D::cancel_reason),
                                              field("items", &D::items),
                                              field("returns", &D::returns)};
};

// The first 3 characters, "****" and the last 4 of a phone longer than 7 characters (Unicode
// characters, untrimmed); nothing for a shorter one.
std::optional<std::string> mask_phone(std::string_view phone);

// The orders in an end state created in [from_utc, to_utc) ("%Y-%m-%d %H:%M:%S"), by id; with
// `since`, only those created, updated or given a return at or after it. Local days at the
// offset. Throws core::AppError::Database, never a partial list. An order whose refunds cannot
// be totalled is left out and handed to `skip` with the row to correct; without `skip` its
// ArithmeticOverflow ends the read.
std::vector<OrderDetailDto> orders(db::Connection& conn, const std::string& from_utc,
                                   const std::string& to_utc,
                                   const std::optional<std::string>& since,
                                   std::int32_t utc_offset_seconds, const sums::Skip& skip = {});

}  // namespace owner_details
