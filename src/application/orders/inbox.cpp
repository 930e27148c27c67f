/*
 * Lists the open orders for the inbox and counts those still PENDING. One query yields the orders
 * already sorted, and each row goes to the dine-in list or to the other one by its type, so both
 * lists keep that order. The counters come from queries of their own, which get_inbox_counters
 * also serves alone.
 */
#include "application/orders/inbox.hpp"

#include <limits>

#include <fmt/format.h>

#include "application/common/sums.hpp"
#include "application/orders/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace orders {

namespace {

std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// A COUNT query yields one row even when nothing matches, so an empty result is a failure and not
// a count of 0.
std::int64_t count(db::Connection& conn, std::string_view sql) {
    const auto n = db::query_value<std::int64_t>(conn, sql);
    if (!n) throw core::AppError::Database(core::texts::orders::kNoRows);
    return *n;
}

}  // namespace

OrderInboxDto get_order_inbox(db::Connection& conn) {
    OrderInboxDto out;
    // Counter sales store RFC 3339 times and other orders "%Y-%m-%d %H:%M:%S": only the
    // instant orders both. The filter and the order are those of the open orders' own index,
    // which the query walks as it is; named, since a file without statistics would have the
    // planner look up each open status in the status index and sort what it found.
    constexpr sums::Rows kItems{
        "order_items", "quantity",
        "order_id IN (SELECT id FROM orders WHERE order_status IN ('PENDING', 'ACCEPTED', "
        "'PREPARING', 'READY'))"};
    sums::naming_rows(conn, {kItems}, "Order item count exceeds i64 bounds", [&] {
        // INDEXED BY makes SQLite refuse the statement when that index is missing or cannot serve
        // it, so the status list and the ORDER BY may change only together with the index. The
        // same status list stands in kItems above and has to match. An order without lines gets an
        // item count of 0 through COALESCE.
        auto st = conn.cached(
            "SELECT o.id, o.order_number, o.order_type, o.order_channel, o.order_status, o.table_id, "
            "t.table_number, o.customer_name, o.customer_phone, o.delivery_address, "
            "o.customer_notes, (SELECT COALESCE(SUM(quantity), 0) FROM order_items WHERE order_id = "
            "o.id), o.total_cents, o.payment_method, o.payment_status, o.created_at FROM orders o "
            "INDEXED BY idx_orders_open_instant LEFT JOIN tables t ON o.table_id = t.id "
            "WHERE o.order_status IN ('PENDING', 'ACCEPTED', 'PREPARING', 'READY') "
            "ORDER BY julianday(o.created_at) ASC, o.id ASC");
        while (st.step()) {
            const std::int64_t items = sums::total(st, 11);
            // Tested before the cast below, which would wrap a sum of 4294967296 to 0. One such
            // order fails the whole inbox.
            if (items < 0 || items > std::numeric_limits<std::uint32_t>::max()) {
                throw core::AppError::Database(core::texts::orders::kItemCountOutOfRange, items);
            }
            InboxOrderDto o{.id = db::column_int64(st, 0),
                            .order_number = db::column_text(st, 1),
                            .order_type = db::column_text(st, 2),
                            .order_channel = db::column_text(st, 3),
                            .order_status = db::column_text(st, 4),
                            .table_id = opt_int(st, 5),
                            .table_number = db::column_opt_text(st, 6),
                            .customer_name = db::column_opt_text(st, 7),
                            .customer_phone = db::column_opt_text(st, 8),
                            .delivery_address = db::column_opt_text(st, 9),
                            .customer_notes = db::column_opt_text(st, 10),
                            .item_count = static_cast<std::uint32_t>(items),
                            .total_cents = db::column_int64(st, 12),
                            .payment_method = db::column_text(st, 13),
                            .payment_status = db::column_text(st, 14),
                            .created_at = db::column_text(st, 15)};
            (o.order_type == "DINE_IN" ? out.dine_in_orders : out.online_orders)
                .push_back(std::move(o));
        }
    });
    // Counted apart from the lists, which also hold ACCEPTED, PREPARING and READY orders: two
    // PENDING and one READY dine-in order make three entries but a count of 2.
    out.counters = get_inbox_counters(conn);
    return out;
}

InboxCountersDto get_inbox_counters(db::Connection& conn) {
    // The online count names its two types, whereas the online list takes whatever is not DINE_IN,
    // so an open order of another type would be listed without being counted.
    return {.pending_dine_in_count = count(conn,
                                           "SELECT COUNT(1) FROM orders WHERE order_type = "
                                           "'DINE_IN' AND order_status = 'PENDING'"),
            .pending_online_count = count(conn,
                                          "SELECT COUNT(1) FROM orders WHERE order_type IN "
                                          "('PICKUP', 'DELIVERY') AND order_status = 'PENDING'")};
}

}  // namespace orders
