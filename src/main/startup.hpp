#pragma once
// The process start: the database is prepared before any window exists, then the shared state
// and the command router are created and the application is shown, as the desktop window or
// through the loopback bridge, until its loop ends. Every line goes to the error stream; every
// fatal stop ends the process with status 101.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>

#include "infrastructure/platform/app_handle.hpp"
#include "commands/framework/app_state.hpp"
#include "infrastructure/platform/context.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "commands/framework/runtime.hpp"

namespace app {

inline constexpr int kFatalExitStatus = 101;
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// What the setup step captures at start: three handle copies (its own reads and then the
// display auto-open task, the Google Drive daily upload loop, the connector supervisor) and the
// connector's stop flag, which nothing ever sets.
struct SetupValues {
    DbHandle display_db;
    DbHandle gdrive_db;
    DbHandle connector_db;
    StopFlag connector_stop;
    Runtime* runtime = nullptr;  // where the background tasks run
};

// Run once by the shell, on its main thread, when its windows exist.
void setup(platform::AppHandle& app, const SetupValues& values);

// Titles the main window from the stored business type (read under the lock; a failing read
// counts as "DEVU"). Never fails.
void title_main_window(platform::AppHandle& app, const DbHandle& db) noexcept;

using SetupStep = std::function<void(platform::AppHandle&)>;

// Shows the application: runs the window event loop (or serves the bridge) with the router, the
// context and the setup step, and returns the loop's exit code. Throws when the application
// cannot be built.
using ShellRunner =
    std::function<int(platform::Invoker&, const context::AppContext&, const SetupStep&)>;

struct StartupOptions {
    ShellRunner run_shell;
    // Built on a thread of its own with an 8 MiB stack.
    std::function<context::AppContext()> build_context = [] { return context::generate_context(); };
    std::ostream* err = nullptr;  // null: standard error
    // The process ends as soon as the loop does, without any shutdown step; tests turn this
    // off to get the code back.
    bool exit_when_loop_ends = true;
};

// Returns the exit status: 101 after a fatal stop, else the loop's code (when the process is
// not ended at once).
int startup(const StartupOptions& options);

// Runs `work` on a new thread with the given stack size and waits for it. False when the
// thread cannot be created; `error` then holds the system's text.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work,
                              std::string& error);

}  // namespace app
