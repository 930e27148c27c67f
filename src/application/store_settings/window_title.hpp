#pragma once
// The main window's title, which follows the store's business type: set by the setup step at
// start and again by the commands that change the business type.

#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace platform {
class AppHandle;
}  // namespace platform

namespace store_settings {

// "TALVIK Café" for "DEVU", "TALVIK Restaurant" for "RESTAURANT" (exact text), else "TALVIK".
std::string window_title_for(std::string_view business_type);

// Retitles the window "main" from the business type. The shell carries the change out on its
// own main loop, so this never waits for the window; no application (tests, no shell yet) or
// no such window: nothing happens. A failure to retitle is not reported.
void set_window_title(platform::AppHandle* app, std::string_view business_type) noexcept;

// The business type the title shows at start: the empty text while no active owner exists
// (first run), else the stored type; a failing owner check counts as an existing owner and a
// failing read as "DEVU". Never fails.
std::string startup_business_type(db::Connection& conn) noexcept;

}  // namespace store_settings
