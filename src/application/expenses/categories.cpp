/*
 * Creates and lists expense categories and writes the audit rows for the expense services.
 * Creation checks the caller, the name and duplicates first, then hands the finished values to
 * create_category_tx, which inserts the category and its audit row together. One timestamp, taken
 * before the transaction, serves the row, the audit entry and the returned record.
 */
#include "application/expenses/categories.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/helpers.hpp"
#include "application/expenses/detail.hpp"
#include "application/expenses/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace expenses {

namespace detail {

// Opens no transaction of its own. Call it before the commit of the change it describes, as
// create_category_tx does, so that the two are stored together.
void insert_audit(db::Connection& conn, const auth::SessionUser& user, std::string_view action,
                  std::string_view entity, std::int64_t entity_id,
                  const nlohmann::ordered_json& details, std::string_view timestamp) {
    const auto text = helpers::compact_json(details);
    const auto id = std::to_string(entity_id);
    helpers::insert_audit(conn,
                          helpers::AuditEntry{user.user_id, action, entity, id, text, timestamp});
}

}  // namespace detail

ExpenseCategoryDto create_category(db::Connection& conn, const auth::SessionUser& user,
                                   const CreateExpenseCategoryDto& input) {
    auth::require_owner(user);
    const std::string name{helpers::trim_white_space(input.name)};
    if (name.empty())
        throw core::AppError::Validation(core::texts::expenses::kCategoryNameRequired);
    // NOCASE folds ASCII letters only: "Rent" clashes with a stored "rent", while names in other
    // scripts must match exactly. Inactive categories count too, so their names stay taken.
    const auto exists = db::query_value<std::int64_t>(
        conn, "SELECT EXISTS(SELECT 1 FROM expense_categories WHERE name = ?1 COLLATE NOCASE)",
        name);
    if (exists.value_or(0) != 0) throw core::AppError::DuplicateExpenseCategory(name);

    const auto normalized = helpers::search_token(name);
    const auto timestamp = time_text::now_utc_rfc3339();
    const auto id = create_category_tx(conn, name, normalized, timestamp, user);
    // Built from the values just written instead of a second read, so it must stay in step with
    // the INSERT: active, and both times equal.
    return ExpenseCategoryDto{id, name, normalized, true, timestamp, timestamp};
}

// Does not repeat create_category's checks, so the name must already be trimmed, non-empty and
// unused, and the caller checked.
std::int64_t create_category_tx(db::Connection& conn, std::string_view name,
                                std::string_view name_normalized, std::string_view timestamp,
                                const auth::SessionUser& user) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO expense_categories (name, name_normalized, is_active, created_at, "
            "updated_at) VALUES (?1, ?2, 1, ?3, ?3)",
            name, name_normalized, timestamp);
    const auto id = conn.last_insert_rowid();
    detail::insert_audit(conn, user, "EXPENSE_CATEGORY_CREATED", "expense_category", id,
                         {{"categoryId", id}, {"name", name}}, timestamp);
    tx.commit();
    return id;
}

std::vector<ExpenseCategoryDto> list_categories(db::Connection& conn, bool active_only) {
    // With ?1 bound to 0 the first condition holds for every row and inactive categories are
    // listed as well; with 1 the is_active test decides.
    auto st = conn.cached(
        "SELECT id, name, name_normalized, is_active, created_at, updated_at "
        "FROM expense_categories WHERE ?1 = 0 OR is_active = 1 ORDER BY id ASC");
    st.bind_all(active_only);
    std::vector<ExpenseCategoryDto> out;
    while (st.step()) {
        // Columns are read by position, so the order of the SELECT list and of these fields must
        // change together.
        out.push_back(ExpenseCategoryDto{db::column_int64(st, 0), db::column_text(st, 1),
                                         db::column_text(st, 2), db::column_int64(st, 3) == 1,
                                         db::column_text(st, 4), db::column_text(st, 5)});
    }
    return out;
}

}  // namespace expenses
