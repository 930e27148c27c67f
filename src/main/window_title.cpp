/*
 * Picks the main window's title from the stored business type, turning standard exceptions on the
 * way into fallback values so that titling does not disturb its caller.
 */
#include "main/window_title.hpp"

#include <exception>

#include "application/services/auth.hpp"
#include "application/services/store_settings_business.hpp"

namespace app {

std::string window_title_for(std::string_view business_type) {
    if (business_type == "DEVU") return std::string(store_settings::kDefaultCafeName);
    if (business_type == "RESTAURANT") return std::string(store_settings::kDefaultRestaurantName);
    return "TALVIK";
}

void set_window_title(platform::AppHandle* app, std::string_view business_type) noexcept {
    if (!app) return;
    try {
        app->set_window_title(std::string(kMainWindowLabel), window_title_for(business_type));
    } catch (const std::exception&) {
        // The title is cosmetic; the caller's work has already succeeded.
    }
}

std::string startup_business_type(db::Connection& conn) noexcept {
    // A failed owner check counts as an owner being present, so the business type is still read;
    // with no owner the result is empty, which window_title_for turns into "TALVIK".
    bool owner_exists = true;
    try {
        owner_exists = auth::admin_exists(conn);
    } catch (const std::exception&) {
    }
    if (!owner_exists) return {};
    try {
        return store_settings::get_business_type(conn);
    } catch (const std::exception&) {
        return "DEVU";
    }
}

void title_main_window(platform::AppHandle& app, const DbHandle& db) noexcept {
    // Used as it stands if taking the connection throws.
    std::string business_type = "DEVU";
    try {
        auto conn = db.lock();
        business_type = startup_business_type(*conn);
    } catch (const std::exception&) {
    }
    set_window_title(&app, business_type);
}

}  // namespace app
