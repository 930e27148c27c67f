#pragma once
// What the window shell's two files share: the page's own origin, and the handler that answers
// the page's requests on that scheme from the embedded assets.

#include <string_view>

#include <webkit2/webkit2.h>

#include "infrastructure/platform/context.hpp"

namespace window_shell {

// The scheme and host of the page's own origin: "talvik://localhost/index.html".
inline constexpr std::string_view kScheme = "talvik";
inline constexpr std::string_view kOrigin = "talvik://localhost";

// Registers the scheme on `web_context` as secure and CORS-enabled and answers its requests
// from `ctx`'s assets. `ctx` must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const context::AppContext& ctx);

}  // namespace window_shell
