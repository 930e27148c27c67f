/*
 * Rebuilds one order from several tables under a single read transaction. The header is read
 * first, because it settles whether the order exists and yields the customer id that the stamp and
 * balance figures need; the lines, those figures and the tenders follow. A missing order or a
 * value out of range leaves by exception, so a caller gets a finished order or none. Line prices
 * and totals come from the order's own rows, while product names, stamps and balance are read as
 * they stand now.
 */
#include "application/orders/details.hpp"

#include <limits>

#include <fmt/format.h>

#include "application/balance/ledger.hpp"
#include "application/customers/loyalty.hpp"
#include "application/orders/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace orders {

namespace {

using core::AppError;

// Keeps SQL NULL apart from a stored 0: NULL gives nothing, 0 comes back as 0.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

std::uint32_t quantity(const db::Statement& st, int col) {
    const std::int64_t v = db::column_int64(st, col);
    // The range is tested before the cast, which would otherwise wrap: 4294967296 would read as 0
    // and -1 as 4294967295. A stored 0 passes.
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        throw AppError::Database(core::texts::orders::kLineQuantityOutOfRange, v);
    }
    return static_cast<std::uint32_t>(v);
}

// The header; false when there is no such order. Also yields the customer, whose figures
// follow.
bool read_header(db::Connection& conn, std::int64_t id, OrderDto& o,
                 std::optional<std::int64_t>& customer_id) {
    // Both joins are LEFT, so an order without a table or a cashier still yields its row, with the
    // joined name NULL. The reads below go by position in this SELECT, so a new column belongs at
    // the end unless every later index moves with it.
    auto st = conn.cached(
        "SELECT o.id, o.order_number, o.order_type, o.order_channel, o.order_status, o.table_id, "
        "t.table_number, o.shift_id, o.cashier_id, u.username, o.subtotal_cents, "
        "o.discount_cents, o.total_cents, o.payment_method, o.payment_status, o.customer_name, "
        "o.customer_phone, o.delivery_address, o.customer_notes, o.rejection_reason, "
        "o.external_online_id, o.created_at, o.customer_id, o.shift_seq FROM orders o "
        "LEFT JOIN tables t ON o.table_id = t.id LEFT JOIN users u ON o.cashier_id = u.id "
        "WHERE o.id = ?1");
    st.bind(1, id);
    if (!st.step()) return false;
    o.id = db::column_int64(st, 0);
    o.order_number = db::column_text(st, 1);
    o.order_type = db::column_text(st, 2);
    o.order_channel = db::column_text(st, 3);
    o.order_status = db::column_text(st, 4);
    o.table_id = opt_int(st, 5);
    o.table_number = db::column_opt_text(st, 6);
    o.shift_id = opt_int(st, 7);
    o.cashier_id = opt_int(st, 8);
    o.cashier_name = db::column_opt_text(st, 9);
    o.subtotal_cents = db::column_int64(st, 10);
    o.discount_cents = db::column_int64(st, 11);
    o.total_cents = db::column_int64(st, 12);
    o.payment_method = db::column_text(st, 13);
    o.payment_status = db::column_text(st, 14);
    o.customer_name = db::column_opt_text(st, 15);
    o.customer_phone = db::column_opt_text(st, 16);
    o.delivery_address = db::column_opt_text(st, 17);
    o.customer_notes = db::column_opt_text(st, 18);
    o.rejection_reason = db::column_opt_text(st, 19);
    o.external_online_id = db::column_opt_text(st, 20);
    o.created_at = db::column_text(st, 21);
    customer_id = opt_int(st, 22);
    // The number within the shift is only shown; a damaged one shows as none.
    try {
        o.shift_seq = opt_int(st, 23);
    } catch (const AppError&) {
        o.shift_seq.reset();
    }
    return true;
}

void read_customer_figures(db::Connection& conn, std::int64_t customer_id, OrderDto& o) {
    const auto loyalty = customers::get_loyalty_settings(conn);
    if (loyalty.enabled) {
        o.loyalty_stamps = customers::stamp_balance(conn, customer_id);
        o.loyalty_reward_after = loyalty.reward_after;
    }
    // Whether entries exist is asked apart from the balance, so a customer whose entries cancel
    // out shows 0 while one without entries shows nothing.
    const bool has_entries =
        db::query_value<std::int64_t>(
            conn, "SELECT EXISTS(SELECT 1 FROM customer_balance_ledger WHERE customer_id = ?1)",
            customer_id)
            .value_or(0) != 0;
    if (has_entries) o.balance_left_cents = balance::current_balance(conn, customer_id);
}

}  // namespace

// An order without tenders, or an id that matches no order, gives an empty list and no error;
// get_order_details has ruled out the unknown id before it calls this.
std::vector<OrderPaymentDto> list_order_payments(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached(
        "SELECT payment_method, amount_cents FROM payments WHERE order_id = ?1 ORDER BY id");
    st.bind(1, order_id);
    std::vector<OrderPaymentDto> out;
    while (st.step()) out.push_back({db::column_text(st, 0), db::column_int64(st, 1)});
    return out;
}

OrderDto get_order_details(db::Connection& conn, std::int64_t order_id) {
    // The header, lines, customer figures and payments of one state, the file locked once.
    const db::ReadTransaction reads(conn);
    OrderDto o;
    std::optional<std::int64_t> customer_id;
    if (!read_header(conn, order_id, o, customer_id)) throw AppError::OrderNotFound(order_id);

    // A missing options total counts as 0, and a note of nothing but spaces reads as no note.
    auto lines = conn.cached(
        "SELECT oi.product_id, p.name, oi.unit_price_cents, oi.quantity, oi.modifiers_summary, "
        "oi.line_total_cents, COALESCE(oi.modifiers_total_cents, 0), NULLIF(TRIM(oi.note), '') "
        "FROM order_items oi JOIN products p ON oi.product_id = p.id WHERE oi.order_id = ?1 "
        "ORDER BY oi.id");
    lines.bind(1, order_id);
    while (lines.step()) {
        OrderItemDto item;
        item.product_id = db::column_int64(lines, 0);
        item.product_name = db::column_text(lines, 1);
        std::int64_t unit = 0;
        // The row keeps the base price and the options apart, and the model shows their sum: 500
        // with options of 150 gives 650. The line total is taken as stored, not recomputed from
        // this.
        if (__builtin_add_overflow(db::column_int64(lines, 2), db::column_int64(lines, 6), &unit)) {
            throw AppError::Database(core::texts::orders::kLineUnitPriceOutOfRange);
        }
        item.unit_price_cents = unit;
        item.quantity = quantity(lines, 3);
        item.modifiers_summary = db::column_opt_text(lines, 4);
        item.line_total_cents = db::column_int64(lines, 5);
        item.note = db::column_opt_text(lines, 7);
        o.items.push_back(std::move(item));
    }

    if (customer_id) read_customer_figures(conn, *customer_id, o);
    o.payments = list_order_payments(conn, order_id);
    return o;
}

}  // namespace orders
