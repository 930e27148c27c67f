#include "application/bar_queue/queue.hpp"

#include <algorithm>
#include <utility>

#include "application/bar_queue/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace bar_queue {

namespace {

// Counter sales store RFC 3339 times and other orders "%Y-%m-%d %H:%M:%S": the window and the
// order are taken on the instant, never on the text. The queue and the board share it so that
// they always show the same orders.
#define OPEN_ORDERS_WHERE                                             \
    " WHERE o.prep_status IN ('NEW', 'READY')"                        \
    " AND o.order_status NOT IN ('PENDING', 'CANCELLED', 'REJECTED')" \
    " AND julianday(o.created_at) >= julianday('now', '-12 hours')"   \
    " ORDER BY julianday(o.created_at) ASC, o.id ASC LIMIT 200"

// A table is called by its number, as its ticket prints it, with its label beside it: the hall's
// tables share one label ("الصالة"), so the label alone names none of them. A label that only
// repeats the number (the rename dialog offers the number when there is no label) adds nothing.
constexpr std::string_view kQueueSql =
    "SELECT o.id, o.order_number, o.created_at, o.order_type, "
    "CASE WHEN o.table_id IS NULL OR t.id IS NULL THEN NULL "
    "WHEN TRIM(COALESCE(t.display_label, '')) IN ('', t.table_number) THEN t.table_number "
    "ELSE t.table_number || ' · ' || t.display_label END, "
    "NULLIF(o.customer_name, ''), NULLIF(o.customer_notes, ''), o.prep_status, o.ready_at, "
    "o.shift_seq FROM orders o LEFT JOIN tables t ON t.id = o.table_id" OPEN_ORDERS_WHERE;

constexpr std::string_view kLinesSql =
    "SELECT COALESCE(p.name, '—'), oi.quantity, NULLIF(oi.modifiers_summary, ''), "
    "NULLIF(TRIM(oi.note), '') FROM order_items oi LEFT JOIN products p ON p.id = oi.product_id "
    "WHERE oi.order_id = ?1 ORDER BY oi.id";

constexpr std::string_view kBoardSql =
    "SELECT o.id, COALESCE(CAST(o.shift_seq AS TEXT), o.order_number), o.prep_status, "
    "o.ready_at FROM orders o" OPEN_ORDERS_WHERE;

#undef OPEN_ORDERS_WHERE

}  // namespace

std::vector<BarOrderDto> open_orders(db::Connection& conn) {
    std::vector<BarOrderDto> out;
    auto st = conn.cached(kQueueSql);
    while (st.step()) {
        out.push_back(BarOrderDto{.order_id = db::column_int64(st, 0),
                                  .order_number = db::column_text(st, 1),
                                  .created_at = db::column_text(st, 2),
                                  .order_type = db::column_text(st, 3),
                                  .table_label = db::column_opt_text(st, 4),
                                  .customer_name = db::column_opt_text(st, 5),
                                  .notes = db::column_opt_text(st, 6),
                                  .prep_status = db::column_text(st, 7),
                                  .ready_at = db::column_opt_text(st, 8),
                                  .items = {},
                                  .shift_seq = db::column_opt_int64(st, 9)});
    }
    st.reset();
    auto lines = conn.cached(kLinesSql);
    for (auto& order : out) {
        lines.bind(1, order.order_id);
        while (lines.step()) {
            order.items.push_back(BarItemDto{.name = db::column_text(lines, 0),
                                             .quantity = db::column_int64(lines, 1),
                                             .modifiers = db::column_opt_text(lines, 2),
                                             .note = db::column_opt_text(lines, 3)});
        }
        lines.reset();
    }
    return out;
}

void set_prep_status(db::Connection& conn, std::int64_t order_id, std::string_view status) {
    std::string_view sql;
    if (status == "NEW") {
        sql =
            "UPDATE orders SET prep_status = 'NEW', ready_at = NULL, served_at = NULL "
            "WHERE id = ?1 AND ?2 IS NOT NULL";
    } else if (status == "READY") {
        sql = "UPDATE orders SET prep_status = 'READY', ready_at = ?2 WHERE id = ?1";
    } else if (status == "SERVED") {
        sql =
            "UPDATE orders SET prep_status = 'SERVED', served_at = ?2, "
            "ready_at = COALESCE(ready_at, ?2) WHERE id = ?1";
    } else {
        throw core::AppError::Validation(core::texts::bar_queue::kUnknownStatus);
    }
    if (!db::query_value<std::int64_t>(conn, "SELECT id FROM orders WHERE id = ?1", order_id)) {
        throw core::AppError::Validation(core::texts::bar_queue::kOrderNotFound);
    }
    db::run(conn, sql, order_id, time_text::now_utc_rfc3339());
}

CallBoardDto call_board(db::Connection& conn) {
    CallBoardDto out;
    auto st = conn.cached(kBoardSql);
    while (st.step()) {
        CallBoardEntryDto entry{.order_id = db::column_int64(st, 0),
                                .number = db::column_text(st, 1),
                                .ready_at = db::column_opt_text(st, 3)};
        (db::column_text(st, 2) == "READY" ? out.ready : out.preparing).push_back(std::move(entry));
    }
    st.reset();
    // Byte order of the RFC 3339 UTC texts the queue writes is time order; an entry without a
    // time goes last.
    std::stable_sort(out.ready.begin(), out.ready.end(), [](const auto& a, const auto& b) {
        if (!a.ready_at || !b.ready_at) return a.ready_at.has_value() && !b.ready_at.has_value();
        return *a.ready_at > *b.ready_at;
    });
    return out;
}

}  // namespace bar_queue
