/*
 * Decides whether an order may be returned and works out, for its lines, the net amount and the
 * earlier returns that a refund is computed from. A caller first reads the order, which applies
 * the status check, and passes it on to read the sold lines. That second step loads the lines with
 * their returned sums, splits the discount over them and fills in the net totals. Nothing is
 * written, and no transaction is opened, so a caller that needs the two reads to agree must hold
 * one itself.
 */
#include "application/returns/eligibility.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "application/common/order_payments.hpp"
#include "application/common/sums.hpp"
#include "application/returns/texts.hpp"
#include "core/app_error.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace returns {

// REFUNDED passes on purpose of the check: the order can still be displayed, and process_return_tx
// itself refuses to pay out more on it.
void require_returnable(std::string_view order_status, std::string_view payment_status) {
    if (order_status != "COMPLETED") {
        throw core::AppError::Database(core::texts::returns::kNotCompleted, order_status);
    }
    if (payment_status != "PAID" && payment_status != "REFUNDED" &&
        payment_status != "PARTIALLY_REFUNDED") {
        throw core::AppError::Database(core::texts::returns::kNotPaid, payment_status);
    }
}

ReturnableOrder read_returnable_order(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached(
        "SELECT order_number, shift_id, order_status, payment_status, status, total_cents, "
        "discount_cents, customer_id FROM orders WHERE id = ?1");
    st.bind(1, order_id);
    if (!st.step()) throw core::AppError::OrderNotFound(order_id);
    ReturnableOrder order{.id = order_id,
                          .order_number = db::column_text(st, 0),
                          .shift_id = db::column_opt_int64(st, 1),
                          .order_status = db::column_text(st, 2),
                          .payment_status = db::column_text(st, 3),
                          .status = db::column_text(st, 4),
                          .total_cents = db::column_int64(st, 5),
                          .discount_cents = db::column_int64(st, 6),
                          .customer_id = db::column_opt_int64(st, 7)};
    // The row is already copied into `order`, so the cached statement is reset before the check
    // below, which may throw.
    st.reset();
    require_returnable(order.order_status, order.payment_status);
    return order;
}

// Stored and computed shares are never mixed: one line without a stored share sends all of them to
// the proportional split, since a mix need not add up to the order's discount. For example, a
// discount of 100 over line totals 3000 and 1000 gives 75 and 25. An empty `lines` returns an
// empty result without a split.
std::vector<std::int64_t> line_discount_share(
    db::Connection& conn, std::span<const std::pair<std::int64_t, std::int64_t>> lines,
    std::int64_t order_discount_cents) {
    std::vector<std::int64_t> stored;
    stored.reserve(lines.size());
    bool all_stored = true;
    for (const auto& [id, total] : lines) {
        const auto share = helpers::query_item_discount(conn, id);
        all_stored = all_stored && share.has_value();
        stored.push_back(share.value_or(0));
    }
    if (all_stored) return stored;
    std::vector<std::int64_t> weights;
    weights.reserve(lines.size());
    for (const auto& line : lines) weights.push_back(line.second);
    return money::allocate_proportional(weights, order_discount_cents);
}

std::int64_t net_line_total(std::int64_t line_total_cents, std::int64_t share_cents) noexcept {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(line_total_cents, share_cents, &out)) return out;
    // The subtraction can leave the range upwards only when the share is negative, so the sign of
    // the share tells which limit was passed.
    return share_cents < 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
}

std::uint32_t SoldLine::remaining() const noexcept {
    if (returned_quantity >= quantity) return 0;
    // A negative returned sum counts as 0, so the result cannot exceed what was sold. The cast
    // loses nothing, because the value is below `quantity` here. Sold 5 and returned 2 leaves 3.
    return quantity - static_cast<std::uint32_t>(std::max<std::int64_t>(returned_quantity, 0));
}

std::vector<SoldLine> read_sold_lines(db::Connection& conn, const ReturnableOrder& order) {
#define RETURNS_OF_ORDER "return_id IN (SELECT id FROM returns WHERE order_id = ?1)"
    constexpr sums::Rows kReturned{"return_items", "quantity", RETURNS_OF_ORDER};
    constexpr sums::Rows kRefunded{"return_items", "refund_total_cents", RETURNS_OF_ORDER};
#undef RETURNS_OF_ORDER
    std::vector<SoldLine> lines;
    sums::naming_rows(
        conn, {kReturned, kRefunded}, "Returned line total exceeds i64 bounds",
        [&] {
            // The two sums are subqueries per line, so a line returned in several goes still
            // yields one row, and COALESCE turns a line with no returns into 0. The order by id
            // fixes the positions that the shares are matched to below.
            auto st = conn.cached(
                "SELECT oi.id, oi.product_id, p.name, oi.quantity, oi.line_total_cents, "
                "(SELECT COALESCE(SUM(ri.quantity), 0) FROM return_items ri "
                " JOIN returns r ON r.id = ri.return_id "
                " WHERE r.order_id = oi.order_id AND ri.order_item_id = oi.id), "
                "(SELECT COALESCE(SUM(ri.refund_total_cents), 0) FROM return_items ri "
                " JOIN returns r ON r.id = ri.return_id "
                " WHERE r.order_id = oi.order_id AND ri.order_item_id = oi.id) "
                "FROM order_items oi JOIN products p ON p.id = oi.product_id "
                "WHERE oi.order_id = ?1 ORDER BY oi.id");
            st.bind(1, order.id);
            while (st.step()) {
                const std::int64_t quantity = db::column_int64(st, 3);
                // Checked before the narrowing cast, which would otherwise turn 4294967296 into 0
                // and pass it off as a real count.
                if (quantity < 0 || quantity > std::numeric_limits<std::uint32_t>::max()) {
                    throw core::AppError::Database(core::texts::returns::kQuantityNotCount,
                                                   quantity);
                }
                lines.push_back({.id = db::column_int64(st, 0),
                                 .product_id = db::column_int64(st, 1),
                                 .product_name = db::column_text(st, 2),
                                 .quantity = static_cast<std::uint32_t>(quantity),
                                 .line_total_cents = db::column_int64(st, 4),
                                 .returned_quantity = sums::total(st, 5),
                                 .refunded_cents = sums::total(st, 6)});
            }
        },
        order.id);
    // Shares are worked out after the loop because the proportional split needs all line totals at
    // once. They come back in the order of `totals`, so index i names the same line in both.
    std::vector<std::pair<std::int64_t, std::int64_t>> totals;
    totals.reserve(lines.size());
    for (const auto& l : lines) totals.emplace_back(l.id, l.line_total_cents);
    const auto shares = line_discount_share(conn, totals, order.discount_cents);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].net_total_cents = i < shares.size()
                                       ? net_line_total(lines[i].line_total_cents, shares[i])
                                       : lines[i].line_total_cents;
    }
    return lines;
}

}  // namespace returns
