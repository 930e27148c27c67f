#include "main/startup.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "application/connector/worker.hpp"
#include "application/store_settings/window_title.hpp"
#include "commands/backup.hpp"
#include "commands/displays.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/runtime.hpp"
#include "core/background.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"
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

namespace {

// The connector's supervisor runs for the life of the process on a thread of its own: its
// cycles wait on the platform for seconds at a time, which no pool thread should.
void start_connector(platform::AppHandle& app, const SetupValues& values) {
    if (!values.connector_db || !values.connector_stop) return;
    core::background_thread("Connector supervisor failed", [app = &app, db = values.connector_db,
                                                            stop = values.connector_stop] {
        const integration::WithDb with_db = db.with_lock();
        const auto notifier = connector::worker::emit_inbound_order_event(app);
        connector::worker::supervise(with_db, stop, connector::transport::new_http_transport(),
                                     platform::vault(), notifier);
    }).detach();
}

// The daily Drive loop: a check at once, then one 1800 s after the end of each. Its uploads
// take minutes on a slow line, which no pool thread should wait through.
void start_gdrive_daily_loop(const SetupValues& values) {
    if (!values.gdrive_db) return;
    core::background_thread("Google Drive daily loop failed", [db = values.gdrive_db] {
        for (;;) {
            commands::backup::gdrive_daily_check(db, std::cerr);
            std::this_thread::sleep_for(std::chrono::seconds(1800));
        }
    }).detach();
}

}  // namespace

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
    start_connector(app, values);
    start_gdrive_daily_loop(values);
}

}  // namespace app
