#include "commands/auth_admin.hpp"

#include <array>
#include <string>

#include "application/auth/sessions.hpp"
#include "application/auth/pin_change.hpp"
#include "application/auth/setup.hpp"
#include "application/store_settings/business.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "application/store_settings/window_title.hpp"

namespace commands::auth_admin {

namespace {

// The owner test answers the database library's own text, without the "Database error: "
// that the display text puts before it.
void check_admin_exists(app::Call& call) {
    app::run_job(call, [](db::Connection& conn) {
        return app::respond([&] { return ::auth::admin_exists(conn); },
                            [](const core::AppError& e) {
                                return envelope::CommandError{"AUTH_ERROR", std::string(e.message())};
                            });
    });
}

void setup_initial_admin(app::Call& call) {
    auto input = call.args().required<::auth::SetupInitialAdminDto>("input");
    app::run_unchecked(call, [input = std::move(input)](db::Connection& conn) {
        return ::auth::setup_initial_admin(conn, input);
    });
}

void business_type(app::Call& call) {
    app::run_unchecked(call,
                       [](db::Connection& conn) { return store_settings::get_business_type(conn); });
}

// The title follows the stored type while the lock is still held, as every retitle does.
void set_initial_business_type(app::Call& call) {
    platform::AppHandle* window = call.app();
    auto kind = call.args().required<std::string>("kind");
    app::run_unchecked(call, [kind = std::move(kind), window](db::Connection& conn) {
        std::string stored = store_settings::set_initial_business_type(conn, kind);
        store_settings::set_window_title(window, stored);
        return stored;
    });
}

void change_pin(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken");
    auto input = call.args().required<::auth::ChangePinDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](db::Connection& conn,
                                                     const ::auth::SessionUser& user) {
                              ::auth::change_pin(conn, input, user);
                          });
}

void reset_user_pin(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken");
    auto input = call.args().required<::auth::ResetPinDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](db::Connection& conn,
                                                     const ::auth::SessionUser& user) {
                              ::auth::reset_user_pin(conn, input.user_id, input.new_pin, user);
                          });
}

constexpr std::array<app::CommandRow, 6> kRows{{
    {"check_admin_exists", app::CallerCheck::none, {"AUTH_ERROR"}, app::Runs::blocking,
     &check_admin_exists},
    {"setup_initial_admin", app::CallerCheck::none, {"SETUP_FAILED"}, app::Runs::blocking,
     &setup_initial_admin},
    {"business_type", app::CallerCheck::none, {"SETTINGS_ERROR"}, app::Runs::blocking,
     &business_type},
    {"set_initial_business_type", app::CallerCheck::none, {"SETUP_FAILED"}, app::Runs::blocking,
     &set_initial_business_type},
    {"change_pin", app::CallerCheck::body, {"CHANGE_PIN_ERROR"}, app::Runs::blocking, &change_pin},
    {"reset_user_pin", app::CallerCheck::body, {"RESET_PIN_ERROR"}, app::Runs::blocking,
     &reset_user_pin},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::auth_admin
