#pragma once
// The desktop window: GTK 3 and WebKitGTK. Every window shows the embedded front end from the
// application's own scheme, sends the page's command calls to the router and answers them,
// and delivers events to the pages that subscribed. GTK types stay out of this header.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/context.hpp"
#include "infrastructure/platform/invoke.hpp"

namespace window_shell {

class Shell final : public platform::AppHandle {
public:
    // GTK must be initialised on this thread (the main thread). `invoker` and `ctx` must outlive
    // the shell.
    Shell(platform::Invoker& invoker, const context::AppContext& ctx);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Opens the windows of the context, runs `setup` once on the main loop, then runs the loop
    // until the last window is closed or quit() is called. Returns the loop's exit code.
    int run(const std::function<void(Shell&)>& setup);

    // Any thread.
    void quit();
    void set_window_title(const std::string& label, const std::string& title) override;
    void emit(const std::string& name, const nlohmann::json& payload) override;

    // Main thread only: what a window shows (for diagnostics and tests).
    std::optional<std::string> window_title(std::string_view label) const;
    bool window_visible(std::string_view label) const;
    std::optional<std::string> page_uri(std::string_view label) const;
    // Runs a script in the window's page; `done` gets the result as JSON text, or the error
    // text with ok = false.
    void run_javascript(std::string_view label, const std::string& script,
                        std::function<void(bool ok, std::string result)> done);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The desktop start-up's entry: initialises GTK, builds the shell, runs `setup` when the main
// window exists and runs the loop. Returns the loop's exit code. The handle `setup` gets stays
// valid for the whole process; once the loop has ended its calls are dropped. Throws
// std::runtime_error when the window system cannot be opened.
int run(platform::Invoker& invoker, const context::AppContext& ctx,
        const std::function<void(platform::AppHandle&)>& setup);

}  // namespace window_shell
