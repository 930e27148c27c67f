/*
 * Pays a supplier in cash out of a shift's drawer and later ties that payment to a received
 * invoice. Paying and linking each do their writes in one transaction and read the payment back
 * after the commit. Paying first looks up the idempotency key, then settles the shift, the
 * drawer's cash and the supplier, and writes the payment row, the drawer movement, the supplier
 * ledger entry and the audit row. The payment starts without an invoice; linking fills that column
 * in and raises the invoice's paid amount.
 */
#include "application/drawer_supplier/supplier_payment.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/token.hpp"
#include "application/common/helpers.hpp"
#include "application/drawer_supplier/movement_shift.hpp"
#include "application/drawer_supplier/texts.hpp"
#include "application/purchasing/detail.hpp"
#include "application/purchasing/ledger.hpp"
#include "application/purchasing/payments.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace drawer_supplier {

using texts = core::texts::drawer_supplier;

namespace {

using purchasing::detail::insert_audit;

// The number placeholder takes the shift id. same_payment rebuilds these texts to recognise a
// retry, so rewording either one makes a retry of a payment stored with the old wording fail as a
// key already taken.
constexpr std::string_view kClosedNote = "اتسجلت بعد تقفيل الوردية #{}";
constexpr std::string_view kClosedNoteAfter = "{} (اتسجلت بعد تقفيل الوردية #{})";
// Counted on the trimmed note before the closed-shift text is added, so a stored note can be
// longer than 300 characters.
constexpr std::size_t kMaxNotes = 300;
constexpr std::size_t kMaxName = 100;
constexpr int kUnlinkedLimit = 200;

// One payment request after cleaning. The key is filled in even when the caller sent none, and
// supplier_id wins over supplier_name when both are set.
struct Request {
    std::string key;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string> supplier_name;  // white space collapsed
    std::int64_t amount_cents = 0;
    std::optional<std::string> notes;  // trimmed, absent when blank
    std::optional<std::int64_t> shift_id;
};

// The note stored with a payment booked on a closed shift.
std::string closed_shift_note(const std::optional<std::string>& notes, std::int64_t shift_id) {
    // fmt::runtime skips the compile-time check of the format, so placeholders and arguments must
    // be kept in step by hand: the first form takes the id, the second the note and then the id.
    if (!notes) return fmt::format(fmt::runtime(kClosedNote), shift_id);
    return fmt::format(fmt::runtime(kClosedNoteAfter), *notes, shift_id);
}

// Whether the payment stored under the key is the one this request asks for: a cash payment out
// of a drawer by the same caller, of the same amount, supplier, named shift and note. A retry
// must not become a different payment (a bank transfer or safe cash recorded under the key took
// nothing from a drawer), nor hand one caller another's.
bool same_payment(db::Connection& conn, std::int64_t payment_id, const Request& r,
                  const auth::SessionUser& user) {
    const auto stored = purchasing::get_supplier_payment(conn, payment_id);
    if (stored.payment_method != "CASH" || stored.cash_drawer_source != "CASHIER_DRAWER") {
        return false;
    }
    if (stored.user_id != user.user_id || stored.amount_cents != r.amount_cents) return false;
    // With an id in the request the name is not compared, just as find_or_create_supplier ignores
    // it then.
    if (r.supplier_id) {
        if (stored.supplier_id != *r.supplier_id) return false;
    } else {
        // NOCASE folds ASCII letters only and is the same comparison the supplier lookup uses, so
        // a retry spelled "abc" matches a supplier stored as "ABC". If the supplier row is gone
        // there is no value, which counts as a mismatch.
        const bool same_name =
            db::query_value<std::int64_t>(
                conn, "SELECT name = ?1 COLLATE NOCASE FROM suppliers WHERE id = ?2",
                r.supplier_name.value_or(""), stored.supplier_id)
                .value_or(0) != 0;
        if (!same_name) return false;
    }
    // A request that named no shift accepts whichever shift the payment was booked on, since the
    // caller's active shift may have changed between the first call and the retry.
    if (r.shift_id && stored.shift_id != r.shift_id) return false;
    if (stored.notes == r.notes) return true;
    // A closed shift's payment was stored with an altered note, so the plain comparison above
    // fails for it. For note "x" and stored shift 12, the text is built again from "x" and 12 and
    // compared with what was stored.
    return stored.shift_id && stored.notes == closed_shift_note(r.notes, *stored.shift_id);
}

// The name ends up in the drawer movement's reason and the audit row. It is the stored spelling
// when the supplier was found by id, and the request's spelling when found by name.
struct Supplier {
    std::int64_t id = 0;
    std::string name;
};

// Runs inside pay_supplier_tx's transaction, so a supplier created here is committed together with
// its first payment. An inactive supplier is refused on both paths, by id and by name, rather than
// reactivated or created a second time.
Supplier find_or_create_supplier(db::Connection& conn, const Request& r,
                                 const auth::SessionUser& user) {
    if (r.supplier_id) {
        auto st = conn.cached("SELECT is_active, name FROM suppliers WHERE id = ?1");
        st.bind(1, *r.supplier_id);
        if (!st.step()) throw core::AppError::SupplierNotFound(*r.supplier_id);
        if (db::column_int64(st, 0) == 0) throw core::AppError::SupplierInactive(*r.supplier_id);
        return {*r.supplier_id, db::column_text(st, 1)};
    }
    const std::string name = r.supplier_name.value_or("");
    if (name.empty()) throw core::AppError::Validation(texts::kNoSupplier);
    if (helpers::char_count(name) > kMaxName) throw core::AppError::Validation(texts::kNameTooLong);
    auto st = conn.cached("SELECT id, is_active FROM suppliers WHERE name = ?1 COLLATE NOCASE");
    st.bind(1, name);
    if (st.step()) {
        const auto id = db::column_int64(st, 0);
        if (db::column_int64(st, 1) == 0) throw core::AppError::SupplierInactive(id);
        return {id, name};
    }
    st.reset();
    // The right to the suppliers screen is asked for just when a supplier has to be created;
    // paying a known one does not need it.
    if (!permissions::can_open_screen(user, purchasing::detail::kSuppliersScreen)) {
        throw core::AppError::Validation(texts::kNewSupplierNotAllowed);
    }
    const auto time = time_text::now_utc_sql();
    // The balance starts at zero; the payment reaches it through the ledger entry that
    // pay_supplier_tx posts afterwards.
    db::run(conn,
            "INSERT INTO suppliers (name, current_balance_cents, is_active, search_token, "
            "created_at, updated_at) VALUES (?1, 0, 1, ?2, ?3, ?3)",
            name, helpers::search_token(name), time);
    const auto id = conn.last_insert_rowid();
    insert_audit(conn, user.user_id, "CREATE", "SUPPLIER", id,
                 {{"name", name}, {"source", "drawer_payment"}}, time);
    return {id, name};
}

// Returns the id of the payment, whether written now or already stored under the key. All checks
// and writes share one transaction, so the payment, its cash movement and its ledger entry are
// committed together.
std::int64_t pay_supplier_tx(db::Connection& conn, const Request& r,
                             const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // Looked up before the shift and cash checks, so a retry still gets its answer after the shift
    // has closed or the drawer has run low.
    if (const auto stored = db::query_value<std::int64_t>(
            conn, "SELECT id FROM supplier_payments WHERE idempotency_key = ?1", r.key)) {
        if (!same_payment(conn, *stored, r, user)) {
            throw core::AppError::Validation(texts::kKeyTakenOtherwise);
        }
        tx.commit();
        return *stored;
    }
    const auto shift = require_movement_shift(conn, r.shift_id, user, texts::kPayOpenShiftFirst);
    // Every status other than OPEN is handled as closed: no check of the cash held, an altered
    // note, and a refresh of the expected cash at the end.
    const bool closed = shift.status != "OPEN";
    if (!closed) shifts::require_drawer_holds(conn, shift.id, r.amount_cents);
    const Supplier supplier = find_or_create_supplier(conn, r, user);
    const auto time = time_text::now_utc_sql();
    const auto number = purchasing::document_number("SPAY");
    const std::optional<std::string> notes =
        closed ? std::optional<std::string>(closed_shift_note(r.notes, shift.id)) : r.notes;

    // The NULL purchase_invoice_id marks the payment as unlinked, which link_payment_tx requires
    // before it attaches an invoice.
    db::run(conn,
            "INSERT INTO supplier_payments (payment_number, supplier_id, purchase_invoice_id, "
            "payment_method, cash_drawer_source, shift_id, amount_cents, idempotency_key, notes, "
            "user_id, created_at) VALUES (?1, ?2, NULL, 'CASH', 'CASHIER_DRAWER', ?3, ?4, ?5, ?6, "
            "?7, ?8)",
            number, supplier.id, shift.id, r.amount_cents, r.key, notes, user.user_id, time);
    const auto id = conn.last_insert_rowid();
    const auto& writer = shifts::drawer::kDrawerSupplierPayment;
    // The movement carries the amount as a positive number and leaves the direction to its type,
    // while the ledger entry below is signed: a payment of 5000 is a movement of 5000 and an entry
    // of -5000.
    shifts::insert_drawer_movement(
        conn, {shift.id, writer.type, r.amount_cents,
               shifts::reason_text(writer, supplier.name, number), user.user_id, time});
    purchasing::post_supplier_entry(conn,
                                    {.supplier_id = supplier.id,
                                     .entry_type = purchasing::kEntryPayment,
                                     .amount_cents = -r.amount_cents,
                                     .reference_type = purchasing::kRefSupplierPayment,
                                     .reference_id = id,
                                     .notes = fmt::format("Payment #{} (cashier drawer)", number),
                                     .user_id = user.user_id,
                                     .created_at = time});
    // Must come after the movement is inserted, so that the refreshed figure takes this payment
    // into account.
    if (closed) refresh_expected_cash(conn, shift.id);
    insert_audit(conn, user.user_id, "SUPPLIER_PAID_FROM_DRAWER", "SUPPLIER_PAYMENT", id,
                 {{"amountCents", r.amount_cents},
                  {"shiftId", shift.id},
                  {"shiftStatus", shift.status},
                  {"supplier", supplier.name}},
                 time);
    tx.commit();
    return id;
}

// Links the whole payment to one invoice; the amount is not split. Payment and invoice are read
// inside the transaction that updates them, so the checks and the new paid amount rest on the same
// figures.
void link_payment_tx(db::Connection& conn, std::int64_t payment_id, std::int64_t invoice_id,
                     const auth::SessionUser& user) {
    db::Transaction tx(conn);
    auto pay = conn.cached(
        "SELECT supplier_id, amount_cents, purchase_invoice_id FROM supplier_payments "
        "WHERE id = ?1");
    pay.bind(1, payment_id);
    if (!pay.step()) throw core::AppError::Validation(texts::kNoPayment);
    const std::int64_t supplier_id = db::column_int64(pay, 0);
    const std::int64_t amount = db::column_int64(pay, 1);
    if (!pay.is_null(2)) throw core::AppError::Validation(texts::kAlreadyLinked);
    pay.reset();

    auto inv = conn.cached(
        "SELECT supplier_id, status, total_cost_cents, paid_amount_cents FROM purchase_invoices "
        "WHERE id = ?1");
    inv.bind(1, invoice_id);
    if (!inv.step()) throw core::AppError::PurchaseInvoiceNotFound(invoice_id);
    const std::int64_t owner = db::column_int64(inv, 0);
    const std::string status = db::column_text(inv, 1);
    const std::int64_t total = db::column_int64(inv, 2);
    const std::int64_t paid = db::column_int64(inv, 3);
    inv.reset();
    if (owner != supplier_id) throw core::AppError::Validation(texts::kOtherSupplier);
    if (status != "RECEIVED") throw core::AppError::Validation(texts::kReceiveFirst);
    // With a total of 100000 and 30000 paid, 70000 is left: a payment of 70000 passes and closes
    // the gap exactly, one of 70001 is refused.
    const std::int64_t left = total - paid;
    if (amount > left) {
        throw core::AppError::Validation(texts::kAboveRemaining, money::pounds_text(amount),
                                         money::pounds_text(left));
    }
    const auto time = time_text::now_utc_sql();
    purchasing::add_invoice_payment(conn, invoice_id, total, paid, amount, time);
    db::run(conn, "UPDATE supplier_payments SET purchase_invoice_id = ?1 WHERE id = ?2", invoice_id,
            payment_id);
    insert_audit(conn, user.user_id, "SUPPLIER_PAYMENT_LINKED", "SUPPLIER_PAYMENT", payment_id,
                 {{"invoiceId", invoice_id}}, time);
    tx.commit();
}

}  // namespace

// Checks what can be judged without the database, then leaves the rest to pay_supplier_tx. The
// result is read back from storage, so a retry gets the stored payment and not an echo of its
// input.
purchasing::SupplierPaymentDto pay_supplier_from_drawer(db::Connection& conn,
                                                        const DrawerSupplierPaymentDto& input,
                                                        const auth::SessionUser& user) {
    if (input.amount_cents <= 0) throw core::AppError::Validation(texts::kAmountNotPositive);
    Request r;
    r.notes = helpers::trimmed_non_empty(input.notes);
    if (r.notes && helpers::char_count(*r.notes) > kMaxNotes) {
        throw core::AppError::Validation(texts::kNotesTooLong);
    }
    // A blank key counts as none. The fresh token then matches no stored payment, so repeating a
    // call without a key books a second payment.
    const bool keyed =
        input.idempotency_key && !helpers::trim_white_space(*input.idempotency_key).empty();
    // The key is stored exactly as sent, without trimming, so a retry must repeat it character for
    // character, spaces included.
    r.key = keyed ? *input.idempotency_key : auth::new_session_token();
    r.supplier_id = input.supplier_id;
    // Collapsed so that a name typed with extra spaces finds the same supplier instead of creating
    // another.
    if (input.supplier_name) r.supplier_name = helpers::collapse_white_space(*input.supplier_name);
    r.amount_cents = input.amount_cents;
    r.shift_id = input.shift_id;
    const auto id = pay_supplier_tx(conn, r, user);
    return purchasing::get_supplier_payment(conn, id);
}

purchasing::SupplierPaymentDto link_drawer_payment_to_invoice(db::Connection& conn,
                                                              std::int64_t payment_id,
                                                              std::int64_t invoice_id,
                                                              const auth::SessionUser& user) {
    permissions::require_screen(user, purchasing::detail::kPurchasesScreen);
    link_payment_tx(conn, payment_id, invoice_id, user);
    return purchasing::get_supplier_payment(conn, payment_id);
}

std::vector<purchasing::SupplierPaymentDto> list_unlinked_drawer_payments(
    db::Connection& conn, std::int64_t supplier_id) {
    return purchasing::list_unlinked_payments(conn, supplier_id, kUnlinkedLimit);
}

}  // namespace drawer_supplier
