/*
 * Answers two commands on the store settings, one that reads them and one that saves them. A table
 * row names a function that takes what it needs from the call and returns a job; the job gets the
 * database connection later and works through the settings service.
 */
#include "commands/store.hpp"

#include <array>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/store_settings/records.hpp"
#include "application/store_settings/settings.hpp"
#include "application/store_settings/window_title.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/app_handle.hpp"

namespace commands::store {

namespace {

auto get_store_settings(app::Call&) {
    return [](db::Connection& conn) { return store_settings::get_store_settings(conn); };
}

auto update_store_settings(app::Call& call) {
    // Taken from the call now and captured, because the job is handed just the connection and the
    // user.
    platform::AppHandle* window = call.app();
    auto input = call.args().required<store_settings::UpdateStoreSettingsDto>("input");
    return [input = std::move(input), window](db::Connection& conn, const auth::SessionUser& user) {
        auto saved = store_settings::update_store_settings(conn, input, user);
        // Uses the saved record rather than the input, and runs after the save: if the save
        // throws, the window keeps its title.
        store_settings::set_window_title(window, saved.business_type);
        return saved;
    };
}

constexpr std::array<app::CommandRow, 2> kRows{{
    {"get_store_settings",
     app::CallerCheck::handler,
     {"GET_STORE_SETTINGS_ERROR"},
     app::Runs::blocking,
     app::handler<&get_store_settings>},
    app::role_at_least(auth::Role::Owner, {"update_store_settings",
                                           app::CallerCheck::body,
                                           {"UPDATE_STORE_SETTINGS_ERROR"},
                                           app::Runs::blocking,
                                           app::handler<&update_store_settings>}),
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::store
