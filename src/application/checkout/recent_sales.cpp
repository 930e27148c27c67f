/*
 * Runs one query over the orders, newest id first, and turns each row into a SaleSummaryDto.
 */
#include "application/checkout/recent_sales.hpp"

#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

std::string default_payment_methods_text() { return "N/A"; }

std::vector<SaleSummaryDto> list_recent_sales(db::Connection& conn, std::uint32_t limit) {
    // The methods come from a subquery, not a join, so an order with two payments stays one row
    // and LIMIT counts orders. The LEFT JOIN keeps orders whose cashier_id is null or matches no
    // user.
    auto st = conn.cached(
        "SELECT o.id, o.order_number, o.shift_id, u.full_name, o.subtotal_cents, "
        "o.discount_cents, o.total_cents, o.status, o.created_at, "
        "(SELECT GROUP_CONCAT(p.payment_method, ', ') FROM payments p WHERE p.order_id = o.id), "
        "o.shift_seq "
        "FROM orders o LEFT JOIN users u ON u.id = o.cashier_id ORDER BY o.id DESC LIMIT ?1");
    st.bind(1, limit);
    std::vector<SaleSummaryDto> out;
    while (st.step()) {
        // The numbers are positions in the SELECT, so a new column belongs at its end. Designated
        // initializers must follow the struct's order, which is why 9 is read before 7 and 8.
        // GROUP_CONCAT over no payments is null and becomes the default text.
        out.push_back(
            {.id = db::column_int64(st, 0),
             .order_number = db::column_text(st, 1),
             .shift_id = db::column_opt_int64(st, 2),
             .cashier_name = db::column_opt_text(st, 3),
             .subtotal_cents = db::column_int64(st, 4),
             .discount_cents = db::column_int64(st, 5),
             .total_cents = db::column_int64(st, 6),
             .payment_methods = db::column_opt_text(st, 9).value_or(default_payment_methods_text()),
             .status = db::column_text(st, 7),
             .created_at = db::column_text(st, 8),
             .shift_seq = db::column_opt_int64(st, 10)});
    }
    return out;
}

}  // namespace checkout
