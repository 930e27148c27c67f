/*
 * Turns a business type into the main window's title and passes it to the shell through
 * set_window_title, which gets its text from window_title_for. The empty text that
 * startup_business_type gives matches neither known type, so it ends as plain "TALVIK".
 */
#include "application/store_settings/window_title.hpp"

#include <exception>
#include <string>
#include <string_view>

#include "application/auth/sessions.hpp"
#include "application/store_settings/business.hpp"
#include "application/store_settings/detail.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/app_handle.hpp"

namespace store_settings {

namespace {

constexpr std::string_view kMainWindowLabel = "main";

}  // namespace

std::string window_title_for(std::string_view business_type) {
    if (business_type == "DEVU") return std::string(kDefaultCafeName);
    if (business_type == "RESTAURANT") return std::string(kDefaultRestaurantName);
    return "TALVIK";
}

void set_window_title(platform::AppHandle* app, std::string_view business_type) noexcept {
    if (!app) return;
    // Building the strings can throw as well as the call, and an exception that left a noexcept
    // function would end the program.
    try {
        app->set_window_title(std::string(kMainWindowLabel), window_title_for(business_type));
    } catch (const std::exception&) {
        // The title is cosmetic; the caller's work has already succeeded.
    }
}

std::string startup_business_type(db::Connection& conn) noexcept {
    // Starts as true so that a throw below leaves it so, and the stored type is still read.
    bool owner_exists = true;
    try {
        owner_exists = auth::admin_exists(conn);
    } catch (const std::exception&) {
    }
    if (!owner_exists) return {};
    try {
        return get_business_type(conn);
    } catch (const std::exception&) {
        return "DEVU";
    }
}

}  // namespace store_settings
