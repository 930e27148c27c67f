#include "commands/sales.hpp"

#include <array>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/held_orders/held_orders.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::sales {

namespace {

using ::auth::SessionUser;

auto held_orders_save(app::Call& call) {
    auto payload = call.args().required<std::string>("payloadJson");
    return [payload = std::move(payload)](db::Connection& conn, const SessionUser& user) {
        ::held_orders::save_held_orders(conn, payload, user);
    };
}

auto held_orders_load(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::held_orders::load_held_orders(conn, user);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

constexpr std::array<app::CommandRow, 2> kRows{{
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
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::sales
