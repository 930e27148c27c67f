#pragma once
// The expenses screen's list: committed and cancelled expenses, newest first, narrowed by the
// filter's fields.

#include <vector>

#include "application/expenses/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace expenses {

// Every present field narrows the list, an empty text included. The date bounds compare
// instants, so RFC 3339 rows and rows in the "%Y-%m-%d %H:%M:%S" form filter alike, and a bound
// that is no time matches nothing. Throws core::AppError::Database.
std::vector<ExpenseDto> list_expenses(db::Connection& conn, const ExpenseFilterDto& filter);

}  // namespace expenses
