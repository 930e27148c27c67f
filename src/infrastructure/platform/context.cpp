/*
 * Assembles the value that describes the application: its identity, main window, content security
 * policy, event permissions, front-end assets and icon. generate_context checks the asset table
 * first, then fills the context from the helpers here. One label constant ties together the window
 * entry, the permission check and the main_window lookup, so a change to it reaches all three.
 */
#include "infrastructure/platform/context.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace context {

namespace {

constexpr std::string_view kMainWindow = "main";

// The command channel of the window is a script message handler, which the policy does not
// govern; its origin is still named so that the policy keeps admitting it.
constexpr std::string_view kCommandChannelOrigin = "http://ipc.localhost";

// Both members are views, so the text behind them must outlive the directive.
struct Directive {
    std::string_view name;
    std::string_view sources;
};

// A rounded square in the brand's amber with a white bar, drawn once: the window icon.
Icon make_icon() {
    constexpr int kSize = 32;
    Icon icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Clamping the pixel centre to 6..26 gives the nearest point of an inner square;
            // pixels more than 6 from it lie outside the rounded corner. Pixel (0,0) is about 7.8
            // away and stays transparent, (2,2) about 4.9 and is painted.
            const double cx = std::clamp(x + 0.5, 6.0, 26.0);
            const double cy = std::clamp(y + 0.5, 6.0, 26.0);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > 6.0) continue;
            const bool bar =
                (y >= 8 && y < 12 && x >= 8 && x < 24) || (x >= 14 && x < 18 && y >= 8 && y < 25);
            // Rows run top to bottom, four bytes a pixel, alpha last; skipped pixels keep their
            // zero alpha.
            std::uint8_t* p = &icon.rgba[(y * kSize + x) * 4];
            p[0] = bar ? 255 : 196;
            p[1] = bar ? 255 : 122;
            p[2] = bar ? 255 : 38;
            p[3] = 255;
        }
    }
    return icon;
}

}  // namespace

// Both matches are exact, and an empty call list refuses everything.
bool Permissions::allows_shell_call(std::string_view window_label, std::string_view call) const {
    return window_label == events_window &&
           std::find(shell_calls.begin(), shell_calls.end(), call) != shell_calls.end();
}

const WindowConfig& AppContext::main_window() const {
    // The first match wins, and the reference returned points into `windows`, so changing that
    // vector can invalidate it.
    for (const auto& w : windows) {
        if (w.label == kMainWindow) return w;
    }
    throw std::logic_error("the application context has no main window");
}

std::string content_security_policy() {
    // Needs to be a named local: the directive table only views this string until the loop below
    // has copied it.
    const std::string connect = fmt::format("'self' ipc: {}", kCommandChannelOrigin);
    const std::array<Directive, 10> directives{{
        {"default-src", "'self'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data: blob:"},
        {"font-src", "'self' data:"},
        {"connect-src", connect},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
        {"form-action", "'self'"},
        {"frame-ancestors", "'none'"},
    }};
    std::string text;
    for (const auto& d : directives) {
        // Separates directives without leaving a trailing semicolon.
        if (!text.empty()) text += "; ";
        text += fmt::format("{} {}", d.name, d.sources);
    }
    return text;
}

AppContext generate_context(assets::Table table) {
    if (assets::find(table, "/index.html") == nullptr) {
        throw std::runtime_error("the embedded front end has no /index.html");
    }
    AppContext ctx;
    ctx.identity = {"TALVIK", "0.1.0", "com.devu.talvik"};
    WindowConfig main;
    main.label = std::string(kMainWindow);
    main.page = "index.html";
    main.title = "TALVIK";
    main.width = 1280;
    main.height = 800;
    ctx.windows.push_back(std::move(main));
    ctx.content_security_policy = content_security_policy();
    ctx.permissions = {std::string(kMainWindow), {std::string(kListen), std::string(kUnlisten)}};
    ctx.assets = table;
    ctx.icon = make_icon();
    return ctx;
}

AppContext generate_context() { return generate_context(assets::embedded()); }

}  // namespace context
