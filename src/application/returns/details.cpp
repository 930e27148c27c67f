#include "application/returns/details.hpp"

#include <algorithm>

#include "application/returns/eligibility.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace returns {

ReturnDetailsDto get_order_return_details(db::Connection& conn, std::int64_t order_id) {
    db::ReadTransaction read(conn);
    const ReturnableOrder order = read_returnable_order(conn, order_id);
    ReturnDetailsDto out{.order_id = order_id,
                         .order_number = order.order_number,
                         .shift_id = order.shift_id,
                         .status = order.status};
    for (const SoldLine& l : read_sold_lines(conn, order)) {
        const std::int64_t net = std::max<std::int64_t>(l.net_total_cents, 0);
        out.items.push_back({.order_item_id = l.id,
                             .product_id = l.product_id,
                             .product_name = l.product_name,
                             .unit_price_cents = l.quantity == 0 ? 0 : net / l.quantity,
                             .original_quantity = l.quantity,
                             .already_returned_quantity = static_cast<std::uint32_t>(
                                 std::clamp<std::int64_t>(l.returned_quantity, 0, UINT32_MAX)),
                             .remaining_returnable_quantity = l.remaining()});
    }
    return out;
}

}  // namespace returns
