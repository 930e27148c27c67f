#pragma once
// Expense categories: the owner adds them; everyone signed in lists them for the expense form.
// Nothing renames, deactivates or deletes a category once it exists.

#include <cstdint>
#include <string_view>
#include <vector>

#include "application/expenses/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace expenses {

// Owner only (core::AppError::AccessDenied); a blank name is core::AppError::Validation; a name
// already stored (ASCII letters compared without case) is DuplicateExpenseCategory; Database.
ExpenseCategoryDto create_category(db::Connection& conn, const auth::SessionUser& user,
                                   const CreateExpenseCategoryDto& input);

// The new category's id; inserts it and its audit row in one transaction.
std::int64_t create_category_tx(db::Connection& conn, std::string_view name,
                                std::string_view name_normalized, std::string_view timestamp,
                                const auth::SessionUser& user);

// By id; only the active ones when asked. Throws core::AppError::Database.
std::vector<ExpenseCategoryDto> list_categories(db::Connection& conn, bool active_only);

}  // namespace expenses
