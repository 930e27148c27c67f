/*
 * Joins the features' rows into one vector, in the order the features are listed. Each feature
 * hands over a span, which only views its rows, and the rows are copied into a vector the caller
 * owns. Nothing is compared on the way: a name listed by two features comes out twice, and an
 * empty span adds nothing.
 */
#include "commands/framework/command_table.hpp"

#include <initializer_list>
#include <span>

#include "commands/auth.hpp"
#include "commands/auth_admin.hpp"
#include "commands/backup.hpp"
#include "commands/catalog.hpp"
#include "commands/checkout.hpp"
#include "commands/customers.hpp"
#include "commands/displays.hpp"
#include "commands/expenses.hpp"
#include "commands/hr.hpp"
#include "commands/inventory.hpp"
#include "commands/online.hpp"
#include "commands/orders.hpp"
#include "commands/printing.hpp"
#include "commands/promotions.hpp"
#include "commands/purchasing.hpp"
#include "commands/recipes.hpp"
#include "commands/reports.hpp"
#include "commands/returns.hpp"
#include "commands/sales.hpp"
#include "commands/shift_report.hpp"
#include "commands/shifts.hpp"
#include "commands/store.hpp"
#include "commands/system.hpp"
#include "commands/users.hpp"

namespace app {

std::vector<CommandRow> command_table() {
    // One feature per line, so that adding one touches one line.
    // clang-format off
    const std::initializer_list<std::span<const CommandRow>> features{
        commands::auth::rows(),
        commands::auth_admin::rows(),
        commands::backup::rows(),
        commands::catalog::rows(),
        commands::checkout::rows(),
        commands::customers::rows(),
        commands::displays::rows(),
        commands::expenses::rows(),
        commands::hr::rows(),
        commands::inventory::rows(),
        commands::online::rows(),
        commands::orders::rows(),
        commands::printing::rows(),
        commands::promotions::rows(),
        commands::purchasing::rows(),
        commands::recipes::rows(),
        commands::reports::rows(),
        commands::returns::rows(),
        commands::sales::rows(),
        commands::shifts::rows(),
        commands::shift_report::rows(),
        commands::store::rows(),
        commands::system::rows(),
        commands::users::rows(),
    };
    // clang-format on
    std::vector<CommandRow> table;
    // Appending at the end keeps each feature's rows together and in their own order: spans of 2
    // and 3 rows fill indexes 0 to 1 and 2 to 4. A copied row still holds string views, so the
    // characters behind its name and codes must outlive the table.
    for (const auto& rows : features) table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

}  // namespace app
