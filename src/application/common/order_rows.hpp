#pragma once
// What every writer of an order shares, the counter sale and the order creation alike: the
// order number, the role word of the discount audit, the manual-discount rules, one order line
// with its chosen options, and one tender with its cash pay-in.
//
// The writes run on the caller's open transaction and never begin or end one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/shifts/drawer_movements.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace helpers {

// How the counter's values are written: the prefix, then at least four digits.
inline constexpr std::string_view kOrderNumberPrefix = "ORD-";
std::string order_number_of(std::int64_t value);

// The next value of the "order_number" counter, written so.
std::string next_order_number(db::Connection& conn);

// "Owner", "Manager", "Cashier", or "Anonymous" without a caller.
std::string_view caller_role_word(const auth::SessionUser* caller);

// Refuses a manual discount below 0 (NegativeAmount), above the subtotal (PriceMismatch) and,
// unless the caller is the owner or the subtotal is 0, above round(percent × subtotal / 100)
// (DiscountExceedsLimit).
void check_manual_discount(std::int64_t discount, std::int64_t subtotal, bool owner,
                           double percent);

// a + b, or core::AppError::ArithmeticOverflow with `what`.
std::int64_t checked_add(std::int64_t a, std::int64_t b, const char* what);
// a - b and a * b, the same way.
std::int64_t checked_sub(std::int64_t a, std::int64_t b, const char* what);
std::int64_t checked_mul(std::int64_t a, std::int64_t b, const char* what);

// The 'DISCOUNT_APPLIED' audit row of an order (entity "order").
void insert_discount_audit(db::Connection& conn, std::optional<std::int64_t> user_id,
                           const auth::SessionUser* caller, std::int64_t order_id,
                           std::int64_t subtotal_cents, std::int64_t discount_cents,
                           double cap_percent, const std::string& now);

struct OrderItemRow {
    std::int64_t order_id = 0;
    std::int64_t product_id = 0;
    std::int64_t unit_price_cents = 0;  // the product's price, without the options
    std::uint32_t quantity = 0;
    std::optional<std::string> modifiers_summary{};
    std::int64_t modifiers_total_cents = 0;
    std::int64_t line_total_cents = 0;
    std::optional<std::string> note{};
    std::optional<std::int64_t> gift_promotion_id{};
    std::int64_t discount_cents = 0;  // the line's share of the order's discounts
};

// The line and one order_item_modifiers row per option, in order, with the option's price
// delta as charged. Returns the line's id. Throws core::AppError::Database.
std::int64_t insert_order_item(db::Connection& conn, const OrderItemRow& row,
                               std::span<const std::int64_t> option_ids);

// One payments row and, for CASH on a shift, the drawer's pay-in of the same amount with
// `reason` (a "Sale #…" writer). Throws core::AppError::Database.
void insert_tender(db::Connection& conn, std::int64_t order_id,
                   std::optional<std::int64_t> shift_id, std::string_view method,
                   std::int64_t amount_cents, const shifts::DrawerWriter& reason,
                   std::string_view order_number, std::int64_t authorized_by,
                   const std::string& now);

}  // namespace helpers
