#pragma once
// The web front end built into the executable, and how a request for one of its paths is
// answered. The window shell and the loopback bridge answer from here alike, so a page behaves
// the same in the window and in a browser.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assets {

// One file of the front-end build, Brotli-compressed. `path` is absolute ("/index.html",
// "/assets/…").
struct Entry {
    std::string_view path;
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t size;
};

// Entries sorted by path (byte order), as the build generates them.
using Table = std::span<const Entry>;

// The table embedded at build time.
Table embedded();

// The entry with exactly this absolute path, or null.
const Entry* find(Table table, std::string_view path);

// The file's bytes. Throws std::runtime_error when the stored content does not decode to
// exactly `size` bytes.
std::string decompress(const Entry& entry);

// "%41" → "A"; an escape that is not two hex digits stays as written.
std::string percent_decode(std::string_view text);

// The media type served for a file, from its name and, for an unknown extension, its content.
std::string content_type(std::string_view path, std::string_view content);

// The entry a page request resolves to: its path without query, one trailing "/" dropped,
// percent-escapes decoded, the leading "/" dropped; then that name, name + ".html",
// name + "/index.html" and finally "index.html". Null when none of them is in the table.
const Entry* resolve(Table table, std::string_view request_path);

// Whether an Accept-Encoding value takes Brotli: "br" listed (any case) with a weight other
// than q=0.
bool accepts_brotli(std::string_view accept_encoding);

struct Response {
    std::string path;  // the entry served
    std::string body;
    // The body as the table stores it, Brotli-compressed: what a client that takes br is sent.
    std::string_view brotli;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The whole answer to a page request: the decompressed body, its media type,
// "Access-Control-Allow-Origin" set to `origin` (the page's own origin) and, for an HTML
// document only, "Content-Security-Policy" with `policy`. Nullopt when nothing resolves.
std::optional<Response> answer(Table table, std::string_view request_path, std::string_view origin,
                               std::string_view policy);

}  // namespace assets
