#pragma once
// Steps the expense services share: the caller checks, the input words a user sees, and the
// audit row.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "application/expenses/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
class Statement;
}  // namespace db

namespace expenses::detail {

// The row of `audit_logs` for an expense or a category, entity id as decimal text.
void insert_audit(db::Connection& conn, const auth::SessionUser& user, std::string_view action,
                  std::string_view entity, std::int64_t entity_id,
                  const nlohmann::ordered_json& details, std::string_view timestamp);

// The columns of an ExpenseDto in field order, from the expense joined to its category and to
// its cashier; the caller appends its WHERE clause.
inline constexpr std::string_view kExpenseSelect =
    "SELECT e.id, e.expense_number, e.category_id, c.name, e.amount_cents, e.payment_source, "
    "e.shift_id, e.cashier_id, u.full_name, e.authorized_by, e.payee, e.description, "
    "e.receipt_reference, e.status, e.cancelled_at, e.cancelled_by, e.cancellation_reason, "
    "e.created_at FROM operational_expenses e "
    "JOIN expense_categories c ON c.id = e.category_id JOIN users u ON u.id = e.cashier_id ";

ExpenseDto expense_from_row(const db::Statement& st);

}  // namespace expenses::detail
