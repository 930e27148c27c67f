#include "application/expenses/listing.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "application/expenses/detail.hpp"
#include "core/time_read.hpp"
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

namespace {

// A bound read as the staff records read their times (a leap second as the second before it,
// which SQLite's date functions refuse) and handed on as UTC; any other text as it came.
std::string bound_text(const std::string& bound) {
    const auto at = time_text::parse_rfc3339(bound);
    return at ? time_text::utc_rfc3339(*at) : bound;
}

// The values of the filter's present fields, each at its own number.
void bind_present(db::Statement& st, const ExpenseFilterDto& filter) {
    if (filter.category_id) st.bind(1, *filter.category_id);
    if (filter.payment_source) st.bind(2, *filter.payment_source);
    if (filter.shift_id) st.bind(3, *filter.shift_id);
    if (filter.status) st.bind(4, *filter.status);
    if (filter.from_date) st.bind(5, bound_text(*filter.from_date));
    if (filter.to_date) st.bind(6, bound_text(*filter.to_date));
}

}  // namespace

std::vector<ExpenseDto> list_expenses(db::Connection& conn, const ExpenseFilterDto& filter) {
    // Only the conditions of present fields, each value at its own fixed number, so that the
    // indexes on the date and the shift serve them (an "?n IS NULL OR" condition hides its
    // column from every index). The times are stored in two forms; both begin with the UTC
    // date, which narrows the rows by index before julianday() compares the instants.
    std::string sql = std::string(detail::kExpenseSelect) + "WHERE 1 = 1";
    if (filter.category_id) sql += " AND e.category_id = ?1";
    if (filter.payment_source) sql += " AND e.payment_source = ?2";
    if (filter.shift_id) sql += " AND e.shift_id = ?3";
    if (filter.status) sql += " AND e.status = ?4";
    if (filter.from_date) {
        sql += " AND e.created_at >= date(?5) AND julianday(e.created_at) >= julianday(?5)";
    }
    if (filter.to_date) {
        sql +=
            " AND e.created_at < date(?6, '+1 day') AND julianday(e.created_at) <= "
            "julianday(?6)";
    }
    // The answer's size first, counted over the same conditions (by index where the dates
    // narrow them): its rows then go into one block instead of one that grows and moves every
    // row it holds as they come.
    auto count = conn.cached("SELECT COUNT(*) FROM operational_expenses e " +
                             sql.substr(detail::kExpenseSelect.size()));
    bind_present(count, filter);
    const std::int64_t rows = count.step() ? count.get_int(0) : 0;
    count.reset();
    sql += " ORDER BY e.id DESC";
    auto st = conn.cached(sql);
    bind_present(st, filter);
    std::vector<ExpenseDto> out;
    out.reserve(static_cast<std::size_t>(rows));
    while (st.step()) out.push_back(detail::expense_from_row(st));
    return out;
}

}  // namespace expenses
