#include "commands/inventory.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/inventory/adjustments.hpp"
#include "application/inventory/records.hpp"
#include "application/inventory/stock_reads.hpp"
#include "application/inventory/stocktakes.hpp"
#include "application/stock_corrections/losses.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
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
constexpr Screens kStocktakeScreens{"STOCKTAKE"};

auto get_inventory_status(Call& call) {
    const auto category_id = call.args().optional<std::int64_t>("categoryId", bounds::kLookedUpId);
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

// ---- stocktakes ----

auto create_stocktake_session(Call& call) {
    auto input = call.args().required<svc::CreateStocktakingSessionDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_stocktake_session(c, input, u);
    };
}

auto record_stocktake_count(Call& call) {
    const auto input = call.args().required<svc::RecordStocktakeCountDto>("input");
    return
        [input](Connection& c, const User& u) { return svc::record_stocktake_count(c, input, u); };
}

auto get_stocktake_session(Call& call) {
    const auto id = call.args().required<std::int64_t>("sessionId", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_stocktake_session(c, id); };
}

auto list_stocktake_sessions(Call& call) {
    const std::uint32_t limit =
        call.args().optional<std::uint32_t>("limit", bounds::kCount).value_or(20);
    return [limit](Connection& c) { return svc::list_stocktake_sessions(c, limit); };
}

auto finalize_stocktake(Call& call) {
    const auto input = call.args().required<svc::FinalizeStocktakeDto>("input");
    return [input](Connection& c, const User& u) {
        return svc::finalize_stocktake(c, input.session_id, u);
    };
}

// ---- stock losses (the owner's) ----

// The owner test's refusal is told in the page's own words; everything else keeps its text.
envelope::CommandError correction_failure(const app::CommandRow& row, const core::AppError& e) {
    if (e.kind() == core::AppError::Kind::AccessDenied) {
        return {"AUTH_FORBIDDEN",
                core::AppError::Validation(core::texts::commands::kCorrectionOwnerOnly)};
    }
    return {std::string(row.code()), e};
}

// Local days are the machine's, at the offset of the moment of the call.
auto stock_losses_recent(Call& call) {
    const auto days = call.args().required<std::int64_t>("days", bounds::kCount);
    return [days](Connection& c, const User& u) {
        return stock_corrections::recent_stock_losses(c, days,
                                                      time_text::local_utc_offset_seconds(), u);
    };
}

auto stock_losses_mark_correction(Call& call) {
    auto ids = call.args().required<std::vector<std::int64_t>>("ids", bounds::kLookedUpId);
    auto reason = call.args().optional<std::string>("reason", bounds::kNote);
    return [ids = std::move(ids), reason = std::move(reason)](Connection& c, const User& u) {
        return stock_corrections::mark_entry_correction(c, ids, reason,
                                                        time_text::local_utc_offset_seconds(), u);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The reads check the session and their screen in the task; the writes check the session in
// their body and their screen (or the owner) in the service.
constexpr std::array<app::CommandRow, 10> kRows{{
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
    app::screen_needed("INVENTORY", {"adjust_stock",
                                     CallerCheck::body,
                                     {"STOCK_ADJUST_ERROR"},
                                     Runs::blocking,
                                     handler<&adjust_stock>}),
    app::screen_needed("STOCKTAKE", {"create_stocktake_session",
                                     CallerCheck::body,
                                     {"STOCKTAKE_CREATE_ERROR"},
                                     Runs::blocking,
                                     handler<&create_stocktake_session>}),
    app::screen_needed("STOCKTAKE", {"record_stocktake_count",
                                     CallerCheck::body,
                                     {"STOCKTAKE_COUNT_ERROR"},
                                     Runs::blocking,
                                     handler<&record_stocktake_count>}),
    {"get_stocktake_session",
     CallerCheck::handler,
     {"STOCKTAKE_GET_ERROR"},
     Runs::blocking,
     handler<&get_stocktake_session>,
     &app::service_failure,
     kStocktakeScreens},
    {"list_stocktake_sessions",
     CallerCheck::handler,
     {"STOCKTAKE_LIST_ERROR"},
     Runs::blocking,
     handler<&list_stocktake_sessions>,
     &app::service_failure,
     kStocktakeScreens},
    {"finalize_stocktake",
     CallerCheck::body,
     {"STOCKTAKE_FINALIZE_ERROR"},
     Runs::blocking,
     handler<&finalize_stocktake>},
    app::role_at_least(auth::Role::Owner, {"stock_losses_recent",
                                           CallerCheck::body,
                                           {"STOCK_CORRECTION_ERROR", "AUTH_FORBIDDEN"},
                                           Runs::blocking,
                                           handler<&stock_losses_recent>,
                                           &correction_failure}),
    app::role_at_least(auth::Role::Owner, {"stock_losses_mark_correction",
                                           CallerCheck::body,
                                           {"STOCK_CORRECTION_ERROR", "AUTH_FORBIDDEN"},
                                           Runs::blocking,
                                           handler<&stock_losses_mark_correction>,
                                           &correction_failure}),
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::inventory
