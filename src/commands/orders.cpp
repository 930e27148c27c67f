/*
 * Turns order and dining-table calls into calls on the orders and tables services. Each command
 * function works in two stages: it reads whatever arguments it has from the call, then returns a
 * lambda that does the database work with what it captured. The lambda's parameters say what it
 * needs: a connection alone, a connection with the signed-in user, or, for creating an order, a
 * user who may be absent. kRows joins each function to its name, caller check and error code, and
 * rows() hands that table out.
 */
#include "commands/orders.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/orders/create.hpp"
#include "application/orders/details.hpp"
#include "application/orders/inbox.hpp"
#include "application/orders/status.hpp"
#include "application/orders/table_menu.hpp"
#include "application/orders/tables.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::orders {

namespace {

namespace svc = ::orders;

// The id is copied into the lambda because the lambda runs after this function has returned; a
// reference capture would dangle. The svc:: matters too: it keeps the service apart from this
// function, which bears the same name.
auto get_order_details(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("orderId", bounds::kLookedUpId);
    return [id](db::Connection& conn) { return svc::get_order_details(conn, id); };
}

auto get_order_inbox(app::Call&) {
    return [](db::Connection& conn) { return svc::get_order_inbox(conn); };
}

auto get_inbox_counters(app::Call&) {
    return [](db::Connection& conn) { return svc::get_inbox_counters(conn); };
}

// Staff send their session; a customer's own order comes without one.
auto create_unified_order(app::Call& call) {
    auto input = call.args().required<svc::CreateUnifiedOrderDto>("input");
    // An empty caller means an order without a session. It is passed on as it is, so the service
    // decides what such an order may do.
    return [input = std::move(input)](db::Connection& conn,
                                      const std::optional<auth::SessionUser>& caller) {
        return svc::create_unified_order(conn, input, caller);
    };
}

// A customer's order that only staff may place answers as a missing session does.
envelope::CommandError create_order_failure(const app::CommandRow& row,
                                            const core::AppError& error) {
    // Tested before the general mapping, which would otherwise choose the code. An expired session
    // answers AUTH_ERROR, written here directly; any other error goes on to service_failure with
    // the row.
    if (error.is(core::AppError::Kind::SessionExpired)) return {"AUTH_ERROR", error};
    return app::service_failure(row, error);
}

auto update_order_status(app::Call& call) {
    auto input = call.args().required<svc::UpdateOrderStatusDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return svc::update_order_status(conn, input, user);
    };
}

// Separate from the order's own status: each of the two moves has its own DTO, service call and
// error code, and their rows share the INBOX screen.
auto update_payment_status(app::Call& call) {
    auto input = call.args().required<svc::UpdatePaymentStatusDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return svc::update_payment_status(conn, input, user);
    };
}

auto list_tables(app::Call&) {
    return [](db::Connection& conn) { return tables::list_tables(conn); };
}

auto get_table_by_id(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("tableId", bounds::kLookedUpId);
    return [id](db::Connection& conn) { return tables::get_table(conn, id); };
}

// The table is found by its token here, not by its id. table_menu takes the same argument under
// the same bound and shares the QR_RESOLVE_ERROR code, but its row asks for no session.
auto resolve_table_qr(app::Call& call) {
    auto token = call.args().required<std::string>("qrToken", bounds::kWholeToken);
    return [token = std::move(token)](db::Connection& conn) {
        return tables::resolve_table_qr(conn, token);
    };
}

// A guest's phone holds no session: the table's token is what lets it read the menu.
auto table_menu(app::Call& call) {
    auto token = call.args().required<std::string>("qrToken", bounds::kWholeToken);
    return [token = std::move(token)](db::Connection& conn) {
        return tables::table_menu(conn, token);
    };
}

auto create_table(app::Call& call) {
    auto input = call.args().required<tables::CreateTableDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return tables::create_table(conn, input, user);
    };
}

auto update_table(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("tableId", bounds::kLookedUpId);
    auto input = call.args().required<tables::UpdateTableDto>("input");
    return [id, input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return tables::update_table(conn, id, input, user);
    };
}

// Keep id before active in the service call: an integer and a bool can convert into each other
// silently. Table 7 with isActive false, passed the wrong way round, would arrive as id 0 and
// active true.
auto set_table_active(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("tableId", bounds::kLookedUpId);
    const auto active = call.args().required<bool>("isActive");
    return [id, active](db::Connection& conn, const auth::SessionUser& user) {
        return tables::set_table_active(conn, id, active, user);
    };
}

// The service is given the status taken out of the DTO and no user, so the user parameter stays
// unnamed; it keeps the signed-in form of the other table writes, whose rows also use
// CallerCheck::body.
auto update_table_status(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("tableId", bounds::kLookedUpId);
    auto input = call.args().required<tables::TableStatusUpdateDto>("input");
    return [id, input = std::move(input)](db::Connection& conn, const auth::SessionUser&) {
        return tables::update_table_status(conn, id, input.status);
    };
}

using app::CallerCheck;
using app::Runs;

// The rows stand below the functions because those have deduced return types and cannot be used
// before their definitions. The count moves with the list: a fifteenth row under a count of 14
// fails to compile, while a missing row is not reported as a wrong count, since the language
// initialises it from an empty list.
constexpr std::array<app::CommandRow, 14> kRows{{
    {"get_order_details",
     CallerCheck::handler,
     {"ORDER_DETAILS_ERROR"},
     Runs::blocking,
     app::handler<&get_order_details>},
    {"get_order_inbox",
     CallerCheck::handler,
     {"ORDER_INBOX_ERROR"},
     Runs::blocking,
     app::handler<&get_order_inbox>},
    {"get_inbox_counters",
     CallerCheck::handler,
     {"INBOX_COUNTERS_ERROR"},
     Runs::blocking,
     app::handler<&get_inbox_counters>},
    {"create_unified_order",
     CallerCheck::body,
     {"CREATE_ORDER_ERROR"},
     Runs::blocking,
     app::handler<&create_unified_order>,
     &create_order_failure},
    app::screen_needed("INBOX", {"update_order_status",
                                 CallerCheck::body,
                                 {"UPDATE_ORDER_STATUS_ERROR"},
                                 Runs::blocking,
                                 app::handler<&update_order_status>}),
    app::screen_needed("INBOX", {"update_payment_status",
                                 CallerCheck::body,
                                 {"UPDATE_PAYMENT_STATUS_ERROR"},
                                 Runs::blocking,
                                 app::handler<&update_payment_status>}),
    {"list_tables",
     CallerCheck::handler,
     {"TABLE_LIST_ERROR"},
     Runs::blocking,
     app::handler<&list_tables>},
    {"get_table_by_id",
     CallerCheck::handler,
     {"TABLE_GET_ERROR"},
     Runs::blocking,
     app::handler<&get_table_by_id>},
    {"resolve_table_qr",
     CallerCheck::handler,
     {"QR_RESOLVE_ERROR"},
     Runs::blocking,
     app::handler<&resolve_table_qr>},
    {"table_menu",
     CallerCheck::none,
     {"QR_RESOLVE_ERROR"},
     Runs::blocking,
     app::handler<&table_menu>},
    {"create_table",
     CallerCheck::body,
     {"CREATE_TABLE_ERROR"},
     Runs::blocking,
     app::handler<&create_table>},
    {"update_table",
     CallerCheck::body,
     {"UPDATE_TABLE_ERROR"},
     Runs::blocking,
     app::handler<&update_table>},
    {"set_table_active",
     CallerCheck::body,
     {"SET_TABLE_ACTIVE_ERROR"},
     Runs::blocking,
     app::handler<&set_table_active>},
    {"update_table_status",
     CallerCheck::body,
     {"UPDATE_TABLE_STATUS_ERROR"},
     Runs::blocking,
     app::handler<&update_table_status>},
}};

}  // namespace

// The span points into kRows, which has static storage, so it stays valid for the whole run and
// nobody has to free it.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::orders
