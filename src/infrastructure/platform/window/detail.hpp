#pragma once
// Answers the page's requests on the application's own scheme from the embedded assets.

#include <webkit2/webkit2.h>

#include "infrastructure/platform/context.hpp"

namespace window_shell {

// Registers the scheme on `web_context` as secure and CORS-enabled and answers its requests
// from `ctx`'s assets. `ctx` must outlive the web context.
void register_asset_scheme(WebKitWebContext* web_context, const context::AppContext& ctx);

}  // namespace window_shell
