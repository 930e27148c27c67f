#pragma once
// What start-up hands the setup step it builds (startup.cpp) and the step itself (setup.cpp).

#include <atomic>
#include <chrono>
#include <memory>

#include "commands/framework/app_state.hpp"

namespace platform {
class AppHandle;
}

namespace app {

class Runtime;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// What the setup step captures at start: three handle copies (its own reads and then the
// display auto-open task, the Google Drive daily upload loop, the connector supervisor) and the
// connector's stop flag, which nothing ever sets.
struct SetupValues {
    DbHandle display_db;
    DbHandle gdrive_db;
    DbHandle connector_db;
    StopFlag connector_stop;
    Runtime* runtime = nullptr;     // where the background tasks run
    BarDisplay* display = nullptr;  // the display windows' token, for the screens opened at start
    std::chrono::milliseconds display_autostart_delay{2000};
};

// Run once by the shell, on its main thread, when its windows exist.
void setup(platform::AppHandle& app, const SetupValues& values);

}  // namespace app
