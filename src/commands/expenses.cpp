/*
 * Declares the expense commands as a table and supplies the function behind each row. Each of
 * these functions works in two steps: it reads its argument from the call, then returns a callable
 * that does the database work on the connection it is given. An argument that cannot be read
 * therefore stops the command before that callable exists. The callables that take a SessionUser
 * belong to the rows marked CallerCheck::body; those of the CallerCheck::handler rows take the
 * connection alone.
 */
#include "commands/expenses.hpp"

#include <array>
#include <utility>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/expenses/categories.hpp"
#include "application/expenses/expenses.hpp"
#include "application/expenses/listing.hpp"
#include "application/expenses/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::expenses {

namespace {

using ::auth::SessionUser;

auto create_expense_category(app::Call& call) {
    auto input = call.args().required<::expenses::CreateExpenseCategoryDto>("input");
    // The closure owns the input by move and keeps no reference to `call`, so it does not depend
    // on the call's lifetime.
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::expenses::create_category(conn, user, input);
    };
}

auto list_expense_categories(app::Call& call) {
    // Leaving out `activeOnly` counts as false.
    const auto active_only = call.args().optional<bool>("activeOnly").value_or(false);
    return [active_only](db::Connection& conn) {
        return ::expenses::list_categories(conn, active_only);
    };
}

auto create_operational_expense(app::Call& call) {
    auto input = call.args().required<::expenses::CreateExpenseDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        // Must stay ahead of create_expense, so that a refused user has recorded nothing. No
        // result is looked at here, so a refusal can only leave by exception.
        permissions::require_screen(user, "EXPENSES");
        return ::expenses::create_expense(conn, input, user);
    };
}

auto cancel_operational_expense(app::Call& call) {
    auto input = call.args().required<::expenses::CancelExpenseDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        // The user goes along with the id and the reason because the row leaves the caller check
        // to the body.
        return ::expenses::cancel_expense(conn, user, input.expense_id, input.reason);
    };
}

auto list_operational_expenses(app::Call& call) {
    auto filter = call.args().required<::expenses::ExpenseFilterDto>("filter");
    return [filter = std::move(filter)](db::Connection& conn) {
        return ::expenses::list_expenses(conn, filter);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The count is part of the type: a sixth row does not compile until the 5 is raised. A code given
// in a row is what the caller sees on failure, so changing one changes the command's contract.
constexpr std::array<app::CommandRow, 5> kRows{{
    app::role_at_least(auth::Role::Owner, {"create_expense_category",
                                           CallerCheck::body,
                                           {"CREATE_EXPENSE_CATEGORY_ERROR"},
                                           Runs::blocking,
                                           handler<&create_expense_category>}),
    {"list_expense_categories",
     CallerCheck::handler,
     {"LIST_EXPENSE_CATEGORIES_ERROR"},
     Runs::blocking,
     handler<&list_expense_categories>},
    // The screen is checked in the body, under the lock that the recording holds.
    app::screen_needed("EXPENSES", {"create_operational_expense",
                                    CallerCheck::body,
                                    {"CREATE_EXPENSE_ERROR", "AUTH_FORBIDDEN"},
                                    Runs::blocking,
                                    handler<&create_operational_expense>}),
    app::role_at_least(auth::Role::Owner, {"cancel_operational_expense",
                                           CallerCheck::body,
                                           {"CANCEL_EXPENSE_ERROR"},
                                           Runs::blocking,
                                           handler<&cancel_operational_expense>}),
    {"list_operational_expenses",
     CallerCheck::handler,
     {"LIST_EXPENSES_ERROR"},
     Runs::blocking,
     handler<&list_operational_expenses>,
     &app::service_failure,
     {"EXPENSES"}},
}};

}  // namespace

// The span points into a constant of static storage, so it stays valid for as long as the process
// runs.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::expenses
