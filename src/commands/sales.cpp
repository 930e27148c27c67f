/*
 * Connects four sale calls to three services: held orders, checkout and order payments. Arguments
 * are read first, and the returned lambda then works on the connection. The held carts travel as
 * one JSON text that is checked for line quantities before it is kept for saving.
 */
#include "commands/sales.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/checkout/recent_sales.hpp"
#include "application/common/order_payments.hpp"
#include "application/held_orders/held_orders.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::sales {

namespace {

using ::auth::SessionUser;

auto held_orders_save(app::Call& call) {
    auto payload = call.args().required<std::string>("payloadJson", bounds::kFileText);
    // The carts' line quantities keep a sale line's bound, refused at the door as any value.
    call.args().refuse_inside(::held_orders::line_quantity_fault(payload));
    // The payload is moved only now, after the quantity check above has read it; moving it earlier
    // would leave that check an empty or unspecified text.
    return [payload = std::move(payload)](db::Connection& conn, const SessionUser& user) {
        ::held_orders::save_held_orders(conn, payload, user);
    };
}

auto held_orders_load(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::held_orders::load_held_orders(conn, user);
    };
}

// Every role sees the recent orders of all cashiers.
auto list_recent_sales(app::Call& call) {
    // A call without a limit gets 50 orders at most asked for, while a call with 20 passes 20 on.
    const auto limit = call.args().optional<std::uint32_t>("limit", bounds::kCount).value_or(50);
    return [limit](db::Connection& conn) { return ::checkout::list_recent_sales(conn, limit); };
}

auto change_order_payment(app::Call& call) {
    auto request = call.args().required<::helpers::ChangeOrderPaymentDto>("request");
    return [request = std::move(request)](db::Connection& conn, const SessionUser& user) {
        return ::helpers::change_order_payment(conn, request, user);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The recent sales row names no failure function and keeps the default of CommandRow; the other
// three name user_words_failure and share HR_ERROR.
constexpr std::array<app::CommandRow, 4> kRows{{
    {"held_orders_save",
     CallerCheck::body,
     {"HR_ERROR"},
     Runs::blocking,
     handler<&held_orders_save>,
     &app::user_words_failure},
    {"held_orders_load",
     CallerCheck::body,
     {"HR_ERROR"},
     Runs::blocking,
     handler<&held_orders_load>,
     &app::user_words_failure},
    {"list_recent_sales",
     CallerCheck::handler,
     {"SALES_HISTORY_ERROR"},
     Runs::blocking,
     handler<&list_recent_sales>},
    {"change_order_payment",
     CallerCheck::body,
     {"HR_ERROR"},
     Runs::blocking,
     handler<&change_order_payment>,
     &app::user_words_failure},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::sales
