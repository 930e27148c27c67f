#include "commands/store.hpp"

#include <array>
#include <string>

#include "application/store_settings/settings.hpp"
#include "commands/framework/frame.hpp"
#include "commands/framework/guards.hpp"
#include "application/store_settings/window_title.hpp"

namespace commands::store {

namespace {

using Settings = envelope::CommandResponse<store_settings::StoreSettingsDto>;

void get_store_settings(app::Call& call) {
    const auto token = call.args().required<std::string>("sessionToken");
    if (auto user = commands::require_session(call.state(), token); !user) {
        call.answer(Settings::fail(std::move(user.error())));
        return;
    }
    app::run_unchecked(call, [](db::Connection& conn) {
        return store_settings::get_store_settings(conn);
    });
}

void update_store_settings(app::Call& call) {
    platform::AppHandle* window = call.app();
    auto token = call.args().required<std::string>("sessionToken");
    auto input = call.args().required<store_settings::UpdateStoreSettingsDto>("input");
    app::run_with_session(
        call, std::move(token),
        [input = std::move(input), window](db::Connection& conn, const auth::SessionUser& user) {
            auto saved = store_settings::update_store_settings(conn, input, user);
            store_settings::set_window_title(window, saved.business_type);
            return saved;
        });
}

constexpr std::array<app::CommandRow, 2> kRows{{
    {"get_store_settings", app::CallerCheck::handler, {"GET_STORE_SETTINGS_ERROR"},
     app::Runs::blocking, &get_store_settings},
    {"update_store_settings", app::CallerCheck::body, {"UPDATE_STORE_SETTINGS_ERROR"},
     app::Runs::blocking, &update_store_settings},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::store
