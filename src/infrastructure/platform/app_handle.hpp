#pragma once
// What start-up's setup step and the commands get of the running application, whether it runs
// as the desktop window or as the loopback bridge: events to every page and the window work that
// the features need. Every operation may be called from any thread; window work is carried out
// on the window's main loop.

#include <mutex>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/platform/display_windows.hpp"
#include "infrastructure/platform/invoke.hpp"

namespace platform {

class AppHandle : public EventSink {
public:
    // Sets the title of the window with this label; does nothing when there is no such window
    // (always so for the bridge).
    virtual void set_window_title(const std::string& label, const std::string& title) = 0;
    // The display screens' windows and the monitors; nothing where the application has no
    // windows of its own (the bridge).
    virtual DisplayWindows* display_windows() noexcept { return nullptr; }
};

// Stands in for a shell that may end before the jobs holding its handle do: forwards every
// call while a shell is attached and drops it once detached. detach() waits for a call being
// forwarded, so when it returns the shell may be destroyed. Must itself outlive every holder.
class HandleRelay final : public AppHandle, private DisplayWindows {
public:
    void attach(AppHandle& shell) {
        std::unique_lock lock(mutex_);
        shell_ = &shell;
    }
    void detach() {
        std::unique_lock lock(mutex_);
        shell_ = nullptr;
    }

    void set_window_title(const std::string& label, const std::string& title) override {
        std::shared_lock lock(mutex_);
        if (shell_ != nullptr) shell_->set_window_title(label, title);
    }
    void emit(const std::string& name, const nlohmann::json& payload) override {
        std::shared_lock lock(mutex_);
        if (shell_ != nullptr) shell_->emit(name, payload);
    }
    void emit_text(const std::string& name, const std::string& payload_json) override {
        std::shared_lock lock(mutex_);
        if (shell_ != nullptr) shell_->emit_text(name, payload_json);
    }

    DisplayWindows* display_windows() noexcept override { return this; }

private:
    // Forwards a window operation to the attached shell's windows, or answers `gone`.
    template <class R, class Fn>
    R forward(R gone, Fn&& fn) {
        std::shared_lock lock(mutex_);
        DisplayWindows* windows = shell_ != nullptr ? shell_->display_windows() : nullptr;
        if (windows == nullptr) return gone;
        return fn(*windows);
    }
    static std::unexpected<std::string> no_windows() {
        return std::unexpected<std::string>("The application has no display windows");
    }

    bool has_window(const std::string& label) override {
        return forward(false, [&](DisplayWindows& w) { return w.has_window(label); });
    }
    WindowResult show(const std::string& label) override {
        return forward<WindowResult>(no_windows(),
                                     [&](DisplayWindows& w) { return w.show(label); });
    }
    WindowResult focus(const std::string& label) override {
        return forward<WindowResult>(no_windows(),
                                     [&](DisplayWindows& w) { return w.focus(label); });
    }
    WindowResult request_close(const std::string& label) override {
        return forward<WindowResult>(no_windows(),
                                     [&](DisplayWindows& w) { return w.request_close(label); });
    }
    WindowResult build(const NewWindow& window) override {
        return forward<WindowResult>(no_windows(),
                                     [&](DisplayWindows& w) { return w.build(window); });
    }
    WindowResult move(const std::string& label, std::int32_t x, std::int32_t y) override {
        return forward<WindowResult>(no_windows(),
                                     [&](DisplayWindows& w) { return w.move(label, x, y); });
    }
    WindowResult fullscreen_on(const std::string& label, const Monitor& monitor) override {
        return forward<WindowResult>(
            no_windows(), [&](DisplayWindows& w) { return w.fullscreen_on(label, monitor); });
    }
    std::expected<std::optional<Monitor>, std::string> monitor_of(
        const std::string& label) override {
        return forward<std::expected<std::optional<Monitor>, std::string>>(
            no_windows(), [&](DisplayWindows& w) { return w.monitor_of(label); });
    }
    std::expected<std::optional<Monitor>, std::string> primary_monitor() override {
        return forward<std::expected<std::optional<Monitor>, std::string>>(
            no_windows(), [&](DisplayWindows& w) { return w.primary_monitor(); });
    }
    std::expected<std::vector<Monitor>, std::string> monitors(
        const std::optional<std::string>& through_label) override {
        return forward<std::expected<std::vector<Monitor>, std::string>>(
            no_windows(), [&](DisplayWindows& w) { return w.monitors(through_label); });
    }

    std::shared_mutex mutex_;
    AppHandle* shell_ = nullptr;
};

}  // namespace platform
