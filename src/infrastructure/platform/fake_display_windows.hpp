/*
 * Each window operation locks one mutex, finds the open window by its label and changes its
 * record, so the test and the code under test may run on different threads. A closed window stays
 * in the list with its flag cleared: lookups by label pass over it, while the full list and the
 * build count still include it. Monitor queries read the setup, which the test changes under the
 * same mutex. Windows and monitors are handed out as copies, so they do not follow later changes.
 */
#pragma once
// The tests' window shell: keeps its windows as a list of what was asked of it and places
// nothing on a screen. The monitors, which of them holds the main window, and which builds
// fail are set by the test.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/display_windows.hpp"

namespace platform {

class FakeDisplayShell final : public AppHandle, public DisplayWindows {
public:
    struct FakeWindow {
        NewWindow spec{};
        bool open = true;
        // The last position asked for; empty until the first move.
        std::optional<std::pair<std::int32_t, std::int32_t>> moved_to{};
        bool fullscreen = false;
        std::optional<Monitor> fullscreen_monitor{};
        int shown = 0;
        int focused = 0;
    };

    // What the test sets; guarded by lock().
    struct Setup {
        std::vector<Monitor> monitors{};
        // monitor_of gives this monitor for whichever open window is asked about, not only the
        // main one.
        std::optional<std::size_t> main_monitor{};  // index into monitors; none: cannot be told
        std::optional<std::size_t> primary{};
        bool monitors_fail = false;
        std::vector<std::string> failing_builds{};  // labels whose build is refused
    };

    // The main window is there from the start, so the list is never empty and the build count has
    // to allow for it.
    FakeDisplayShell() { windows_.push_back({{"main", "index.html", "TALVIK", 1280, 800}}); }

    // `change` runs with the mutex held, so it must not call back into the shell: the mutex is not
    // recursive.
    void with_setup(const auto& change) {
        std::lock_guard g(mutex_);
        change(setup_);
    }
    std::vector<FakeWindow> windows() const {
        std::lock_guard g(mutex_);
        return windows_;
    }
    std::optional<FakeWindow> window(const std::string& label) const {
        std::lock_guard g(mutex_);
        for (const auto& w : windows_)
            if (w.spec.label == label && w.open) return w;
        return std::nullopt;
    }
    // Waits until `n` windows besides the main one have been built.
    void wait_for_builds(std::size_t n) {
        std::unique_lock g(mutex_);
        // Closed windows still count and refused builds do not. With n = 2 the list must hold 3
        // entries, the main window included. The wait has no time limit.
        built_.wait(g, [&] { return windows_.size() >= n + 1; });
    }
    // The window the user closes.
    void close(const std::string& label) {
        std::lock_guard g(mutex_);
        if (auto* w = find(label)) w->open = false;
    }

    void set_window_title(const std::string&, const std::string&) override {}
    void emit(const std::string&, const nlohmann::json&) override {}
    DisplayWindows* display_windows() noexcept override { return this; }

    bool has_window(const std::string& label) override {
        std::lock_guard g(mutex_);
        return find(label) != nullptr;
    }
    WindowResult show(const std::string& label) override {
        return on_window(label, [](FakeWindow& w) { ++w.shown; });
    }
    WindowResult focus(const std::string& label) override {
        return on_window(label, [](FakeWindow& w) { ++w.focused; });
    }
    WindowResult request_close(const std::string& label) override {
        return on_window(label, [](FakeWindow& w) { w.open = false; });
    }
    WindowResult build(const NewWindow& window) override {
        std::lock_guard g(mutex_);
        // Only an open window blocks its label; after a close the same label can be built again
        // and gets a second entry.
        if (find(window.label) != nullptr)
            return std::unexpected("a window with label `" + window.label + "` already exists");
        const auto& failing = setup_.failing_builds;
        if (std::find(failing.begin(), failing.end(), window.label) != failing.end())
            return std::unexpected(std::string("the window system refused the window"));
        windows_.push_back({window});
        built_.notify_all();
        return {};
    }
    WindowResult move(const std::string& label, std::int32_t x, std::int32_t y) override {
        return on_window(label, [&](FakeWindow& w) { w.moved_to = {x, y}; });
    }
    WindowResult fullscreen_on(const std::string& label, const Monitor& monitor) override {
        return on_window(label, [&](FakeWindow& w) {
            w.fullscreen = true;
            w.fullscreen_monitor = monitor;
        });
    }
    std::expected<std::optional<Monitor>, std::string> monitor_of(
        const std::string& label) override {
        std::lock_guard g(mutex_);
        if (find(label) == nullptr) return std::unexpected(std::string("no such window"));
        return at(setup_.main_monitor);
    }
    std::expected<std::optional<Monitor>, std::string> primary_monitor() override {
        std::lock_guard g(mutex_);
        return at(setup_.primary);
    }
    std::expected<std::vector<Monitor>, std::string> monitors(
        const std::optional<std::string>&) override {
        std::lock_guard g(mutex_);
        if (setup_.monitors_fail) return std::unexpected(std::string("no monitors"));
        return setup_.monitors;
    }

private:
    // The caller holds mutex_. The pointer is good only until windows_ grows, since push_back may
    // move the elements.
    FakeWindow* find(const std::string& label) {
        for (auto& w : windows_)
            if (w.spec.label == label && w.open) return &w;
        return nullptr;
    }
    template <class F>
    WindowResult on_window(const std::string& label, F f) {
        // The lock covers both the lookup and `f`, so no other thread can close the window in
        // between; `f` must not lock again.
        std::lock_guard g(mutex_);
        FakeWindow* w = find(label);
        if (w == nullptr) return std::unexpected("no window " + label);
        f(*w);
        return {};
    }
    std::optional<Monitor> at(std::optional<std::size_t> index) const {
        // An index past the end counts as unknown: with two monitors, index 2 gives nothing.
        if (!index || *index >= setup_.monitors.size()) return std::nullopt;
        return setup_.monitors[*index];
    }

    mutable std::mutex mutex_;
    std::condition_variable built_;
    Setup setup_;
    std::vector<FakeWindow> windows_;
};

}  // namespace platform
