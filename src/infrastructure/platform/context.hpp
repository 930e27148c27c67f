#pragma once
// The fixed configuration the application's windows run with: identity, the main window, the
// content security policy of every page, what pages may call, the embedded front end and the
// window icon. Built once at start-up, never changed afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/platform/assets.hpp"

namespace context {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct WindowConfig {
    std::string label;
    std::string page;  // path inside the embedded assets
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    bool resizable = true;
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool visible = true;
    bool focused = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool zoom_hotkeys = false;
};

// Every page may call every command; of the shell's own calls only the main window's page may
// subscribe to events and end a subscription.
struct Permissions {
    std::string events_window;             // label of the one window whose page may subscribe
    std::vector<std::string> shell_calls;  // the shell's own calls open to that page

    bool allows_shell_call(std::string_view window_label, std::string_view call) const;
};

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4 bytes, rows top to bottom
};

struct AppContext {
    Identity identity;
    std::vector<WindowConfig> windows;
    std::string content_security_policy;
    Permissions permissions;
    assets::Table assets;
    Icon icon;

    // The window labelled "main", whose page alone may subscribe to events.
    const WindowConfig& main_window() const;
};

// Shell calls of a page (not commands): subscribing to a named event and ending it.
inline constexpr std::string_view kListen = "shell:listen";
inline constexpr std::string_view kUnlisten = "shell:unlisten";

// The policy text: directives in their fixed order, each "name sources…", joined by "; ".
std::string content_security_policy();

// The context over the given asset table; the one-argument-less form uses the table embedded
// in the executable. Throws std::runtime_error when the table has no "/index.html".
AppContext generate_context(assets::Table table);
AppContext generate_context();

}  // namespace context
