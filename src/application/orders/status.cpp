/*
 * Carries out the two kinds of move an order can make, along its preparation and along its
 * payment. Each public function checks the screen right, parses the wanted status, runs one
 * transaction with the order update, its money or stock effects, the audit row and any outbox
 * event, and then reads the order back for the answer. Three columns must be kept apart:
 * order_status is the preparation, payment_status the payment's progress, and status the money
 * state that PAID and REFUNDED are written to. Print jobs are queued after the commit, with
 * printers read before it.
 */
#include "application/orders/status.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/order_payments.hpp"
#include "application/common/order_rows.hpp"
#include "application/common/sums.hpp"
#include "application/customers/loyalty.hpp"
#include "application/orders/detail.hpp"
#include "application/orders/texts.hpp"
#include "application/orders/values.hpp"
#include "application/printing/auto_jobs.hpp"
#include "application/recipes/consumption.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace orders {

namespace {

using core::AppError;

constexpr std::string_view kInbox = "INBOX";
constexpr std::string_view kComponent = "OrderStatusService";

// The order as it stood before the move. The status stays as stored text so that errors, audit and
// outbox quote exactly what was in the row. It is filled by position, so the member order must
// match the SELECT below.
struct OrderStatusRow {
    std::int64_t id = 0;
    std::string order_number;
    std::string order_status;
    std::string order_type;
    std::optional<std::int64_t> table_id;
    std::optional<std::string> external_online_id;
};

// Turns NULL into an empty optional, so an order without a table or shift cannot be mistaken for
// one with an id.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// Throws OrderNotFound when no row has the id; the row it returns is complete.
OrderStatusRow find_order_status_row(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached(
        "SELECT id, order_number, order_status, order_type, table_id, external_online_id "
        "FROM orders WHERE id = ?1");
    st.bind(1, order_id);
    if (!st.step()) throw AppError::OrderNotFound(order_id);
    return {db::column_int64(st, 0), db::column_text(st, 1), db::column_text(st, 2),
            db::column_text(st, 3),  opt_int(st, 4),         db::column_opt_text(st, 5)};
}

// Steps may be skipped forwards but not taken back: ACCEPTED may go straight to COMPLETED, READY
// may not return to PREPARING. PENDING must be accepted before anything is prepared, and REJECTED
// is reachable from PENDING only. Repeating the current status is refused too.
bool order_move_allowed(OrderStatus from, OrderStatus to) {
    using S = OrderStatus;
    switch (from) {
        case S::Pending: return to == S::Accepted || to == S::Cancelled || to == S::Rejected;
        case S::Accepted:
            return to == S::Preparing || to == S::Ready || to == S::Completed || to == S::Cancelled;
        case S::Preparing: return to == S::Ready || to == S::Completed || to == S::Cancelled;
        case S::Ready: return to == S::Completed || to == S::Cancelled;
        // The closed statuses end here: COMPLETED, CANCELLED and REJECTED have no way out.
        default: return false;
    }
}

// PAID and FAILED can be reached from each of the four unfinished statuses and are final. VERIFIED
// needs a step before it: PENDING to VERIFIED is refused, PENDING to SUBMITTED to VERIFIED is
// allowed.
bool payment_move_allowed(PaymentStatus from, PaymentStatus to) {
    using S = PaymentStatus;
    switch (from) {
        case S::Pending:
            return to == S::Submitted || to == S::VerificationRequired || to == S::Paid ||
                   to == S::Failed;
        case S::Submitted:
            return to == S::VerificationRequired || to == S::Verified || to == S::Paid ||
                   to == S::Failed;
        case S::VerificationRequired: return to == S::Verified || to == S::Paid || to == S::Failed;
        case S::Verified: return to == S::Paid || to == S::Failed;
        default: return false;
    }
}

// Reads the money column `status`, not order_status; the caller compares it with PAID to learn
// whether there is money to hand back.
std::optional<std::string> money_status(db::Connection& conn, std::int64_t order_id) {
    return db::query_value<std::string>(conn, "SELECT status FROM orders WHERE id = ?1", order_id);
}

// A cancelled or rejected order that was paid gets its cash back out of the drawer of the
// shift that took it, and is marked refunded. Runs before any other write of the change, so a
// drawer that no longer holds the cash refuses the change with nothing written.
void refund_paid_order(db::Connection& conn, const OrderStatusRow& row, OrderStatus to,
                       const auth::SessionUser& actor, const std::string& now) {
    auto st = conn.cached("SELECT status, shift_id FROM orders WHERE id = ?1");
    st.bind(1, row.id);
    if (!st.step()) throw AppError::Database(core::texts::orders::kNoRows);
    const std::string status = db::column_text(st, 0);
    const auto shift_id = opt_int(st, 1);
    // Ends the read on the cached statement before the sums and writes that follow.
    st.reset();
    // Two sums over the same payments: what counts as refundable leaves out ONLINE_PAID, and what
    // leaves the drawer is CASH alone. With 3000 in CASH and 2000 by WALLET, 5000 is refundable
    // and 3000 comes out of the drawer.
    constexpr sums::Rows kRefundable{"payments", "amount_cents",
                                     "order_id = ?1 AND payment_method != 'ONLINE_PAID'"};
    constexpr sums::Rows kCash{"payments", "amount_cents",
                               "order_id = ?1 AND payment_method = 'CASH'"};
    constexpr const char* kOverflow = "Order payments total exceeds i64 bounds";
    const std::int64_t refundable = sums::stored_total(conn, kRefundable, kOverflow, row.id);
    // An unpaid order, or one whose only tenders are ONLINE_PAID, keeps its money status and
    // touches no drawer.
    if (status != "PAID" || refundable < 1) return;
    const std::int64_t cash = sums::stored_total(conn, kCash, kOverflow, row.id);
    // Without cash there is no drawer to settle: no shift is looked up and the order is only
    // marked refunded.
    if (cash >= 1) {
        if (!shift_id) throw AppError::Validation(core::texts::orders::kCashWithoutShift);
        const auto open = db::query_value<std::int64_t>(
            conn, "SELECT status = 'OPEN' FROM shifts WHERE id = ?1", *shift_id);
        // The comparison in SQL gives 1 or 0; no value at all means the shift row itself was not
        // found.
        if (!open) throw AppError::Database(core::texts::orders::kNoRows);
        // Cash can go back only through the shift that took it, so once that shift is no longer
        // OPEN the whole cancellation is refused.
        if (*open == 0) {
            throw AppError::Validation(core::texts::orders::kCashOnClosedShift);
        }
        // The refund is cash handed out of the drawer: it must be there, as for a return.
        shifts::require_drawer_holds(conn, *shift_id, cash);
        shifts::insert_drawer_movement(
            conn, {.shift_id = *shift_id,
                   .type = shifts::drawer::kOrderRefund.type,
                   .amount_cents = cash,
                   .reason = shifts::reason_text(shifts::drawer::kOrderRefund, row.order_number,
                                                 text(to)),
                   .authorized_by = actor.user_id,
                   .created_at = now});
    }
    // Marks the order whichever way it was paid; for tenders other than cash this is the only
    // trace written here.
    db::run(conn, "UPDATE orders SET status = 'REFUNDED' WHERE id = ?1", row.id);
}

// Works out the table's status afresh from its open orders. The moving order is left out of the
// query and added with its new status, so it counts once and with the right value. The caller must
// have checked that table_id is set.
void follow_table(db::Connection& conn, const OrderStatusRow& row, OrderStatus to,
                  const std::string& now) {
    std::vector<OrderStatus> open;
    auto st = conn.cached(
        "SELECT order_status FROM orders WHERE table_id = ?1 AND id != ?2 AND order_status IN "
        "('PENDING', 'ACCEPTED', 'PREPARING', 'READY')");
    st.bind_all(*row.table_id, row.id);
    while (st.step()) {
        if (st.is_null(0)) continue;
        // A status text that does not parse is passed over, so one odd row does not block the
        // move.
        if (const auto s = parse_order_status(st.get_text(0))) open.push_back(*s);
    }
    st.reset();
    if (is_open(to)) open.push_back(to);
    // With no open order left the table becomes AVAILABLE: completing a table's last open order
    // frees it, while another order still in PREPARING keeps deciding its status.
    const TableStatus status = status_of_open_orders(open).value_or(TableStatus::Available);
    db::run(conn, "UPDATE tables SET status = ?1, updated_at = ?2 WHERE id = ?3", text(status), now,
            *row.table_id);
}

// Writes an absent value as an explicit JSON null, so the key is present in the payload either
// way.
nlohmann::json opt_json(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The printers for the jobs the move queues are read before the COMMIT, inside the lock the
// write holds already; nothing when the move queues none.
printing::AutoPrinters update_order_status_tx(db::Connection& conn, const OrderStatusRow& row,
                                              OrderStatus to,
                                              const std::optional<std::string>& reason,
                                              const auth::SessionUser& actor,
                                              const std::string& now) {
    // Covers everything up to the commit below; an exception on the way leaves the order as it
    // was.
    db::Transaction tx(conn);
    // An order usually passes through both statuses, so this call is made twice for it; that stock
    // is taken once rests on consume_order_stock, which gets the order id to tell.
    if (to == OrderStatus::Accepted || to == OrderStatus::Completed) {
        recipes::consume_order_stock(tx, row.id, row.order_number, actor.user_id);
    }
    if (to == OrderStatus::Cancelled || to == OrderStatus::Rejected) {
        refund_paid_order(conn, row, to, actor, now);
    }
    // The reason is written on every move, so the value of this move replaces whatever an earlier
    // one left.
    db::run(conn,
            "UPDATE orders SET order_status = ?1, rejection_reason = ?2, updated_at = ?3 "
            "WHERE id = ?4",
            text(to), reason, now, row.id);
    // COMPLETED allows no further move, so an order does not come through here again by a later
    // move.
    if (to == OrderStatus::Completed) {
        customers::earn_stamps_for_order(conn, row.id, actor.user_id, now);
    }
    detail::insert_audit(conn, actor.user_id, "ORDER_STATUS_CHANGED", "order", row.id,
                         {{"from_status", row.order_status},
                          {"order_id", row.id},
                          {"order_number", row.order_number},
                          {"rejection_reason", opt_json(reason)},
                          {"to_status", text(to)}},
                         now);
    // Only orders with an external id have anyone to tell. The event is written in the same
    // transaction, so it exists exactly when the move does.
    if (row.external_online_id) {
        detail::insert_outbox(conn, *row.external_online_id, "ORDER_STATUS_UPDATED",
                              {{"external_online_id", *row.external_online_id},
                               {"from_status", row.order_status},
                               {"order_id", row.id},
                               {"order_number", row.order_number},
                               {"rejection_reason", opt_json(reason)},
                               {"to_status", text(to)},
                               {"updated_at", now}},
                              now);
    }
    // Testing table_id here is what allows follow_table to dereference it.
    if (row.order_type == "DINE_IN" && row.table_id) follow_table(conn, row, to, now);
    printing::AutoPrinters printers;
    // The same two statuses queue jobs in update_order_status; a status added there must be added
    // here, or its jobs are handed an empty printer list.
    if (to == OrderStatus::Accepted || to == OrderStatus::Completed) {
        printers = printing::read_auto_printers(conn);
    }
    tx.commit();
    return printers;
}

// The order before the payment change, filled by position. payment_status also serves as the
// expected old value in the UPDATE statements.
struct OrderPaymentRow {
    std::string order_number;
    std::string payment_status;
    std::string payment_method;
    std::int64_t total_cents = 0;
    std::string order_status;
    std::optional<std::string> external_online_id;
};

// A missing setting means no. The match is exact, so "1" and "true" allow it while "TRUE" or "yes"
// do not.
bool cashier_can_verify_transfers(db::Connection& conn) {
    const auto v = db::query_value<std::string>(
        conn, "SELECT value FROM store_settings WHERE key = 'cashier_can_verify_transfers'");
    return v && (*v == "1" || *v == "true");
}

// Makes one payment move: read the row, check the move, settle method and tenders, check who may
// confirm, then write. All of it happens in one transaction, so the row that is judged is the row
// that is changed.
void update_payment_status_tx(db::Connection& conn, const UpdatePaymentStatusDto& input,
                              PaymentStatus to, const auth::SessionUser& actor,
                              const std::string& now) {
    db::Transaction tx(conn);
    OrderPaymentRow row;
    {
        auto st = conn.cached(
            "SELECT id, order_number, payment_status, payment_method, total_cents, shift_id, "
            "order_status, external_online_id FROM orders WHERE id = ?1");
        st.bind(1, input.order_id);
        if (!st.step()) throw AppError::OrderNotFound(input.order_id);
        // The column numbers skip 0 and 5, the id and shift_id, which the SELECT lists but the
        // record does not keep. Changing the SELECT means renumbering here.
        row = {db::column_text(st, 1),  db::column_text(st, 2), db::column_text(st, 3),
               db::column_int64(st, 4), db::column_text(st, 6), db::column_opt_text(st, 7)};
    }
    // Builds the error without throwing it; `from` is usually the stored status but can carry a
    // sentence of explanation, as the method check below does.
    const auto refused = [&](std::string from) {
        return AppError::InvalidPaymentStatusTransition(std::move(from), input.status);
    };
    // Refunds are not made through this call, so both refund statuses are turned away whatever the
    // order's state.
    if (to == PaymentStatus::Refunded || to == PaymentStatus::PartiallyRefunded) {
        throw refused(row.payment_status);
    }
    // A called-off order takes no more money. The error is the order-status one, because it is the
    // preparation status that stands in the way.
    if (to == PaymentStatus::Paid &&
        (row.order_status == "CANCELLED" || row.order_status == "REJECTED")) {
        throw AppError::InvalidOrderStatusTransition(row.order_status, "PAID");
    }
    const auto from = parse_payment_status(row.payment_status);
    if (!from) {
        throw AppError::Validation(core::texts::orders::kCorruptPaymentStatus, row.payment_status);
    }
    if (!payment_move_allowed(*from, to)) throw refused(row.payment_status);

    // The tenders as the person taking the money says them; without them, one tender of the
    // method the order was placed with (or the one named).
    std::vector<shifts::MethodAmount> tenders;
    if (input.payments) {
        // Tenders describe money received, so they come only with PAID, and not beside a single
        // named method that could contradict them.
        if (to != PaymentStatus::Paid || input.payment_method) throw refused(row.payment_status);
        tenders = helpers::checked_tenders(*input.payments, row.total_cents);
    }
    // Without tenders the order keeps its method; with them, one method for the order row is
    // derived from the list.
    std::string method =
        tenders.empty() ? row.payment_method : helpers::order_level_method(tenders);
    if (input.payment_method) {
        // BALANCE is a known method, so it needs its own refusal before the general check.
        if (*input.payment_method == "BALANCE") {
            throw AppError::Validation(core::texts::orders::kBalanceAtCounterOnly);
        }
        if (!parse_payment_method(*input.payment_method)) {
            throw AppError::Validation(core::texts::orders::kInvalidPaymentMethod,
                                       *input.payment_method);
        }
        method = *input.payment_method;
    }
    // A transfer on its way to being verified keeps the method it was placed with.
    const bool other_method =
        method != row.payment_method || (!tenders.empty() && tenders.size() != 1);
    // Once a transfer is under way, neither another method nor a split is accepted. An order
    // placed with WALLET can be paid in CASH from PENDING, but from SUBMITTED the same request is
    // refused. Two tenders count as a change even if the derived method is the same.
    if (other_method && *from != PaymentStatus::Pending) {
        throw refused(
            fmt::format("Cannot change payment method from status {}", row.payment_status));
    }
    // From here on the list is never empty: an order of 5000 without stated tenders gets one
    // tender of 5000.
    if (tenders.empty()) tenders.emplace_back(method, row.total_cents);
    const auto is_transfer = [](std::string_view m) {
        return m == "BANK_TRANSFER" || m == "INSTAPAY" || m == "WALLET";
    };
    // One transfer among the tenders is enough: 3000 CASH with 2000 WALLET is treated as a
    // transfer.
    bool transfer = false;
    for (const auto& [m, amount] : tenders) transfer = transfer || is_transfer(m);
    const bool confirms = to == PaymentStatus::Verified || to == PaymentStatus::Paid;
    // Leaving VERIFICATION_REQUIRED is restricted in every direction, FAILED included; otherwise
    // only confirming a transfer is. Anyone but the owner depends on the setting, which is read
    // only when it matters.
    if ((*from == PaymentStatus::VerificationRequired || (transfer && confirms)) &&
        actor.role != auth::Role::Owner && !cashier_can_verify_transfers(conn)) {
        throw AppError::AccessDenied(core::texts::orders::kOwnerVerifiesTransfers);
    }

    int changed = 0;
    if (to == PaymentStatus::Paid) {
        const auto shift = shifts::resolve_active_shift(conn, actor);
        // Cash must land in a drawer, so it needs an active shift; an order paid wholly by other
        // means may go on without one.
        if (shifts::sum_cash_payment_amounts(tenders) > 0 && !shift) {
            throw AppError::ActiveShiftRequired();
        }
        const bool has_payments =
            db::query_value<std::int64_t>(
                conn, "SELECT EXISTS(SELECT 1 FROM payments WHERE order_id = ?1)", input.order_id)
                .value_or(0) != 0;
        // The payment rows exist already, so no tender is inserted and the order keeps its
        // shift_id; only the statuses and the method are updated.
        if (has_payments) {
            // Its tenders are stored already; what was said of them is the payment change's.
            if (input.payments) throw refused(row.payment_status);
            changed = db::run(conn,
                              "UPDATE orders SET payment_status = 'PAID', status = 'PAID', "
                              "payment_method = ?1, updated_at = ?2 WHERE id = ?3 AND "
                              "payment_status = ?4",
                              method, now, input.order_id, row.payment_status);
        } else {
            // A payment of 0 has no row to live in; say so instead of the table's CHECK text.
            if (row.total_cents == 0) {
                throw AppError::Validation(core::texts::orders::kZeroTotalPaid);
            }
            // Empty only when no tender is cash, since cash without a shift was refused above.
            const std::optional<std::int64_t> shift_id =
                shift ? std::optional(shift->id) : std::nullopt;
            // One call for each tender, so a split of 3000 and 2000 is stored as two payments
            // under the same order and shift.
            for (const auto& [m, amount] : tenders) {
                helpers::insert_tender(conn, input.order_id, shift_id, m, amount,
                                       shifts::drawer::kSalePayment, row.order_number,
                                       actor.user_id, now);
            }
            changed = db::run(conn,
                              "UPDATE orders SET payment_status = 'PAID', status = 'PAID', "
                              "payment_method = ?1, shift_id = ?2, updated_at = ?3 WHERE id = ?4 "
                              "AND payment_status = ?5",
                              method, shift_id, now, input.order_id, row.payment_status);
        }
    } else {
        // Moves short of PAID, and FAILED, store no tender and leave the money column `status`
        // alone.
        changed = db::run(conn,
                          "UPDATE orders SET payment_status = ?1, updated_at = ?2 WHERE id = ?3 "
                          "AND payment_status = ?4",
                          text(to), now, input.order_id, row.payment_status);
    }
    // Each UPDATE also requires the old payment_status, so no changed row means the order was no
    // longer in the status judged above; the move is refused instead of overwriting it.
    if (changed == 0) throw refused(row.payment_status);

    nlohmann::json audit{{"callerId", actor.user_id},
                         {"from", row.payment_status},
                         {"paymentMethod", method},
                         {"role", actor.role.text()},
                         {"to", text(to)}};
    // Tenders are listed only when the caller stated them; the single one filled in above is not.
    if (input.payments) audit["payments"] = helpers::payments_json(tenders);
    detail::insert_audit(conn, actor.user_id, "PAYMENT_STATUS_CHANGED", "ORDER", input.order_id,
                         audit, now);
    if (row.external_online_id) {
        detail::insert_outbox(conn, *row.external_online_id, "PAYMENT_STATUS_UPDATED",
                              {{"external_online_id", *row.external_online_id},
                               {"from_status", row.payment_status},
                               {"order_id", input.order_id},
                               {"order_number", row.order_number},
                               {"payment_method", method},
                               {"to_status", text(to)},
                               {"updated_at", now}},
                              now);
    }
    tx.commit();
}

}  // namespace

// Checks run from cheap to costly: screen right, status text, existence, allowed move, rejection
// reason, and last the role for a paid order. Nothing is written until all have passed.
OrderDto update_order_status(db::Connection& conn, const UpdateOrderStatusDto& input,
                             const auth::SessionUser& caller) {
    permissions::require_screen(caller, kInbox);
    const auto to = parse_order_status(input.status);
    if (!to) throw AppError::Validation(core::texts::orders::kInvalidOrderStatus, input.status);
    const OrderStatusRow row = find_order_status_row(conn, input.order_id);
    const auto from = parse_order_status(row.order_status);
    if (!from) {
        throw AppError::Validation(core::texts::orders::kCorruptOrderStatus, row.order_status);
    }
    if (!order_move_allowed(*from, *to)) {
        throw AppError::InvalidOrderStatusTransition(row.order_status, input.status);
    }
    // A reason of nothing but white space counts as missing. CANCELLED needs none.
    if (*to == OrderStatus::Rejected &&
        (!input.rejection_reason || helpers::trim_white_space(*input.rejection_reason).empty())) {
        throw AppError::RejectionReasonRequired();
    }
    // Undoing a paid order hands its cash back out of the drawer: not a cashier's call.
    if ((*to == OrderStatus::Cancelled || *to == OrderStatus::Rejected) &&
        caller.role == auth::Role::Cashier && money_status(conn, row.id) == "PAID") {
        throw AppError::AccessDenied(auth::kManagerRequired);
    }
    // One timestamp is taken for the whole move, so order, drawer, audit, outbox and table rows
    // carry the same time.
    const std::string now = time_text::now_utc_sql();
    const auto printers =
        update_order_status_tx(conn, row, *to, input.rejection_reason, caller, now);
    // The move is committed by now, so the jobs refer to an order already stored in its new
    // status.
    if (*to == OrderStatus::Accepted) {
        printing::queue_auto_jobs(conn, row.id, printing::AutoJobs::tickets, kComponent, printers);
    } else if (*to == OrderStatus::Completed) {
        printing::queue_auto_jobs(conn, row.id, printing::AutoJobs::tickets_then_receipt,
                                  kComponent, printers);
    }
    return get_order_details(conn, row.id);
}

// Existence and the allowed move are checked inside the transaction, so an unknown status text is
// reported before an unknown order.
OrderDto update_payment_status(db::Connection& conn, const UpdatePaymentStatusDto& input,
                               const auth::SessionUser& caller) {
    permissions::require_screen(caller, kInbox);
    const auto to = parse_payment_status(input.status);
    if (!to) throw AppError::Validation(core::texts::orders::kInvalidPaymentStatus, input.status);
    update_payment_status_tx(conn, input, *to, caller, time_text::now_utc_sql());
    return get_order_details(conn, input.order_id);
}

}  // namespace orders
