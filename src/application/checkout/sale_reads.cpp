/*
 * Reads recorded sales back and keeps a trace of failed ones. load_checkout_result rebuilds a
 * sale's answer from its order, lines and payments, and find_client_request finds the order
 * already stored under a request id. record_failed_checkout writes an audit row that
 * count_failed_checkouts later counts, so the two must agree on the action, the entity and the
 * shift id written as text. Reading a sale that does not exist is an error, whereas the count
 * answers 0 when its query fails.
 */
#include "application/checkout/sale_reads.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/checkout/sale_fingerprint.hpp"
#include "application/checkout/texts.hpp"
#include "application/shifts/active_shift.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

namespace {

// Keeps a null column apart from a stored 0.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// Writes null for an absent value, so the key itself stays in the JSON.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Each query has its own block, so its statement is gone before the next one starts. An order
// without lines or payments gives empty lists; only a missing order row throws for lack of data.
CheckoutResultDto load_checkout_result(db::Connection& conn, std::int64_t order_id) {
    CheckoutResultDto out;
    out.order_id = order_id;
    {
        auto st = conn.cached(
            "SELECT order_number, shift_id, cashier_id, subtotal_cents, discount_cents, "
            "total_cents, created_at FROM orders WHERE id = ?1");
        st.bind(1, order_id);
        if (!st.step()) throw core::AppError::Database(core::texts::checkout::kNoRows);
        out.order_number = db::column_text(st, 0);
        // An order without a shift or cashier answers 0 in these fields.
        out.shift_id = opt_int(st, 1).value_or(0);
        out.cashier_id = opt_int(st, 2).value_or(0);
        out.subtotal_cents = db::column_int64(st, 3);
        out.discount_cents = db::column_int64(st, 4);
        out.total_cents = db::column_int64(st, 5);
        out.created_at = db::column_text(st, 6);
    }
    {
        // A product deleted since the sale must not drop its line from the answer: the totals
        // above still count it.
        auto st = conn.cached(
            "SELECT oi.product_id, COALESCE(p.name, '#' || oi.product_id), oi.unit_price_cents, "
            "oi.quantity, oi.modifiers_summary, oi.line_total_cents, oi.modifiers_total_cents, "
            "NULLIF(TRIM(oi.note), '') FROM order_items oi "
            "LEFT JOIN products p ON p.id = oi.product_id WHERE oi.order_id = ?1 "
            "ORDER BY oi.id ASC");
        st.bind(1, order_id);
        while (st.step()) {
            OrderItemDto item;
            item.product_id = db::column_int64(st, 0);
            // For a deleted product 12 the query supplies "#12" as the name.
            item.product_name = db::column_text(st, 1);
            // The range is checked on the 64-bit value, before the cast: a stored -1 would
            // otherwise turn into 4294967295.
            const std::int64_t quantity = db::column_int64(st, 3);
            if (quantity < 0 || quantity > UINT32_MAX) {
                throw core::AppError::Database(core::texts::checkout::kLineQuantityOutOfRange,
                                               quantity);
            }
            item.quantity = static_cast<std::uint32_t>(quantity);
            item.modifiers_summary = db::column_opt_text(st, 4);
            item.line_total_cents = db::column_int64(st, 5);
            // The stored unit price and the options' total are separate columns, and the answer
            // carries their sum: 5000 and 500 give 5500. The builtin reports overflow, where a
            // plain signed addition would be undefined behaviour.
            if (__builtin_add_overflow(db::column_int64(st, 2), db::column_int64(st, 6),
                                       &item.unit_price_cents)) {
                throw core::AppError::ArithmeticOverflow(core::texts::checkout::kUnitPriceOverflow);
            }
            // The query trims the note and turns an empty result into null, so a note of spaces
            // reads as none.
            item.note = db::column_opt_text(st, 7);
            out.items.push_back(std::move(item));
        }
    }
    {
        auto st = conn.cached(
            "SELECT payment_method, amount_cents FROM payments WHERE order_id = ?1 "
            "ORDER BY id ASC");
        st.bind(1, order_id);
        while (st.step()) out.payments.push_back({db::column_text(st, 0), db::column_int64(st, 1)});
    }
    // The number is optional in the answer, so a failure to read it does not cost the caller the
    // whole recorded sale.
    try {
        out.shift_seq = query_shift_seq(conn, order_id);
    } catch (const core::AppError&) {
        out.shift_seq = std::nullopt;
    }
    return out;
}

// Nothing means that no order carries this request id. The hash is optional on its own: an order
// can be found whose hash column is null.
std::optional<StoredRequest> find_client_request(db::Connection& conn,
                                                 std::string_view client_request_id) {
    auto st =
        conn.cached("SELECT id, client_request_hash FROM orders WHERE client_request_id = ?1");
    st.bind(1, client_request_id);
    if (!st.step()) return std::nullopt;
    return StoredRequest{db::column_int64(st, 0), db::column_opt_text(st, 1)};
}

// A missing order throws, while an order that exists without a number gives nothing.
std::optional<std::int64_t> query_shift_seq(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached("SELECT shift_seq FROM orders WHERE id = ?1");
    st.bind(1, order_id);
    if (!st.step()) throw core::AppError::Database(core::texts::checkout::kNoRows);
    return opt_int(st, 0);
}

// The shift lookup and the insert each have their own guard, so that one failing step does not
// lose the rest of the record.
void record_failed_checkout(db::Connection& conn, const auth::SessionUser& user,
                            const CheckoutRequestDto& request, std::string_view error_text) {
    try {
        std::optional<std::int64_t> shift_id;
        // If the lookup fails, the record goes on without a shift. Its entity_id is then null,
        // which equals no shift id, so count_failed_checkouts leaves the row out.
        try {
            if (const auto shift = shifts::resolve_active_shift(conn, user)) shift_id = shift->id;
        } catch (const core::AppError&) {
            shift_id = std::nullopt;
        }
        nlohmann::ordered_json details = nlohmann::ordered_json::object();
        details["clientRequestId"] = or_null(request.client_request_id);
        details["discountCents"] = or_null(request.discount_cents);
        details["error"] = std::string(error_text);
        details["expectedTotalCents"] = or_null(request.expected_total_cents);
        details["items"] = cart_lines_to_json(request.items);
        details["payments"] = payments_to_json(request.payments);
        details["shiftId"] = or_null(shift_id);
        // Built once, ahead of the insert, because both the audit row and the log event carry it.
        const std::string text = compact_json(details);

        // An insert error is held here until the failed sale itself has been logged. The event is
        // therefore written with or without the audit row, and the insert's own error follows it
        // as a second event.
        std::optional<std::string> insert_failure;
        try {
            db::run(conn,
                    "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                    "created_at) VALUES (?1, 'CHECKOUT_FAILED', 'shift', ?2, ?3, ?4)",
                    user.user_id,
                    shift_id ? std::optional<std::string>(std::to_string(*shift_id)) : std::nullopt,
                    text, time_text::now_utc_sql());
        } catch (const core::AppError& e) {
            insert_failure = std::string(e.message());
        }
        forensic_log::log_event(
            "ERROR", kComponent, "checkout_failed", std::nullopt,
            fmt::format("user {} shift {}: {} ({})", user.user_id,
                        shift_id ? fmt::format("Some({})", *shift_id) : std::string("None"),
                        error_text, text));
        if (insert_failure) {
            forensic_log::log_event("ERROR", kComponent, "checkout_failed_audit", std::nullopt,
                                    *insert_failure);
        }
    } catch (const std::exception& e) {
        // The caller answers with the sale's own error whatever happens here.
        forensic_log::log_event("ERROR", kComponent, "checkout_failed_audit", std::nullopt,
                                e.what());
    }
}

// The id is bound as text because the audit row stores it through std::to_string too; shift 12 is
// looked up as "12".
std::int64_t count_failed_checkouts(db::Connection& conn, std::int64_t shift_id) {
    try {
        return db::query_value<std::int64_t>(
                   conn,
                   "SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED' "
                   "AND entity = 'shift' AND entity_id = ?1",
                   std::to_string(shift_id))
            .value_or(0);
    } catch (const core::AppError&) {
        // A failed query gives the same 0 as a shift without failed sales, so the count cannot
        // stop its caller with a database error.
        return 0;
    }
}

}  // namespace checkout
