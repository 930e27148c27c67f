#include "commands/inventory.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/inventory/adjustments.hpp"
#include "application/inventory/records.hpp"
#include "application/inventory/stock_reads.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::inventory {

namespace {

namespace svc = ::inventory;
using app::Call;
using db::Connection;
using User = auth::SessionUser;
using Screens = std::array<std::string_view, 4>;

// The stock list carries cost prices: only the page that shows it may read it.
constexpr Screens kStockScreens{"INVENTORY"};
constexpr Screens kMovementScreens{"MOVEMENTS"};

auto get_inventory_status(Call& call) {
    const auto category_id = call.args().optional<std::int64_t>("categoryId");
    const bool only_low_stock = call.args().optional<bool>("onlyLowStock").value_or(false);
    return [category_id, only_low_stock](Connection& c) {
        return svc::get_inventory_status(c, category_id, only_low_stock);
    };
}

auto get_movement_history(Call& call) {
    auto filter = call.args().required<svc::InventoryMovementFilterDto>("filter");
    return [filter = std::move(filter)](Connection& c) {
        return svc::get_movement_history(c, filter);
    };
}

auto adjust_stock(Call& call) {
    auto input = call.args().required<svc::StockAdjustmentDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::adjust_stock(c, input, u);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The reads check the session and their screen in the task; the adjustment checks the session
// in its body and its screen in the service.
constexpr std::array<app::CommandRow, 3> kRows{{
    {"get_inventory_status",
     CallerCheck::handler,
     {"INVENTORY_STATUS_ERROR"},
     Runs::blocking,
     handler<&get_inventory_status>,
     &app::service_failure,
     kStockScreens},
    {"get_movement_history",
     CallerCheck::handler,
     {"MOVEMENT_HISTORY_ERROR"},
     Runs::blocking,
     handler<&get_movement_history>,
     &app::service_failure,
     kMovementScreens},
    {"adjust_stock",
     CallerCheck::body,
     {"STOCK_ADJUST_ERROR"},
     Runs::blocking,
     handler<&adjust_stock>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::inventory
