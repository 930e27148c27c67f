#pragma once
// The process start: the database is prepared before any window exists, then the shared state
// and the command router are created and the application is shown, as the desktop window or
// through the loopback bridge, until its loop ends. Every line goes to the error stream; every
// fatal stop ends the process with status 101. One process per data folder: a start that finds
// another holding it touches nothing and stops.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include "infrastructure/platform/context.hpp"

namespace platform {
class AppHandle;
class Invoker;
}  // namespace platform

namespace app {

class DbHandle;

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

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
    // Shows the person a refusal to start (another process has the data folder) in words they
    // read: the window build's dialog. Null: the line on the error stream alone.
    std::function<void(const std::string&)> tell_person;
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
