/*
 * Supplies the command rows for a store's first set-up and for PIN changes. Each handler works in
 * two steps: it takes what it needs from the call, then returns a closure that owns those values
 * and does the work on a database connection. The set-up closures take the connection alone, while
 * the PIN ones, whose rows say CallerCheck::body, also take the user and pass it on to the
 * application code. Setting the business type is the one command here that also touches the
 * window.
 */
#include "commands/auth_admin.hpp"

#include <array>
#include <string>
#include <utility>

#include "application/auth/pin_change.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/setup.hpp"
#include "application/store_settings/business.hpp"
#include "application/store_settings/window_title.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/app_handle.hpp"

namespace commands::auth_admin {

namespace {

auto check_admin_exists(app::Call&) {
    return [](db::Connection& conn) { return ::auth::admin_exists(conn); };
}

auto setup_initial_admin(app::Call& call) {
    auto input = call.args().required<::auth::SetupInitialAdminDto>("input");
    return [input = std::move(input)](db::Connection& conn) {
        return ::auth::setup_initial_admin(conn, input);
    };
}

auto business_type(app::Call&) {
    return [](db::Connection& conn) { return store_settings::get_business_type(conn); };
}

// The title follows the stored type while the lock is still held, as every retitle does.
auto set_initial_business_type(app::Call& call) {
    // Read now, because the closure keeps no reference to the call. A null pointer is allowed, as
    // set_window_title returns at once on it.
    platform::AppHandle* window = call.app();
    auto kind = call.args().required<std::string>("kind", bounds::kFixedChoice);
    return [kind = std::move(kind), window](db::Connection& conn) {
        // The title is made from the text this returns, not from the caller's kind. If it throws,
        // the retitle is skipped and the old title stays; the retitle itself is noexcept, so it
        // cannot make a stored change look like a failed command.
        std::string stored = store_settings::set_initial_business_type(conn, kind);
        store_settings::set_window_title(window, stored);
        return stored;
    };
}

auto change_pin(app::Call& call) {
    auto input = call.args().required<::auth::ChangePinDto>("input");
    return [input = std::move(input)](db::Connection& conn, const ::auth::SessionUser& user) {
        ::auth::change_pin(conn, input, user);
    };
}

auto reset_user_pin(app::Call& call) {
    // The input names the account to reset, apart from the user who asks, so the closure passes
    // both on.
    auto input = call.args().required<::auth::ResetPinDto>("input");
    return [input = std::move(input)](db::Connection& conn, const ::auth::SessionUser& user) {
        ::auth::reset_user_pin(conn, input.user_id, input.new_pin, user);
    };
}

using app::handler;

// The owner test answers the engine's own text, without the "Database error: " that the
// display text puts before it.
constexpr std::array<app::CommandRow, 6> kRows{{
    {"check_admin_exists",
     app::CallerCheck::none,
     {"AUTH_ERROR"},
     app::Runs::blocking,
     handler<&check_admin_exists>,
     &app::engine_text_failure},
    {"setup_initial_admin",
     app::CallerCheck::none,
     {"SETUP_FAILED"},
     app::Runs::blocking,
     handler<&setup_initial_admin>},
    {"business_type",
     app::CallerCheck::none,
     {"SETTINGS_ERROR"},
     app::Runs::blocking,
     handler<&business_type>},
    {"set_initial_business_type",
     app::CallerCheck::none,
     {"SETUP_FAILED"},
     app::Runs::blocking,
     handler<&set_initial_business_type>},
    {"change_pin",
     app::CallerCheck::body,
     {"CHANGE_PIN_ERROR"},
     app::Runs::blocking,
     handler<&change_pin>},
    {"reset_user_pin",
     app::CallerCheck::body,
     {"RESET_PIN_ERROR"},
     app::Runs::blocking,
     handler<&reset_user_pin>},
}};

}  // namespace

// A view of kRows, not a copy; the array has static storage, so the view stays valid.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::auth_admin
