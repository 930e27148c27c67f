/*
 * Offers the promotions service as commands for listing, saving and deleting promotions and for
 * finding those valid at this moment. Arguments are read from the call first; the returned lambda
 * then runs with a connection and the signed-in user, as each of the four rows uses
 * CallerCheck::body. Saving alone also names a screen in its row.
 */
#include "commands/promotions.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/promotions/promotions.hpp"
#include "application/promotions/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::promotions {

namespace {

namespace svc = ::promotions;
using app::Call;
using db::Connection;
using User = auth::SessionUser;

auto promotions_list(Call&) {
    return [](Connection& c, const User& u) { return svc::list_promotions(c, u); };
}

auto promotions_active_now(Call&) {
    // One local reading per call, taken after the session check.
    return [](Connection& c, const User&) {
        // The clock is read when the lambda runs, not when the call's arguments are read, so a
        // call that had to wait is judged by the moment it is served.
        return svc::list_active_now(c, time_text::now_local_date_time());
    };
}

auto promotion_save(Call& call) {
    auto input = call.args().required<svc::SavePromotionDto>("promotion");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::save_promotion(c, input, u);
    };
}

// Nothing is returned, so a deletion that fails has to show itself by an exception.
auto promotion_delete(Call& call) {
    const auto id = call.args().required<std::int64_t>("promotionId", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) { svc::delete_promotion(c, id, u); };
}

// A new command needs its row here and a higher count in the type.
constexpr std::array<app::CommandRow, 4> kRows{{
    {"promotions_list",
     app::CallerCheck::body,
     {"PROMOTIONS_LIST_ERROR"},
     app::Runs::blocking,
     app::handler<&promotions_list>},
    {"promotions_active_now",
     app::CallerCheck::body,
     {"PROMOTIONS_ACTIVE_NOW_ERROR"},
     app::Runs::blocking,
     app::handler<&promotions_active_now>},
    app::screen_needed("PROMOTIONS", {"promotion_save",
                                      app::CallerCheck::body,
                                      {"PROMOTION_SAVE_ERROR"},
                                      app::Runs::blocking,
                                      app::handler<&promotion_save>}),
    {"promotion_delete",
     app::CallerCheck::body,
     {"PROMOTION_DELETE_ERROR"},
     app::Runs::blocking,
     app::handler<&promotion_delete>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::promotions
