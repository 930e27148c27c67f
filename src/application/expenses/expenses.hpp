#pragma once
// Recording an operational expense, paid from the drawer of an open shift, from the safe or by
// bank transfer, and the owner's cancellation, which puts drawer cash back in.
//
// A drawer-paid expense takes its cash out through the drawer's own vocabulary, checked against
// the shift's expected cash inside the same transaction that numbers the expense, so two
// expenses recorded at once can neither share a number nor both spend the same cash.

#include <cstdint>
#include <optional>
#include <string_view>

#include "application/expenses/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace expenses {

// Throws, in the order checked: core::AppError::NegativeAmount (0 or less), Validation (blank
// payee, blank description, unknown payment source), ExpenseCategoryNotFound,
// ExpenseCategoryInactive; for the drawer NoActiveShiftForCheckout, ShiftOwnershipMismatch (a
// cashier on another's shift), InsufficientDrawerCash and the errors of the expected cash;
// Database.
ExpenseDto create_expense(db::Connection& conn, const CreateExpenseDto& input,
                          const auth::SessionUser& user);

// Owner only (core::AppError::AccessDenied); a blank reason is Validation; ExpenseNotFound,
// ExpenseAlreadyCancelled; for a drawer-paid expense NoActiveShiftForCheckout when the owner has
// no shift to put the cash back into; Database.
ExpenseDto cancel_expense(db::Connection& conn, const auth::SessionUser& user,
                          std::int64_t expense_id, std::string_view reason);

}  // namespace expenses
