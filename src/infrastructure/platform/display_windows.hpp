#pragma once
// The window and monitor work of the display screens (the bar screen and the call board on
// further monitors): finding, building, placing and closing windows of the running shell, and
// the monitors it knows. Every operation may be called from any thread but the window's own
// main loop when that loop waits on the caller; the desktop shell carries each out there.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Monitor {
    std::optional<std::string> name{};
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;
    std::int32_t x = 0;  // top-left corner on the desktop, physical pixels
    std::int32_t y = 0;
    double scale_factor = 1.0;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

struct NewWindow {
    std::string label{};
    std::string page{};  // an address among the embedded assets, "index.html#…"
    std::string title{};
    int width = 0;  // inner size, logical pixels
    int height = 0;
};

using WindowResult = std::expected<void, std::string>;

class DisplayWindows {
public:
    virtual ~DisplayWindows() = default;

    virtual bool has_window(const std::string& label) = 0;
    virtual WindowResult show(const std::string& label) = 0;
    virtual WindowResult focus(const std::string& label) = 0;
    // Asks the window to close and does not wait for it.
    virtual WindowResult request_close(const std::string& label) = 0;
    // The new window is visible at once; a label already in use is refused.
    virtual WindowResult build(const NewWindow& window) = 0;
    // Its outer top-left corner to a desktop position in physical pixels.
    virtual WindowResult move(const std::string& label, std::int32_t x, std::int32_t y) = 0;
    // Fullscreen on that monitor (one of `monitors`), wherever the window is: under Wayland
    // a move is ignored, and the compositor keeps the window where it put it.
    virtual WindowResult fullscreen_on(const std::string& label, const Monitor& monitor) = 0;

    // The monitor a window is on; nothing when it cannot be told.
    virtual std::expected<std::optional<Monitor>, std::string> monitor_of(
        const std::string& label) = 0;
    virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() = 0;
    // Every monitor, as the window with `label` sees them, or as the application does when
    // no label is given.
    virtual std::expected<std::vector<Monitor>, std::string> monitors(
        const std::optional<std::string>& through_label) = 0;
};

}  // namespace platform
