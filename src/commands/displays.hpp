#pragma once
// The bar queue, call board and display screen commands, and the window routines of the two
// display screens (the bar screen and the call board on further monitors): the monitor list,
// the mode check before opening, opening and placing a window, and the opening at start-up.

#include <expected>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/displays/settings.hpp"
#include "commands/framework/call.hpp"
#include "infrastructure/platform/display_windows.hpp"

namespace app {
class BarDisplay;
class DbHandle;
}  // namespace app

namespace commands::displays {

std::span<const app::CommandRow> rows();

struct MonitorEntry {
    platform::Monitor monitor;
    bool is_main = false;  // the main window is on it (else the system's primary monitor)
};

// Every monitor the shell reports, in its order; never fails (an empty list at worst).
std::vector<MonitorEntry> list_monitors(platform::AppHandle* app);

// At least one listed monitor is not the main one.
bool external_attached(const std::vector<MonitorEntry>& monitors);

// The setting of screen "bar" (exactly) or else "call", when its mode lets it open now; else
// the user's words.
std::expected<::displays::ScreenSettingDto, core::AppError> prepare_screen_window(
    const app::DbHandle& db, platform::AppHandle* app, std::string_view screen);

// Brings an open window of `label` forward, or builds it with the display token in its
// address and puts it fullscreen on the wanted (else the first) external monitor. The error
// carries the shell's text when the window cannot be built.
std::expected<void, core::AppError> open_screen_window(platform::AppHandle* app,
                                                       app::BarDisplay& display,
                                                       const std::string& label,
                                                       const std::string& title,
                                                       const std::string& monitor);

// Opens the screens whose settings ask for it at start-up, the bar screen first; a window that
// cannot be built is reported on `err` and the other screen is still tried.
void autostart_screens(platform::AppHandle* app, const app::DbHandle& db, app::BarDisplay& display,
                       std::ostream& err);

}  // namespace commands::displays
