#pragma once
// The desktop window: GTK 3 and WebKitGTK. Every window shows the embedded front end from the
// application's own scheme, sends the page's command calls to the router and answers them,
// and delivers events to the pages that subscribed. GTK types stay out of this header.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/context.hpp"
#include "infrastructure/platform/display_windows.hpp"
#include "infrastructure/platform/invoke.hpp"

// GTK's own declaration, so that this header needs none of GTK's.
typedef struct _GtkWidget GtkWidget;

namespace window_shell {

class Shell final : public platform::AppHandle, public platform::DisplayWindows {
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
    void emit_text(const std::string& name, const std::string& payload_json) override;
    platform::DisplayWindows* display_windows() noexcept override { return this; }

    // Any thread: carried out on the main loop, the caller waiting for the answer (at once on
    // the main thread itself). Once the loop has ended they answer that the application is
    // closing.
    bool has_window(const std::string& label) override;
    platform::WindowResult show(const std::string& label) override;
    platform::WindowResult focus(const std::string& label) override;
    platform::WindowResult request_close(const std::string& label) override;
    platform::WindowResult build(const platform::NewWindow& window) override;
    platform::WindowResult move(const std::string& label, std::int32_t x, std::int32_t y) override;
    platform::WindowResult fullscreen_on(const std::string& label,
                                         const platform::Monitor& monitor) override;
    std::expected<std::optional<platform::Monitor>, std::string> monitor_of(
        const std::string& label) override;
    std::expected<std::optional<platform::Monitor>, std::string> primary_monitor() override;
    std::expected<std::vector<platform::Monitor>, std::string> monitors(
        const std::optional<std::string>& through_label) override;

    // Main thread only: what a window shows (for diagnostics and tests).
    std::optional<std::string> window_title(std::string_view label) const;
    bool window_visible(std::string_view label) const;
    std::optional<std::string> page_uri(std::string_view label) const;
    // Runs a script in the window's page; `done` gets the result as JSON text, or the error
    // text with ok = false.
    void run_javascript(std::string_view label, const std::string& script,
                        std::function<void(bool ok, std::string result)> done);

private:
    template <class R, class Fn>
    R on_loop(R closing, Fn fn);
    // `act` on the window's widget, on the main loop; no such window is an error.
    template <class Act>
    platform::WindowResult on_window(const std::string& label, Act act);

    struct State;
    std::shared_ptr<State> state_;
};

// The desktop start-up's entry: initialises GTK, builds the shell, runs `setup` when the main
// window exists and runs the loop. Returns the loop's exit code. The handle `setup` gets stays
// valid for the whole process; once the loop has ended its calls are dropped. Throws
// std::runtime_error when the window system cannot be opened.
int run(platform::Invoker& invoker, const context::AppContext& ctx,
        const std::function<void(platform::AppHandle&)>& setup);

// Before any shell exists: shows `text` to the person in a dialog of its own (right to left)
// and returns once they close it. False when the window system cannot be opened.
bool show_refusal(const std::string& text);

// The dialog show_refusal runs, right to left with its one button in Arabic; GTK must be
// initialised. The caller destroys it.
inline constexpr const char* kRefusalButton = "إغلاق";
GtkWidget* refusal_dialog(const std::string& text);

}  // namespace window_shell
