/*
 * Records a payment to a supplier and reads payments and payable totals back. A new payment is
 * first validated and gathered outside the transaction, then one transaction settles the linked
 * invoice if there is one, stores the payment, takes cash out of the cashier's drawer when that is
 * the source, lowers the supplier's balance and adds an audit row. The result is read back only
 * after the commit. The idempotency key keeps a repeated request from paying twice.
 */
#include "application/purchasing/payments.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/sums.hpp"
#include "application/purchasing/detail.hpp"
#include "application/purchasing/ledger.hpp"
#include "application/purchasing/texts.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing {

namespace {

using db::column_opt_int64;

// The column order is a contract with map_payment, which reads by position; a column added in the
// middle shifts every index after it. The trailing space lets callers append their own WHERE
// clause.
constexpr std::string_view kPaymentSelect =
    "SELECT p.id, p.payment_number, p.supplier_id, s.name, p.purchase_invoice_id, "
    "p.payment_method, p.cash_drawer_source, p.shift_id, p.amount_cents, p.idempotency_key, "
    "p.notes, p.user_id, p.created_at FROM supplier_payments p "
    "JOIN suppliers s ON s.id = p.supplier_id ";

SupplierPaymentDto map_payment(const db::Statement& st) {
    return SupplierPaymentDto{
        .id = db::column_int64(st, 0),
        .payment_number = db::column_text(st, 1),
        .supplier_id = db::column_int64(st, 2),
        .supplier_name = db::column_text(st, 3),
        .purchase_invoice_id = column_opt_int64(st, 4),
        .payment_method = db::column_text(st, 5),
        .cash_drawer_source = db::column_opt_text(st, 6),
        .shift_id = column_opt_int64(st, 7),
        .amount_cents = db::column_int64(st, 8),
        .idempotency_key = db::column_text(st, 9),
        .notes = db::column_opt_text(st, 10),
        .user_id = db::column_int64(st, 11),
        .created_at = db::column_text(st, 12),
    };
}

// The payment as it is about to be written.
struct PreparedPayment {
    // Held by reference, so the caller's input must outlive this object.
    const RecordSupplierPaymentDto& input;
    std::optional<std::string> source{};
    // Set only for cash from the cashier's drawer. Its presence is what switches on both the
    // drawer check and the drawer movement later.
    std::optional<std::int64_t> shift_id{};
    std::optional<std::string> notes{};
    std::string number{};
    std::string time{};
    std::int64_t user_id = 0;
};

// The drawer a cash payment is taken from: the named shift or the caller's own open one. It
// must be open, a cashier's own, and hold the cash (checked inside the transaction).
std::int64_t drawer_shift(db::Connection& conn, const RecordSupplierPaymentDto& in,
                          const auth::SessionUser& user) {
    // A shift named in the input wins over the caller's own. Either way it is looked up again
    // below, so a named shift that is missing or closed ends in the same ActiveShiftRequired as
    // having none.
    const auto chosen = in.shift_id ? in.shift_id : open_shift_of_cashier(conn, user.user_id);
    if (!chosen) throw core::AppError::ActiveShiftRequired();
    const auto shift = shifts::find_shift_state(conn, *chosen);
    if (!shift || !shift->is_open()) throw core::AppError::ActiveShiftRequired();
    // Only the cashier role is held to its own shift; other roles may draw on the open shift of
    // someone else.
    if (user.role == auth::Role::Cashier && shift->cashier_id != user.user_id) {
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    }
    return shift->id;
}

// Checks that the invoice belongs to the supplier, is received and still owes at least the amount,
// then books the payment on it. With a total of 10000 and 7000 paid, 3000 is left: a payment of
// 3000 passes and 3001 throws. Must run in the caller's transaction, so that the paid amount
// cannot change between the read and the update.
void settle_invoice(db::Connection& conn, std::int64_t invoice_id, std::int64_t supplier_id,
                    std::int64_t amount, const std::string& time) {
    auto st = conn.cached(
        "SELECT supplier_id, status, total_cost_cents, paid_amount_cents FROM purchase_invoices "
        "WHERE id = ?1");
    st.bind(1, invoice_id);
    if (!st.step()) throw core::AppError::PurchaseInvoiceNotFound(invoice_id);
    const std::int64_t owner = db::column_int64(st, 0);
    const std::string status = db::column_text(st, 1);
    const std::int64_t total = db::column_int64(st, 2);
    const std::int64_t paid = db::column_int64(st, 3);
    // The values are copied out above because the row can no longer be read after the reset; the
    // reset ends this read before the same table is updated.
    st.reset();
    if (owner != supplier_id) {
        throw core::AppError::InvalidInventoryAdjustment(
            core::texts::purchasing::kInvoiceOfOtherSupplier, invoice_id, supplier_id);
    }
    if (status != "RECEIVED") {
        throw core::AppError::InvalidInventoryAdjustment(
            core::texts::purchasing::kInvoiceNotReceived, status);
    }
    const std::int64_t left = total - paid;  // paid never exceeds total
    if (amount > left) throw core::AppError::InvoicePaymentExceedsBalance(invoice_id, left, amount);
    add_invoice_payment(conn, invoice_id, total, paid, amount, time);
}

// Every check and write shares one transaction, and commit is reached only after the last of them,
// so a throw at any step commits nothing.
std::int64_t record_supplier_payment_tx(db::Connection& conn, const PreparedPayment& p) {
    const auto& in = p.input;
    db::Transaction tx(conn);
    // A known key is refused with an error; the earlier payment is not returned in its place.
    if (db::query_value<std::int64_t>(conn,
                                      "SELECT id FROM supplier_payments WHERE idempotency_key = ?1",
                                      in.idempotency_key)) {
        throw core::AppError::DuplicatePaymentKey(in.idempotency_key);
    }
    auto st = conn.cached("SELECT is_active, name FROM suppliers WHERE id = ?1");
    st.bind(1, in.supplier_id);
    if (!st.step()) throw core::AppError::SupplierNotFound(in.supplier_id);
    if (db::column_int64(st, 0) != 1) throw core::AppError::SupplierInactive(in.supplier_id);
    const std::string name = db::column_text(st, 1);
    st.reset();
    // Without an invoice the payment only lowers the supplier's balance, and
    // list_unlinked_payments will show it.
    if (in.purchase_invoice_id) {
        settle_invoice(conn, *in.purchase_invoice_id, in.supplier_id, in.amount_cents, p.time);
    }
    // Asked before this payment's own movement is inserted, so the amount is not counted against
    // the drawer twice.
    if (p.shift_id) shifts::require_drawer_holds(conn, *p.shift_id, in.amount_cents);
    db::run(conn,
            "INSERT INTO supplier_payments (payment_number, supplier_id, purchase_invoice_id, "
            "payment_method, cash_drawer_source, shift_id, amount_cents, idempotency_key, notes, "
            "user_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
            p.number, in.supplier_id, in.purchase_invoice_id, in.payment_method, p.source,
            p.shift_id, in.amount_cents, in.idempotency_key, p.notes, p.user_id, p.time);
    // Must be read straight after the insert: the movement, ledger and audit inserts below would
    // replace it with their own row ids.
    const auto id = conn.last_insert_rowid();
    if (p.shift_id) {
        // The amount goes in positive here, unlike in the ledger; the movement type tells that
        // cash leaves the drawer.
        shifts::insert_drawer_movement(
            conn, {*p.shift_id, shifts::drawer::kSupplierPayment.type, in.amount_cents,
                   shifts::reason_text(shifts::drawer::kSupplierPayment, p.number, name), p.user_id,
                   p.time});
    }
    // Negative because a payment reduces what is owed. The amount is at least 1 by now, so
    // negating it cannot overflow. There is no floor at zero: an unlinked payment of 8000 against
    // a balance of 5000 leaves -3000, a credit with the supplier.
    post_supplier_entry(conn, {.supplier_id = in.supplier_id,
                               .entry_type = kEntryPayment,
                               .amount_cents = -in.amount_cents,
                               .reference_type = kRefSupplierPayment,
                               .reference_id = id,
                               .notes = fmt::format("Payment #{}", p.number),
                               .user_id = p.user_id,
                               .created_at = p.time});
    detail::insert_audit(conn, p.user_id, "CREATE", "SUPPLIER_PAYMENT", id,
                         {{"payment_number", p.number}, {"amount_cents", in.amount_cents}}, p.time);
    tx.commit();
    return id;
}

// The fallback of 0 covers a query that yields no value; COUNT itself gives 0 when nothing
// matches.
std::int64_t count_of(db::Connection& conn, std::string_view sql) {
    return db::query_value<std::int64_t>(conn, sql).value_or(0);
}

}  // namespace

// Rejects bad input before any transaction is opened: the screen right first, then the amount, the
// method and the cash source. A cash source is required for "CASH" and forbidden for the other two
// methods, so a stored source always means a cash payment.
SupplierPaymentDto record_supplier_payment(db::Connection& conn, const auth::SessionUser& user,
                                           const RecordSupplierPaymentDto& input) {
    permissions::require_screen(user, detail::kPurchasesScreen);
    if (input.amount_cents < 1) throw core::AppError::NegativeAmount();
    const auto& method = input.payment_method;
    if (method != "CASH" && method != "BANK_TRANSFER" && method != "CHECK") {
        throw core::AppError::InvalidPaymentConfiguration(core::texts::purchasing::kUnknownMethod,
                                                          method);
    }
    PreparedPayment p{input};
    if (method == "CASH") {
        if (!input.cash_drawer_source) {
            throw core::AppError::InvalidPaymentConfiguration(
                core::texts::purchasing::kCashSourceRequired);
        }
        p.source = input.cash_drawer_source->text;
        // Cash from another source keeps its source text but gets no shift, so no drawer is
        // checked or charged.
        if (*p.source == kCashierDrawer) p.shift_id = drawer_shift(conn, input, user);
    } else if (input.cash_drawer_source) {
        throw core::AppError::InvalidPaymentConfiguration(
            core::texts::purchasing::kCashSourceNotAllowed);
    }
    p.notes = detail::trimmed(input.notes);
    // Taken once, so the payment, invoice, drawer, ledger and audit rows all carry the same time.
    p.time = time_text::now_utc_sql();
    p.number = document_number("SPAY");
    p.user_id = user.user_id;
    const auto id = record_supplier_payment_tx(conn, p);
    return get_supplier_payment(conn, id);
}

// Suppliers with a negative balance are left out of the total, so a credit with one does not hide
// a debt to another: balances of 5000 and -3000 give 5000, not 2000. Invoices count only once
// received; drafts and cancelled ones owe nothing.
PayableSummaryDto get_payable_summary(db::Connection& conn) {
    constexpr sums::Rows kPayables{"suppliers", "current_balance_cents",
                                   "current_balance_cents > 0"};
    return PayableSummaryDto{
        .total_outstanding_payables_cents =
            sums::stored_total(conn, kPayables, "Payables total exceeds i64 bounds"),
        .active_suppliers_count =
            count_of(conn, "SELECT COUNT(*) FROM suppliers WHERE is_active = 1"),
        .unpaid_invoices_count = count_of(conn,
                                          "SELECT COUNT(*) FROM purchase_invoices WHERE status = "
                                          "'RECEIVED' AND payment_status = 'UNPAID'"),
        .partially_paid_invoices_count =
            count_of(conn,
                     "SELECT COUNT(*) FROM purchase_invoices WHERE status = 'RECEIVED' AND "
                     "payment_status = 'PARTIALLY_PAID'"),
    };
}

// An unknown id is reported as a Database error, not as a separate not-found error.
SupplierPaymentDto get_supplier_payment(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(std::string(kPaymentSelect) + "WHERE p.id = ?1");
    st.bind(1, id);
    if (!st.step()) throw core::AppError::Database(core::texts::purchasing::kPaymentNotRead);
    return map_payment(st);
}

// Newest first by id. SQLite reads a negative limit as no limit.
std::vector<SupplierPaymentDto> list_unlinked_payments(db::Connection& conn,
                                                       std::int64_t supplier_id, int limit) {
    auto st = conn.cached(std::string(kPaymentSelect) +
                          "WHERE p.supplier_id = ?1 AND p.purchase_invoice_id IS NULL "
                          "ORDER BY p.id DESC LIMIT ?2");
    st.bind(1, supplier_id).bind(2, limit);
    std::vector<SupplierPaymentDto> out;
    while (st.step()) out.push_back(map_payment(st));
    return out;
}

// Checks nothing itself: the caller must pass fresh totals and an amount from 1 up to what is
// left. "PAID" needs exact equality, so an overshoot would be stored as "PARTIALLY_PAID". With a
// total of 10000 and 7000 paid, 3000 more gives "PAID" and 2000 gives "PARTIALLY_PAID".
void add_invoice_payment(db::Connection& conn, std::int64_t invoice_id, std::int64_t total_cents,
                         std::int64_t paid_cents, std::int64_t amount_cents,
                         const std::string& time) {
    const std::int64_t now_paid = paid_cents + amount_cents;
    db::run(conn,
            "UPDATE purchase_invoices SET paid_amount_cents = ?1, payment_status = ?2, "
            "updated_at = ?3 WHERE id = ?4",
            now_paid, now_paid == total_cents ? "PAID" : "PARTIALLY_PAID", time, invoice_id);
}

// Empty when the user has no open shift, which drawer_shift turns into ActiveShiftRequired.
std::optional<std::int64_t> open_shift_of_cashier(db::Connection& conn, std::int64_t user_id) {
    return db::query_value<std::int64_t>(
        conn, "SELECT id FROM shifts WHERE cashier_id = ?1 AND status = 'OPEN'", user_id);
}

}  // namespace purchasing
