#include "main/startup.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "application/store_settings/window_title.hpp"
#include "commands/displays.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/runtime.hpp"
#include "main/detail.hpp"

namespace app {

void title_main_window(platform::AppHandle& app, const DbHandle& db) noexcept {
    std::string business_type = "DEVU";
    try {
        auto conn = db.lock();
        business_type = store_settings::startup_business_type(*conn);
    } catch (const std::exception&) {
    }
    store_settings::set_window_title(&app, business_type);
}

void setup(platform::AppHandle& app, const SetupValues& values) {
    // The title needs the database, whose lock the print worker or a command may hold: read it
    // on the blocking pool so the window's main loop never waits. The job may finish after the
    // loop has ended: the shell's handle outlives the shell and drops a call made that late.
    if (values.runtime) {
        values.runtime->spawn_blocking(
            [&app, db = values.display_db] { title_main_window(app, db); });
    } else {
        title_main_window(app, values.display_db);
    }
    // The screens that open by themselves, once the window system has settled. The job waits
    // on the blocking pool so that no task thread is held.
    if (values.runtime && values.display) {
        values.runtime->spawn_blocking([&app, db = values.display_db, display = values.display,
                                        delay = values.display_autostart_delay] {
            std::this_thread::sleep_for(delay);
            commands::displays::autostart_screens(&app, db, *display, std::cerr);
        });
    }
    // The Google Drive daily upload loop and the connector supervisor start here once their
    // features exist.
}

}  // namespace app
