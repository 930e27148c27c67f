/*
 * Loads the matching orders in one query, then walks them in id order and fills each from prepared
 * statements that are reset and rebound per order. Items and tenders come first, then refunds,
 * whose total must succeed before the order goes on. The sale status is worked out from the stored
 * states and that total, and it decides in turn whether the audit trail is searched for a
 * cancellation. An order whose refund total fails is dropped whole, so the result holds no
 * half-filled record.
 */
#include "application/owner_details/orders.hpp"

#include <utility>

#include "application/common/sums.hpp"
#include "application/owner_details/checked.hpp"
#include "core/sqlite_time.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// The finished statuses are asked for in the words of the finished orders' index, a chain of
// equalities: SQLite reads a partial index only for a condition it can see implies the index's.
constexpr std::string_view kOrders =
    "SELECT o.id, o.order_number, strftime('%Y-%m-%dT%H:%M:%SZ', datetime(o.created_at)), "
    "date(datetime(o.created_at), ?3), o.shift_id, COALESCE(u.full_name, '—'), o.order_type, "
    "o.order_channel, CASE WHEN t.id IS NULL THEN NULL WHEN t.display_label IS NOT NULL AND "
    "t.display_label != '' THEN t.display_label ELSE 'ترابيزة ' || t.table_number END, "
    "o.payment_method, o.subtotal_cents, o.discount_cents, o.total_cents, o.order_status, "
    "o.status, o.customer_name, o.customer_phone, o.customer_notes, o.rejection_reason, "
    "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(o.updated_at)) "
    "FROM orders o LEFT JOIN users u ON u.id = o.cashier_id LEFT JOIN tables t ON t.id = "
    "o.table_id WHERE (o.order_status = 'COMPLETED' OR o.order_status = 'CANCELLED' OR "
    "o.order_status = 'REJECTED') AND datetime(o.created_at) >= ?1 AND datetime(o.created_at) < "
    "?2 ";
// An order counts as changed by its own creation, its own update or a return made against it. ?4
// is compared as plain text with datetime() output, so it must have the same "YYYY-MM-DD HH:MM:SS"
// shape; a "T" separator would sort after the blank.
constexpr std::string_view kSinceFilter =
    "AND (datetime(o.created_at) >= ?4 OR datetime(o.updated_at) >= ?4 OR o.id IN (SELECT "
    "order_id FROM returns WHERE datetime(created_at) >= ?4)) ";
// Stands in when there is no `since`: the bound null makes it true for every row, and ?4 stays in
// the text so one four-value bind serves both queries.
constexpr std::string_view kNoFilter = "AND ?4 IS NULL ";
constexpr std::string_view kByOrderId = "ORDER BY o.id";

// A refund's amount as its row holds it, for naming the row to correct.
constexpr sums::Rows kRefunded{"returns", "total_refunded_cents", ""};

// An order on its way to being finished: the record to return, plus the stored columns that are
// needed to derive its status and cancellation time but are not sent themselves.
struct Row {
    OrderDetailDto order;
    std::string order_status;
    // Comes from the column o.status, not o.order_status; it is consulted only after a
    // cancellation has been ruled out.
    std::string refund_state;
    std::optional<std::string> updated_at;
};

// SQLite's date functions give NULL for a time they cannot read; fields that are plain strings
// take "" in that case.
std::string text_or_empty(const db::Statement& st, int col) {
    return db::column_opt_text(st, col).value_or("");
}

}  // namespace

// For "12345678901" the count is 11, so head is 3 and tail is 7, giving "123****8901". At the
// shortest accepted length, 8, the tail starts at character 4, so the two parts never overlap and
// one character is still hidden. The four stars are fixed and do not show how many were removed.
std::optional<std::string> mask_phone(std::string_view phone) {
    const std::size_t count = text::char_count(phone);
    if (count <= 7) return std::nullopt;
    // Byte offsets of the 3rd and the (count - 4)th characters.
    std::size_t chars = 0;
    std::size_t head = 0;
    std::size_t tail = 0;
    for (std::size_t i = 0; i < phone.size(); ++i) {
        // Continuation bytes (10xxxxxx) are passed over, so chars counts characters while i counts
        // bytes, and both cuts fall on the first byte of a character.
        if ((static_cast<unsigned char>(phone[i]) & 0xC0) == 0x80) continue;
        if (chars == 3) head = i;
        if (chars == count - 4) tail = i;
        ++chars;
    }
    return std::string(phone.substr(0, head)) + "****" + std::string(phone.substr(tail));
}

std::vector<OrderDetailDto> orders(db::Connection& conn, const std::string& from_utc,
                                   const std::string& to_utc,
                                   const std::optional<std::string>& since,
                                   std::int32_t utc_offset_seconds, const sums::Skip& skip) {
    // Both texts of the query are constants; `since` only picks which one runs.
    static const std::string with_since =
        std::string(kOrders) + std::string(kSinceFilter) + std::string(kByOrderId);
    static const std::string without_since =
        std::string(kOrders) + std::string(kNoFilter) + std::string(kByOrderId);
    // The order query is read to its end inside its own block, before the per-order statements
    // start.
    std::vector<Row> rows;
    {
        auto st = conn.cached(since ? with_since : without_since);
        // The window bounds stay in UTC; the offset in ?3 only shifts the calendar day, so an
        // order near midnight can carry a local date that differs from the one in its UTC time.
        st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds), since);
        while (st.step()) {
            Row row;
            auto& o = row.order;
            o.id = db::column_int64(st, 0);
            o.number = db::column_text(st, 1);
            o.created_at = text_or_empty(st, 2);
            o.date = text_or_empty(st, 3);
            o.shift_id = db::column_opt_int64(st, 4);
            o.cashier = db::column_text(st, 5);
            o.order_type = db::column_text(st, 6);
            o.channel = db::column_text(st, 7);
            o.table = db::column_opt_text(st, 8);
            o.payment = db::column_text(st, 9);
            o.subtotal_cents = db::column_int64(st, 10);
            o.discount_cents = db::column_int64(st, 11);
            o.total_cents = db::column_int64(st, 12);
            row.order_status = db::column_text(st, 13);
            row.refund_state = db::column_text(st, 14);
            o.customer_name = db::column_opt_text(st, 15);
            // Only the masked form is stored in the record; a number too short to mask becomes
            // null rather than being passed on as it is.
            if (const auto phone = db::column_opt_text(st, 16))
                o.customer_phone = mask_phone(*phone);
            o.notes = db::column_opt_text(st, 17);
            o.cancel_reason = db::column_opt_text(st, 18);
            row.updated_at = db::column_opt_text(st, 19);
            rows.push_back(std::move(row));
        }
    }
    // The left join keeps a line whose product row is gone and names it by its id, for example
    // "#17".
    auto lines = conn.cached(
        "SELECT COALESCE(p.name, '#' || oi.product_id), oi.quantity, oi.unit_price_cents, "
        "COALESCE(oi.modifiers_summary, ''), oi.modifiers_total_cents, oi.line_total_cents FROM "
        "order_items oi LEFT JOIN products p ON p.id = oi.product_id WHERE oi.order_id = ?1 "
        "ORDER BY oi.id");
    auto tenders = conn.cached(
        "SELECT payment_method, amount_cents FROM payments WHERE order_id = ?1 ORDER BY id");
    auto returns = conn.cached(
        "SELECT r.id, strftime('%Y-%m-%dT%H:%M:%SZ', datetime(r.created_at)), "
        "COALESCE(u.full_name, '—'), r.total_refunded_cents, r.refund_method, r.reason FROM "
        "returns r LEFT JOIN users u ON u.id = r.cashier_id WHERE r.order_id = ?1 ORDER BY r.id");
    auto return_lines = conn.cached(
        "SELECT COALESCE(p.name, '#' || ri.product_id), ri.quantity, ri.refund_total_cents FROM "
        "return_items ri LEFT JOIN products p ON p.id = ri.product_id WHERE ri.return_id = ?1 "
        "ORDER BY ri.id");
    // Newest entry first, so a single step gives the latest one. It serves both the discount and
    // the cancellation lookup, which differ only in the action bound to ?2.
    auto audit = conn.cached(
        "SELECT COALESCE(u.full_name, '—'), strftime('%Y-%m-%dT%H:%M:%SZ', "
        "datetime(a.created_at)), a.details_json FROM audit_logs a LEFT JOIN users u ON u.id = "
        "a.user_id WHERE a.entity IN ('order', 'ORDER') AND a.entity_id = ?1 AND a.action = ?2 "
        "ORDER BY a.id DESC");

    std::vector<OrderDetailDto> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto& o = row.order;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before the bind.
        lines.reset();
        lines.bind_all(o.id);
        while (lines.step())
            o.items.push_back({db::column_text(lines, 0), db::column_int64(lines, 1),
                               db::column_int64(lines, 2), db::column_text(lines, 3),
                               db::column_int64(lines, 4), db::column_int64(lines, 5)});
        tenders.reset();
        tenders.bind_all(o.id);
        while (tenders.step())
            o.payments.push_back({db::column_text(tenders, 0), db::column_int64(tenders, 1)});
        // Reading and adding the refunds is one unit: a stored amount that cannot be read as a
        // value, or a sum that overflows, gives up the whole order under the name "invoice" and
        // its id.
        const bool whole = sums::or_skip(skip, "invoice " + std::to_string(o.id), [&] {
            returns.reset();
            returns.bind_all(o.id);
            sums::RowTotal refunded(kOverflow, kRefunded);
            while (returns.step()) {
                const auto id = db::column_int64(returns, 0);
                RefundDetailDto r{id,
                                  text_or_empty(returns, 1),
                                  db::column_text(returns, 2),
                                  sums::row_value(returns, 3, kOverflow, kRefunded, id),
                                  db::column_text(returns, 4),
                                  db::column_text(returns, 5),
                                  {}};
                refunded.add(id, r.amount_cents);
                o.returns.push_back(std::move(r));
            }
            o.refunded_cents = refunded.value();
        });
        if (!whole) continue;
        // Return lines are fetched only once the refunds are totalled, so an order being left out
        // costs no further queries.
        for (auto& r : o.returns) {
            return_lines.reset();
            return_lines.bind_all(r.id);
            while (return_lines.step())
                r.items.push_back({db::column_text(return_lines, 0),
                                   db::column_int64(return_lines, 1),
                                   db::column_int64(return_lines, 2)});
        }
        const std::string ref = std::to_string(o.id);
        // With no audit entry the discount is credited to the order's cashier at the order's
        // creation time. Without a discount both fields stay null.
        if (o.discount_cents > 0) {
            audit.reset();
            audit.bind_all(ref, "DISCOUNT_APPLIED");
            if (audit.step()) {
                o.discount_by = db::column_text(audit, 0);
                // A time the audit row holds that cannot be read is no time: null, never "".
                o.discount_at = db::column_opt_text(audit, 1);
            } else {
                o.discount_by = o.cashier;
                o.discount_at = o.created_at;
            }
        }
        // The order of the tests matters: cancellation beats any refund, and a stored refund state
        // beats the amounts. Otherwise, with a total of 5000, refunds of 2000 give
        // PARTIALLY_RETURNED and 5000 give RETURNED. Zero is tested first so that a free order, 0
        // of 0, is PAID and not RETURNED.
        if (row.order_status == "REJECTED" || row.order_status == "CANCELLED") {
            o.status = "CANCELLED";
        } else if (row.refund_state == "PARTIALLY_REFUNDED") {
            o.status = "PARTIALLY_RETURNED";
        } else if (row.refund_state == "REFUNDED") {
            o.status = "RETURNED";
        } else if (o.refunded_cents <= 0) {
            o.status = "PAID";
        } else {
            o.status = o.refunded_cents >= o.total_cents ? "RETURNED" : "PARTIALLY_RETURNED";
        }
        if (o.status == "CANCELLED") {
            audit.reset();
            audit.bind_all(ref, "ORDER_STATUS_CHANGED");
            // Other status changes share this action, so the search goes back from the newest
            // until the details text mentions either end state. It is a plain substring search;
            // the JSON is not parsed.
            while (audit.step()) {
                const auto details = db::column_opt_text(audit, 2);
                if (details && (details->find("CANCELLED") != std::string::npos ||
                                details->find("REJECTED") != std::string::npos)) {
                    o.cancelled_by = db::column_text(audit, 0);
                    o.cancelled_at = db::column_opt_text(audit, 1);
                    break;
                }
            }
            // Covers both no matching entry and an entry whose time cannot be read. In the first
            // case cancelled_by stays null, since the order row gives no name for it.
            if (!o.cancelled_at) o.cancelled_at = row.updated_at;
        } else {
            // A rejection reason stored on an order that did not end cancelled is not sent.
            o.cancel_reason.reset();
        }
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace owner_details
