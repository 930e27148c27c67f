/*
 * Numbers an order, bounds its manual discount, adds up its cents and stores its rows. The checks
 * and the checked arithmetic refuse bad amounts by throwing, while the inserts store the amounts
 * they are handed without testing them, so the checks have to come first. The inserts take the
 * order's id, so the caller must have it before it stores lines, tenders or the audit row.
 */
#include "application/common/order_rows.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace helpers {

namespace {

// round(percent × subtotal / 100) with halves away from zero, saturated to 64 bits.
std::int64_t allowed_discount(double percent, std::int64_t subtotal) {
    // 10 percent of 1005 is 100.5 and rounds to 101, so a cashier's discount of 101 passes and 102
    // is refused. A subtotal beyond 2^53 may lose its last digits in the double.
    const double v = std::round(percent * static_cast<double>(subtotal) / 100.0);
    // NaN fails both comparisons below and would reach the cast, which is undefined for it. As 0
    // it leaves no room for a discount.
    if (std::isnan(v)) return 0;
    // The literal becomes 2^63 as a double, one more than the largest 64-bit integer, so equality
    // has to saturate too.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::string order_number_of(std::int64_t value) {
    // The width pads and does not cut: 7 gives ORD-0007 and 12345 gives ORD-12345.
    return fmt::format("{}{:04}", kOrderNumberPrefix, value);
}

std::string next_order_number(db::Connection& conn) {
    return order_number_of(next_sequence_value(conn, "order_number"));
}

std::string_view caller_role_word(const auth::SessionUser* caller) {
    if (!caller) return "Anonymous";
    switch (caller->role.value()) {
        case auth::Role::Owner: return "Owner";
        case auth::Role::Manager: return "Manager";
        case auth::Role::Cashier: return "Cashier";
    }
    return "Cashier";
}

void check_manual_discount(std::int64_t discount, std::int64_t subtotal, bool owner,
                           double percent) {
    // The first two checks bind the owner as well, so they come before the exemption. Once they
    // pass, 0 <= discount <= subtotal holds, and a subtotal of 0 leaves just a discount of 0,
    // which needs no percentage.
    if (discount < 0) throw core::AppError::NegativeAmount();
    if (discount > subtotal) throw core::AppError::PriceMismatch(subtotal, discount);
    if (subtotal == 0 || owner) return;
    const std::int64_t allowed = allowed_discount(percent, subtotal);
    if (discount > allowed) throw core::AppError::DiscountExceedsLimit(allowed, discount);
}

std::int64_t checked_add(std::int64_t a, std::int64_t b, const char* what) {
    std::int64_t out = 0;
    // The builtin reports a result that does not fit, where plain signed overflow would be
    // undefined.
    if (__builtin_add_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow(core::texts::common::kOverflowOf, what);
    return out;
}

std::int64_t checked_sub(std::int64_t a, std::int64_t b, const char* what) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow(core::texts::common::kOverflowOf, what);
    return out;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b, const char* what) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow(core::texts::common::kOverflowOf, what);
    return out;
}

void insert_discount_audit(db::Connection& conn, std::optional<std::int64_t> user_id,
                           const auth::SessionUser* caller, std::int64_t order_id,
                           std::int64_t subtotal_cents, std::int64_t discount_cents,
                           double cap_percent, const std::string& now) {
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["caller_role"] = caller_role_word(caller);
    details["cashier_max_discount_percent"] = cap_percent;
    details["discount_cents"] = discount_cents;
    details["order_id"] = order_id;
    details["subtotal_cents"] = subtotal_cents;
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'DISCOUNT_APPLIED', 'order', ?2, ?3, ?4)",
            user_id, std::to_string(order_id), details.dump(), now);
}

std::int64_t insert_order_item(db::Connection& conn, const OrderItemRow& row,
                               std::span<const std::int64_t> option_ids) {
    db::run(conn,
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "modifiers_summary, modifiers_total_cents, line_total_cents, note, "
            "gift_promotion_id, discount_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            row.order_id, row.product_id, row.unit_price_cents, row.quantity, row.modifiers_summary,
            row.modifiers_total_cents, row.line_total_cents, row.note, row.gift_promotion_id,
            row.discount_cents);
    // Read before the options are inserted, since a later insert on this connection can replace
    // the last rowid and the options would then hang on the wrong line.
    const std::int64_t item_id = conn.last_insert_rowid();
    // For an id without a row in modifier_options the subquery yields NULL as the delta.
    for (const std::int64_t option : option_ids) {
        // The delta as charged, so that later reports do not follow a changed option price.
        db::run(conn,
                "INSERT INTO order_item_modifiers (order_item_id, modifier_option_id, "
                "price_delta_cents) VALUES (?1, ?2, "
                "(SELECT price_delta_cents FROM modifier_options WHERE id = ?2))",
                item_id, option);
    }
    return item_id;
}

void insert_tender(db::Connection& conn, std::int64_t order_id,
                   std::optional<std::int64_t> shift_id, std::string_view method,
                   std::int64_t amount_cents, const shifts::DrawerWriter& reason,
                   std::string_view order_number, std::int64_t authorized_by,
                   const std::string& now) {
    db::run(conn,
            "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            order_id, shift_id, method, amount_cents, now);
    // The payment is stored by now and only the drawer's side is skipped. 1500 in CASH on shift 3
    // goes on to a movement of 1500; the same by another method, or without a shift, ends here.
    if (method != "CASH" || !shift_id) return;
    shifts::insert_drawer_movement(conn, {.shift_id = *shift_id,
                                          .type = reason.type,
                                          .amount_cents = amount_cents,
                                          .reason = shifts::reason_text(reason, order_number),
                                          .authorized_by = authorized_by,
                                          .created_at = now});
}

}  // namespace helpers
