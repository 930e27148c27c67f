/*
 * Saves the blobs a page offers for download into the user's download folder without asking. The
 * wanted file name travels in the fragment of the blob address; a download without a usable name
 * is cancelled. Otherwise a name not yet taken in the folder is chosen and given to WebKit as a
 * file URI.
 */
#include "infrastructure/platform/window/downloads.hpp"

#include <fmt/core.h>

#include <memory>

namespace window_shell {

std::optional<std::string> download_name(std::string_view uri) {
    if (!uri.starts_with("blob:")) return std::nullopt;
    const auto hash = uri.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    const std::string escaped(uri.substr(hash + 1));
    // Decoding comes before the name is checked, so an escaped separator is caught: "#a%2Fb"
    // becomes "a/b" and is refused. A malformed escape yields null.
    std::unique_ptr<char, decltype(&g_free)> decoded(
        g_uri_unescape_string(escaped.c_str(), nullptr), &g_free);
    if (!decoded) return std::nullopt;
    const std::string name = decoded.get();
    // A name, never a path: no separator, no "." or "..", no hidden file, nothing empty.
    if (name.empty() || name.starts_with('.') || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

std::filesystem::path free_path(const std::filesystem::path& dir, const std::string& name) {
    const std::filesystem::path plain(name);
    std::filesystem::path candidate = dir / plain;
    std::error_code ec;
    // With "receipt.pdf" taken, this tries "receipt (1).pdf", then "receipt (2).pdf". Only the
    // last extension is split off: "a.tar.gz" becomes "a.tar (1).gz". An error from exists reads
    // as false and ends the search.
    for (int n = 1; std::filesystem::exists(candidate, ec); ++n) {
        candidate =
            dir / fmt::format("{} ({}){}", plain.stem().string(), n, plain.extension().string());
    }
    return candidate;
}

namespace {

gboolean decide_destination(WebKitDownload* download, gchar*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const auto name = download_name(uri != nullptr ? uri : "");
    if (!name) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The lookup gives null when no download folder is configured; the home directory then stands
    // in.
    const std::filesystem::path dir = folder != nullptr ? folder : g_get_home_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = free_path(dir, *name).string();
    std::unique_ptr<char, decltype(&g_free)> target(
        g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
    if (!target) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, target.get());
    return TRUE;
}

}  // namespace

void save_downloads(WebKitWebContext* context) {
    // The destination is asked for on each download object, so the second handler is connected as
    // soon as the download starts.
    g_signal_connect(context, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         g_signal_connect(download, "decide-destination",
                                          G_CALLBACK(decide_destination), nullptr);
                     }),
                     nullptr);
}

}  // namespace window_shell
