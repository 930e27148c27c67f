#include "application/expenses/listing.hpp"

#include <string>

#include "application/expenses/detail.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace expenses {

namespace detail {

ExpenseDto expense_from_row(const db::Statement& st) {
    ExpenseDto e;
    e.id = db::column_int64(st, 0);
    e.expense_number = db::column_text(st, 1);
    e.category_id = db::column_int64(st, 2);
    e.category_name = db::column_text(st, 3);
    e.amount_cents = db::column_int64(st, 4);
    e.payment_source = db::column_text(st, 5);
    if (!st.is_null(6)) e.shift_id = db::column_int64(st, 6);
    e.cashier_id = db::column_int64(st, 7);
    e.cashier_name = db::column_text(st, 8);
    e.authorized_by = db::column_int64(st, 9);
    e.payee = db::column_text(st, 10);
    e.description = db::column_text(st, 11);
    e.receipt_reference = db::column_opt_text(st, 12);
    e.status = db::column_text(st, 13);
    e.cancelled_at = db::column_opt_text(st, 14);
    if (!st.is_null(15)) e.cancelled_by = db::column_int64(st, 15);
    e.cancellation_reason = db::column_opt_text(st, 16);
    e.created_at = db::column_text(st, 17);
    return e;
}

}  // namespace detail

std::vector<ExpenseDto> list_expenses(db::Connection& conn, const ExpenseFilterDto& filter) {
    // One text for every filter: an absent field's parameter is NULL and turns its condition
    // off, so the statement is prepared once and every value is bound.
    auto st = conn.cached(
        std::string(detail::kExpenseSelect) +
        "WHERE (?1 IS NULL OR e.category_id = ?1) AND (?2 IS NULL OR e.payment_source = ?2) "
        "AND (?3 IS NULL OR e.shift_id = ?3) AND (?4 IS NULL OR e.status = ?4) "
        "AND (?5 IS NULL OR julianday(e.created_at) >= julianday(?5)) "
        "AND (?6 IS NULL OR julianday(e.created_at) <= julianday(?6)) ORDER BY e.id DESC");
    st.bind_all(filter.category_id, filter.payment_source, filter.shift_id, filter.status,
                filter.from_date, filter.to_date);
    std::vector<ExpenseDto> out;
    while (st.step()) out.push_back(detail::expense_from_row(st));
    return out;
}

}  // namespace expenses
