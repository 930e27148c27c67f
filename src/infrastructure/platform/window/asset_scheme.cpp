/*
 * Serves the page's own scheme inside WebKit from the application's assets. Registration hands
 * WebKit a callback together with the context; each request then has its path looked up through
 * assets::answer and ends either as a response with status 200 or as an error.
 */
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "infrastructure/platform/assets.hpp"
#include "infrastructure/platform/window/detail.hpp"

namespace window_shell {

namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& ctx = *static_cast<const context::AppContext*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<assets::Response> found;
    std::string failure = "not found";
    // The callback is called from WebKit's C code, which an exception must not cross, so a throw
    // becomes the failure text of the error below.
    try {
        found = assets::answer(ctx.assets, path != nullptr ? path : "/", kOrigin,
                               ctx.content_security_policy);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!found) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s: %s",
                                    path != nullptr ? path : "", failure.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    // WebKit may read the stream after this function has returned, so the body moves to the heap.
    // The GBytes deletes the string when its last reference goes.
    auto* body = new std::string(std::move(found->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, found->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", found->content_type.c_str());
    for (const auto& [name, value] : found->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes over the headers, which is why they are not released here, unlike the
    // three objects below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const context::AppContext& ctx) {
    const std::string scheme(kScheme);
    // The const_cast only fits the context into a gpointer; answer_request turns it back into a
    // const reference.
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), answer_request,
                                           const_cast<context::AppContext*>(&ctx), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Secure keeps the scheme from being treated as mixed content; CORS-enabled lets cross-origin
    // requests to it go through the CORS checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace window_shell
