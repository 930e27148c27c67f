/*
 * Records operational expenses and cancels them. Both public calls validate first and then do
 * their writes in one transaction. An expense paid from the drawer also gets a cash movement on a
 * shift, and cancelling it books a reversing movement; the other sources leave the drawer alone. A
 * cancelled expense keeps its row and changes status, and the update's own status condition
 * decides whether the cancellation takes effect.
 */
#include "application/expenses/expenses.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/expenses/detail.hpp"
#include "application/expenses/texts.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace expenses {

namespace {

// An exact, case-sensitive match. The drawer comparisons further down rely on the stored source
// being one of these three.
bool is_payment_source(std::string_view source) {
    return source == kSourceDrawer || source == kSourceSafe || source == kSourceTransfer;
}

// The command's one reading of the clock: the stored time and the date of its number.
struct Stamp {
    std::string timestamp;  // RFC 3339 UTC
    std::string date;       // "%Y%m%d", UTC
};

// Both texts come from one reading, so an expense recorded around midnight UTC cannot carry one
// day in its number and another in its stored time.
Stamp read_clock() {
    const auto now = time_text::now();
    const auto sql = time_text::utc_sql(now);  // "YYYY-MM-DD HH:MM:SS"
    // Cuts the date out by position and drops the dashes: "2024-03-07 10:15:00" gives "2024", "03"
    // and "07", joined as "20240307".
    return Stamp{time_text::utc_rfc3339(now),
                 sql.substr(0, 4) + sql.substr(5, 2) + sql.substr(8, 2)};
}

// The checked values an expense is written with.
struct NewExpense {
    std::int64_t category_id = 0;
    std::string category_name;
    std::int64_t amount_cents = 0;
    std::string payment_source;
    std::string payee;        // trimmed
    std::string description;  // trimmed
    std::optional<std::string> receipt_reference;
    Stamp stamp;
};

// The drawer an expense is paid from: the caller's active shift, which a cashier may only use
// when it is their own, holding at least the amount.
std::int64_t paying_shift(db::Connection& conn, std::int64_t amount_cents,
                          const auth::SessionUser& user) {
    const auto shift = shifts::resolve_active_shift(conn, user);
    if (!shift) throw core::AppError::NoActiveShiftForCheckout();
    // Roles other than Cashier may pay from a shift that belongs to someone else.
    if (shift->cashier_id != user.user_id && user.role == auth::Role::Cashier) {
        throw core::AppError::ShiftOwnershipMismatch(shift->cashier_id, user.user_id);
    }
    shifts::require_drawer_holds(conn, shift->id, amount_cents);
    return shift->id;
}

// "EXP-{date}-{next}", the next id of the whole table with at least four digits.
std::string next_expense_number(db::Connection& conn, std::string_view date) {
    // The counter follows the table's highest id and does not restart each day. An empty table
    // gives 0001; a highest id of 41 on 7 March 2024 gives EXP-20240307-0042. From 10000 on the
    // number simply grows wider.
    const auto highest =
        db::query_value<std::int64_t>(conn, "SELECT MAX(id) FROM operational_expenses").value_or(0);
    std::int64_t next = 0;
    if (__builtin_add_overflow(highest, 1, &next)) {
        throw core::AppError::ArithmeticOverflow(core::texts::expenses::kNumberOverflow);
    }
    return fmt::format("EXP-{}-{:04}", date, next);
}

// Expects values already checked by create_expense. The number is made first because the drawer
// movement's reason quotes it, and a refusal by paying_shift comes before anything is written.
ExpenseDto create_expense_tx(db::Connection& conn, const NewExpense& e,
                             const auth::SessionUser& user) {
    db::Transaction tx(conn);
    const auto number = next_expense_number(conn, e.stamp.date);
    // Stays empty for the safe and transfer sources, so their rows are stored without a shift.
    std::optional<std::int64_t> shift_id;
    if (e.payment_source == kSourceDrawer) {
        shift_id = paying_shift(conn, e.amount_cents, user);
        shifts::insert_drawer_movement(
            conn,
            shifts::DrawerMovementRow{
                *shift_id, shifts::drawer::kExpense.type, e.amount_cents,
                shifts::reason_text(shifts::drawer::kExpense, number, e.category_name, e.payee),
                user.user_id, e.stamp.timestamp});
    }
    // ?6 is used twice: the user who records the expense is stored both as its cashier and as the
    // one who authorized it.
    db::run(conn,
            "INSERT INTO operational_expenses (expense_number, category_id, amount_cents, "
            "payment_source, shift_id, cashier_id, authorized_by, payee, description, "
            "receipt_reference, status, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, 'COMMITTED', ?10)",
            number, e.category_id, e.amount_cents, e.payment_source, shift_id, user.user_id,
            e.payee, e.description, e.receipt_reference, e.stamp.timestamp);
    const auto id = conn.last_insert_rowid();
    detail::insert_audit(conn, user, "EXPENSE_CREATED", "operational_expense", id,
                         {{"expenseId", id},
                          {"expenseNumber", number},
                          {"amountCents", e.amount_cents},
                          {"source", e.payment_source},
                          {"category", e.category_name}},
                         e.stamp.timestamp);
    tx.commit();
    // Filled by position from the values just written. The three empty fields after the status are
    // the cancellation's time, user and reason.
    return ExpenseDto{id,
                      number,
                      e.category_id,
                      e.category_name,
                      e.amount_cents,
                      e.payment_source,
                      shift_id,
                      user.user_id,
                      user.full_name,
                      user.user_id,
                      e.payee,
                      e.description,
                      e.receipt_reference,
                      std::string(kStatusCommitted),
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      e.stamp.timestamp};
}

// The expense as recorded, with its category's and cashier's names as they are now.
std::optional<ExpenseDto> find_expense(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(std::string(detail::kExpenseSelect) + "WHERE e.id = ?1");
    st.bind_all(id);
    if (!st.step()) return std::nullopt;
    return detail::expense_from_row(st);
}

// The expense was read before this transaction began, so its status may be out of date by now; the
// UPDATE below checks it again.
void cancel_expense_tx(db::Connection& conn, const ExpenseDto& expense,
                       const auth::SessionUser& user, std::string_view reason,
                       std::string_view timestamp) {
    db::Transaction tx(conn);
    if (expense.payment_source == kSourceDrawer) {
        // The cash goes back into the drawer the canceller works from now, which need not be
        // the one that paid.
        const auto shift = shifts::resolve_active_shift(conn, user);
        // Without an active shift a drawer expense cannot be cancelled, because there would be no
        // drawer to return the cash to.
        if (!shift) throw core::AppError::NoActiveShiftForCheckout();
        // The full amount goes in as a positive number under the reversal type. No check of the
        // cash held is needed, since money is coming in.
        shifts::insert_drawer_movement(
            conn, shifts::DrawerMovementRow{shift->id, shifts::drawer::kExpenseReversal.type,
                                            expense.amount_cents,
                                            shifts::reason_text(shifts::drawer::kExpenseReversal,
                                                                expense.expense_number, reason),
                                            user.user_id, std::string(timestamp)});
    }
    // The status condition lets one cancellation through. If another was committed after the
    // expense was read, no row changes and the throw below leaves before the commit, so the
    // reversing movement inserted above is not committed and the cash is not returned twice.
    const auto changed = db::run(conn,
                                 "UPDATE operational_expenses SET status = 'CANCELLED', "
                                 "cancelled_at = ?1, cancelled_by = ?2, cancellation_reason = ?3 "
                                 "WHERE id = ?4 AND status = 'COMMITTED'",
                                 timestamp, user.user_id, reason, expense.id);
    if (changed == 0) throw core::AppError::ExpenseAlreadyCancelled(expense.id);
    detail::insert_audit(
        conn, user, "EXPENSE_CANCELLED", "operational_expense", expense.id,
        {{"expenseId", expense.id}, {"expenseNumber", expense.expense_number}, {"reason", reason}},
        timestamp);
    tx.commit();
}

}  // namespace

// The checks run from the input alone to the database, and the transaction opens only once they
// have passed. Payee and description are stored trimmed, the receipt reference exactly as given.
ExpenseDto create_expense(db::Connection& conn, const CreateExpenseDto& input,
                          const auth::SessionUser& user) {
    if (input.amount_cents <= 0) throw core::AppError::NegativeAmount();
    const std::string payee{helpers::trim_white_space(input.payee)};
    if (payee.empty()) throw core::AppError::Validation(core::texts::expenses::kPayeeRequired);
    const std::string description{helpers::trim_white_space(input.description)};
    if (description.empty()) {
        throw core::AppError::Validation(core::texts::expenses::kDescriptionRequired);
    }
    if (!is_payment_source(input.payment_source)) {
        throw core::AppError::Validation(core::texts::expenses::kUnknownSource);
    }
    auto st = conn.cached("SELECT name, is_active FROM expense_categories WHERE id = ?1");
    st.bind_all(input.category_id);
    if (!st.step()) throw core::AppError::ExpenseCategoryNotFound(input.category_id);
    // Both columns are copied out before the reset, which ends the read of this cached statement.
    // The name travels on for the movement's reason, the audit row and the returned record.
    auto category_name = db::column_text(st, 0);
    const bool active = db::column_int64(st, 1) == 1;
    st.reset();
    if (!active) throw core::AppError::ExpenseCategoryInactive(input.category_id);

    // The clock is read here, after validation, and that one stamp serves the number and all the
    // rows written.
    return create_expense_tx(
        conn,
        NewExpense{input.category_id, std::move(category_name), input.amount_cents,
                   input.payment_source, payee, description, input.receipt_reference, read_clock()},
        user);
}

ExpenseDto cancel_expense(db::Connection& conn, const auth::SessionUser& user,
                          std::int64_t expense_id, std::string_view reason) {
    auth::require_owner(user);
    const std::string trimmed{helpers::trim_white_space(reason)};
    if (trimmed.empty()) throw core::AppError::Validation(core::texts::expenses::kReasonRequired);
    auto expense = find_expense(conn, expense_id);
    if (!expense) throw core::AppError::ExpenseNotFound(expense_id);
    // Catches the usual repeated cancellation early, before a transaction is opened; the condition
    // in cancel_expense_tx's UPDATE covers a change made after this read.
    if (expense->status == kStatusCancelled) {
        throw core::AppError::ExpenseAlreadyCancelled(expense_id);
    }
    const auto timestamp = time_text::now_utc_rfc3339();
    cancel_expense_tx(conn, *expense, user, trimmed, timestamp);
    // The record read earlier is brought up to date by hand instead of being read again, so these
    // four fields must mirror what cancel_expense_tx stored.
    expense->status = std::string(kStatusCancelled);
    expense->cancelled_at = timestamp;
    expense->cancelled_by = user.user_id;
    expense->cancellation_reason = trimmed;
    return *expense;
}

}  // namespace expenses
