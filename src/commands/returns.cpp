/*
 * Looks up what can be returned from an order, by id or by order number, and processes the return.
 * The function reads its arguments first and returns a lambda for the database work. The two
 * lookups take no user and leave the screen check to their rows, while process_return checks the
 * screen itself before it calls the service.
 */
#include "commands/returns.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/returns/details.hpp"
#include "application/returns/process.hpp"
#include "application/returns/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::returns {

namespace {

namespace svc = ::returns;
using app::Call;
using db::Connection;

// Returns pay money out: both commands need the returns screen (the owner always has it).
constexpr std::string_view kScreen = "RETURNS";

auto get_order_return_details(Call& call) {
    const auto order_id = call.args().required<std::int64_t>("orderId", bounds::kLookedUpId);
    return [order_id](Connection& c) { return svc::get_order_return_details(c, order_id); };
}

// The cashier holds the receipt, which prints the order number, never the order's id.
auto get_order_return_details_by_number(Call& call) {
    auto number = call.args().required<std::string>("orderNumber", bounds::kOrderNumber);
    return [number = std::move(number)](Connection& c) {
        return svc::get_order_return_details_by_number(c, number);
    };
}

auto process_return(Call& call) {
    auto input = call.args().required<svc::ProcessReturnDto>("input");
    return [input = std::move(input)](Connection& c, const ::auth::SessionUser& user) {
        // This runs before the service, so a user without the screen is refused before any return
        // work starts. The row names the same screen, and the shared kScreen keeps the two from
        // drifting apart.
        permissions::require_screen(user, kScreen);
        return svc::process_return(c, user, input);
    };
}

// The second row's name lacks the "order" of its function's name, so a search for one does not
// find the other.
constexpr std::array<app::CommandRow, 3> kRows{{
    {"get_order_return_details",
     app::CallerCheck::handler,
     {"RETURN_DETAILS_ERROR"},
     app::Runs::blocking,
     app::handler<&get_order_return_details>,
     &app::service_failure,
     {kScreen}},
    {"get_return_details_by_number",
     app::CallerCheck::handler,
     {"RETURN_DETAILS_ERROR"},
     app::Runs::blocking,
     app::handler<&get_order_return_details_by_number>,
     &app::service_failure,
     {kScreen}},
    app::screen_needed(kScreen, {"process_return",
                                 app::CallerCheck::body,
                                 {"PROCESS_RETURN_ERROR", "AUTH_FORBIDDEN"},
                                 app::Runs::blocking,
                                 app::handler<&process_return>}),
}};

}  // namespace

// The span views a static array and stays valid after the call.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::returns
