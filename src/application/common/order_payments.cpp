/*
 * Replaces the recorded payments of a completed, paid order with other tenders for the same total.
 * change_order_payment checks the order, the user's role and the new tenders, then
 * change_order_payment_tx writes the payment rows, the order's method, the drawer movement, the
 * report days and the audit row in one transaction. What the checks read travels along in
 * PaymentChange, so the drawer comparison and the audit's "before" list rest on the same reading.
 * Whether the order's shift is open, closed or absent decides which drawer steps run.
 */
#include "application/common/order_payments.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/checkout/sale_fingerprint.hpp"
#include "application/checkout/sale_service.hpp"
#include "application/common/texts.hpp"
#include "application/drawer_supplier/movement_shift.hpp"
#include "application/owner_details/report_days.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "application/shifts/records.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace helpers {

namespace {

using texts = core::texts::common;

// The tenders a sale's payments may be changed to: what the counter takes, less the prepaid
// balance (charged only at the sale) and the website's own method.
constexpr std::string_view kChangeableMethods[] = {"CASH", "CREDIT_CARD", "BANK_TRANSFER",
                                                   "INSTAPAY", "WALLET"};

bool changeable_method(std::string_view method) {
    for (auto m : kChangeableMethods)
        if (m == method) return true;
    return false;
}

// Swaps the sale's cash pay-in in the given shift for one movement holding the new cash total.
// Deleting before inserting keeps repeated changes from adding up in the drawer.
void replace_sale_pay_in(db::Connection& conn, const PaymentChange& change, std::int64_t shift_id,
                         const auth::SessionUser& user) {
    const std::string number = query_order_number(conn, change.order_id);
    const std::string reason = shifts::reason_text(shifts::drawer::kSale, number);
    // The old movement is found by its reason text, since no order id is matched here. The text
    // must therefore equal the stored one, bare or with " Payment" after it; the new row uses the
    // bare form, so a later change finds it again.
    db::run(conn,
            "DELETE FROM cash_drawer_movements WHERE shift_id = ?1 AND movement_type = 'PAY_IN' "
            "AND (reason = ?2 OR reason = ?2 || ' Payment')",
            shift_id, reason);
    const std::int64_t cash = shifts::sum_cash_payment_amounts(change.new_tenders);
    // Without cash among the new tenders the sale leaves no movement in the drawer at all.
    if (cash < 1) return;
    shifts::insert_drawer_movement(conn, {.shift_id = shift_id,
                                          .type = shifts::drawer::kSale.type,
                                          .amount_cents = cash,
                                          .reason = reason,
                                          .authorized_by = user.user_id,
                                          .created_at = change.time});
}

}  // namespace

// Returns the tenders in the order given, and a method named twice stays as two entries. The
// result is never empty and each amount is at least 1, which order_level_method relies on.
std::vector<shifts::MethodAmount> checked_tenders(
    std::span<const checkout::PaymentInputDto> payments, std::int64_t total_cents) {
    if (payments.empty()) {
        throw core::AppError::Validation(texts::kNoTender);
    }
    if (payments.size() > static_cast<std::size_t>(checkout::kMaxTenders)) {
        throw core::AppError::Validation(texts::kTooManyTenders);
    }
    std::vector<shifts::MethodAmount> tenders;
    std::int64_t sum = 0;
    for (const auto& t : payments) {
        if (t.amount_cents < 1) throw core::AppError::NegativeAmount();
        // The list of changeable methods lacks BALANCE as well; testing it first gives it a
        // message of its own.
        if (t.payment_method == "BALANCE") {
            throw core::AppError::Validation(texts::kBalanceOnlyAtSale);
        }
        if (!changeable_method(t.payment_method)) {
            throw core::AppError::Validation(texts::kMethodUnavailable);
        }
        // A wrapped sum could match the total.
        if (__builtin_add_overflow(sum, t.amount_cents, &sum)) {
            throw core::AppError::ArithmeticOverflow(texts::kPaymentTotal);
        }
        tenders.emplace_back(t.payment_method, t.amount_cents);
    }
    // The match must be exact: for a total of 10000, 6000 and 4000 pass, while 6000 and 3999 are
    // refused with the sum 9999.
    if (sum != total_cents) throw core::AppError::PaymentAmountMismatch(total_cents, sum);
    return tenders;
}

// Picks the one method that stands for the whole order: the tender with the largest amount, and
// the later one on a tie, so CASH 5000 followed by WALLET 5000 gives WALLET. The list must not be
// empty, because its first entry is read without a check.
std::string order_level_method(std::span<const shifts::MethodAmount> tenders) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < tenders.size(); ++i)
        if (tenders[i].second >= tenders[best].second) best = i;
    return tenders[best].first;
}

OrderPaymentState query_order_payment_state(db::Connection& conn, std::int64_t order_id) {
    // The left join keeps an order that belongs to no shift; its shift id and shift status then
    // come back as absent values.
    auto st = conn.cached(
        "SELECT o.total_cents, o.status, o.order_status, o.shift_id, s.status, o.order_channel "
        "FROM orders o LEFT JOIN shifts s ON s.id = o.shift_id WHERE o.id = ?1");
    st.bind(1, order_id);
    if (!st.step()) throw core::AppError::OrderNotFound(order_id);
    return {.total_cents = db::column_int64(st, 0),
            .status = db::column_text(st, 1),
            .order_status = db::column_text(st, 2),
            .shift_id = db::column_opt_int64(st, 3),
            .shift_status = db::column_opt_text(st, 4),
            .order_channel = db::column_text(st, 5)};
}

std::int64_t count_order_returns(db::Connection& conn, std::int64_t order_id) {
    return db::query_value<std::int64_t>(conn, "SELECT COUNT(*) FROM returns WHERE order_id = ?1",
                                         order_id)
        .value_or(0);
}

std::string query_order_number(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached("SELECT order_number FROM orders WHERE id = ?1");
    st.bind(1, order_id);
    // A missing order is a database error here, unlike in query_order_payment_state, which reports
    // it as not found.
    if (!st.step()) throw core::AppError::Database(texts::kNoRows);
    return db::column_text(st, 0);
}

std::optional<std::int64_t> query_item_discount(db::Connection& conn, std::int64_t order_item_id) {
    auto st = conn.cached("SELECT discount_cents FROM order_items WHERE id = ?1");
    st.bind(1, order_item_id);
    if (!st.step()) throw core::AppError::Database(texts::kNoRows);
    // An absent result means the stored discount is NULL, which stays distinct from a discount of
    // 0; a missing row throws instead.
    if (st.is_null(0)) return std::nullopt;
    return db::column_int64(st, 0);
}

std::vector<shifts::MethodAmount> list_order_payments(db::Connection& conn, std::int64_t order_id) {
    // Sorting by id gives the same sequence on each read, so the audit's "before" list does not
    // depend on how the rows happen to be fetched.
    auto st = conn.cached(
        "SELECT payment_method, amount_cents FROM payments WHERE order_id = ?1 ORDER BY id");
    st.bind(1, order_id);
    std::vector<shifts::MethodAmount> out;
    while (st.step()) out.emplace_back(db::column_text(st, 0), db::column_int64(st, 1));
    return out;
}

// ordered_json keeps keys in the order they are set, so the sequence of assignments below fixes
// the stored text.
nlohmann::ordered_json payments_json(std::span<const shifts::MethodAmount> tenders) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& [method, amount] : tenders) {
        nlohmann::ordered_json t = nlohmann::ordered_json::object();
        t["amount_cents"] = amount;
        t["method"] = method;
        out.push_back(std::move(t));
    }
    return out;
}

// Writes a change that change_order_payment has already checked; the tenders are not validated
// again here. The commit is the last step, so a throw anywhere above it skips the commit.
void change_order_payment_tx(db::Connection& conn, const PaymentChange& change,
                             const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // An order without a shift counts as neither open nor closed here, and so skips the drawer
    // check, the pay-in and the refresh.
    const bool closed_shift = change.shift_id && change.shift_status == shifts::kStatusClosed;
    if (change.shift_id && !closed_shift) {
        // Cash the sale booked into the drawer and now paid otherwise leaves the drawer's
        // figure, as a cash refund would: the drawer must hold it. A closed shift's drawer was
        // counted already; the change only corrects its stored figure, as a late owner
        // withdrawal does, and may take it below zero (or bring it back).
        const auto cash_before = shifts::sum_cash_payment_amounts(change.previous_tenders);
        // Only a fall in cash needs cover: going from CASH 8000 to CASH 3000 and WALLET 5000
        // requires the drawer to hold 5000. The check comes before any row is changed.
        const auto cash_after = shifts::sum_cash_payment_amounts(change.new_tenders);
        if (cash_before > cash_after)
            shifts::require_drawer_holds(conn, *change.shift_id, cash_before - cash_after);
    }
    // The rows are replaced rather than edited, since the number of tenders may differ. The new
    // ones keep the order's own shift but carry the time of the change.
    db::run(conn, "DELETE FROM payments WHERE order_id = ?1", change.order_id);
    for (const auto& [method, amount] : change.new_tenders) {
        db::run(conn,
                "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents, "
                "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                change.order_id, change.shift_id, method, amount, change.time);
    }
    db::run(conn, "UPDATE orders SET payment_method = ?1, updated_at = ?2 WHERE id = ?3",
            change.payment_method, change.time, change.order_id);
    // Has to precede the refresh of a closed shift's figure below, so that the new pay-in is
    // already in place by then.
    if (change.shift_id) replace_sale_pay_in(conn, change, *change.shift_id, user);
    owner_details::mark_report_days_dirty(conn,
                                          owner_details::ReportDays::of_order(change.order_id));
    // A closed shift's stored figure (and with it the variance) is what its report shows; an
    // open one is computed at its close.
    if (closed_shift) drawer_supplier::refresh_expected_cash(conn, *change.shift_id);
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["after"] = payments_json(change.new_tenders);
    details["before"] = payments_json(change.previous_tenders);
    // Anything but an open shift is logged as closed, including an order with no shift, whose
    // absent status also differs from open. closed_shift above is false in that case.
    details["shift_closed"] = change.shift_status != shifts::kStatusOpen;
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'PAYMENT_METHOD_CHANGED', 'order', ?2, ?3, ?4)",
            user.user_id, std::to_string(change.order_id), checkout::compact_json(details),
            change.time);
    tx.commit();
}

// Runs its checks from the order's state through its old payments to the new tenders, and each
// refusal is thrown before the first write.
orders::OrderDto change_order_payment(db::Connection& conn, const ChangeOrderPaymentDto& request,
                                      const auth::SessionUser& user) {
    const OrderPaymentState state = query_order_payment_state(conn, request.order_id);
    if (state.order_status != "COMPLETED" || state.status != "PAID") {
        throw core::AppError::Validation(texts::kNotChangeable);
    }
    // A single return row is enough to block the change, whatever part of the order it covers.
    if (count_order_returns(conn, request.order_id) >= 1) {
        throw core::AppError::Validation(texts::kReturned);
    }
    // What the website took is the website's to correct; a platform order paid at the till
    // (or to the driver) was told to the till by the person taking the money, and is corrected
    // here as a counter sale is.
    const auto previous = list_order_payments(conn, request.order_id);
    for (const auto& [method, amount] : previous) {
        if (method == "ONLINE_PAID") {
            throw core::AppError::Validation(texts::kOnlinePaid);
        }
    }
    // An absent shift status differs from open too, so an order without a shift can likewise be
    // changed only by an owner.
    if (state.shift_status != shifts::kStatusOpen && user.role != auth::Role::Owner) {
        throw core::AppError::AccessDenied(texts::kShiftClosed);
    }
    // The tenders are measured against the total stored with the order, not a figure from the
    // request.
    PaymentChange change{.order_id = request.order_id,
                         .new_tenders = checked_tenders(request.payments, state.total_cents),
                         .shift_id = state.shift_id,
                         .shift_status = state.shift_status,
                         .previous_tenders = previous};
    for (const auto& [method, amount] : change.previous_tenders) {
        // One BALANCE row among the old payments blocks the whole change, even when other tenders
        // paid the rest.
        if (method == "BALANCE") {
            throw core::AppError::Validation(texts::kPaidFromBalance);
        }
    }
    change.payment_method = order_level_method(change.new_tenders);
    // Taken once, so the payments, the order, the drawer movement and the audit row of one change
    // share the same time.
    change.time = time_text::now_utc_rfc3339();
    change_order_payment_tx(conn, change, user);
    // Read again after the commit, so the caller gets the order as it is now stored.
    return orders::get_order_details(conn, request.order_id);
}

}  // namespace helpers
