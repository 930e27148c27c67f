/*
 * Turns a request path into a complete page answer out of a table of Brotli-compressed files. The
 * path is first resolved to an entry by trying several names in turn, each a binary search, then
 * the entry is decompressed and its media type chosen by extension or, failing that, by the first
 * bytes. That type in turn decides whether the content policy header is added. The functions share
 * no mutable state, but the search relies on the table being sorted by path.
 */
#include "infrastructure/platform/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include <brotli/decode.h>
#include <fmt/core.h>

namespace assets {

const Entry* find(Table table, std::string_view path) {
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const Entry& e, std::string_view p) { return e.path < p; });
    // The search stops at the first path not less than the wanted one, which may be a different,
    // later path, so equality is checked too.
    if (it == table.end() || it->path != path) return nullptr;
    return &*it;
}

std::string decompress(const Entry& entry) {
    std::string out(entry.size, '\0');
    // Goes in as the room available and comes back as the bytes written. Content longer than the
    // declared size fails in the decoder; shorter content succeeds there and is caught only by the
    // size comparison.
    std::size_t decoded = entry.size;
    auto result = BrotliDecoderDecompress(entry.compressed_size, entry.compressed, &decoded,
                                          reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
        throw std::runtime_error(fmt::format("embedded asset {} is damaged", entry.path));
    }
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view extension_of(std::string_view path) {
    // The dot is looked for after the last slash only, so "/v1.2/readme" has no extension rather
    // than "2/readme".
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters from b as a has. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool starts_with_icase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array kTypes{
    TypeByExtension{"html", "text/html"},
    TypeByExtension{"htm", "text/html"},
    TypeByExtension{"js", "text/javascript"},
    TypeByExtension{"mjs", "text/javascript"},
    TypeByExtension{"css", "text/css"},
    TypeByExtension{"json", "application/json"},
    TypeByExtension{"map", "application/json"},
    TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"png", "image/png"},
    TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"jpeg", "image/jpeg"},
    TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"webp", "image/webp"},
    TypeByExtension{"ico", "image/x-icon"},
    TypeByExtension{"woff", "font/woff"},
    TypeByExtension{"woff2", "font/woff2"},
    TypeByExtension{"ttf", "font/ttf"},
    TypeByExtension{"otf", "font/otf"},
    TypeByExtension{"txt", "text/plain"},
    TypeByExtension{"wasm", "application/wasm"},
    TypeByExtension{"webmanifest", "application/manifest+json"},
};

// Markup may follow leading whitespace, so it is matched on the trimmed head; the binary
// signatures must sit at the very first byte.
std::string_view sniff(std::string_view content) {
    auto start = content.find_first_not_of(" \t\r\n");
    auto head = start == std::string_view::npos ? std::string_view{} : content.substr(start);
    if (starts_with_icase(head, "<!doctype html") || starts_with_icase(head, "<html")) {
        return "text/html";
    }
    if (head.starts_with("<svg") || head.starts_with("<?xml")) return "image/svg+xml";
    if (content.starts_with("\x89PNG")) return "image/png";
    if (content.starts_with("wOF2")) return "font/woff2";
    if (content.starts_with("wOFF")) return "font/woff";
    return "application/octet-stream";
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%4" at the end is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, a slash. The output is not scanned again, so
                // "%2541" yields "%41" and not "A".
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string content_type(std::string_view path, std::string_view content) {
    auto ext = extension_of(path);
    for (const auto& t : kTypes) {
        if (iequals(ext, t.extension)) return std::string(t.type);
    }
    return std::string(sniff(content));
}

bool accepts_brotli(std::string_view accept_encoding) {
    const auto trim = [](std::string_view text) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view{};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    while (!accept_encoding.empty()) {
        const auto comma = accept_encoding.find(',');
        const auto item = accept_encoding.substr(0, comma);
        // Without the test for npos, comma + 1 would wrap to 0 and the last item would be read
        // forever.
        accept_encoding = comma == std::string_view::npos ? std::string_view{}
                                                          : accept_encoding.substr(comma + 1);
        const auto semicolon = item.find(';');
        if (!iequals(trim(item.substr(0, semicolon)), "br")) continue;
        if (semicolon == std::string_view::npos) return true;
        const auto weight = trim(item.substr(semicolon + 1));
        if (!starts_with_icase(weight, "q=")) return true;
        // q=0, q=0.0 … q=0.000: refused; any other weight takes it.
        return trim(weight.substr(2)).find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

const Entry* resolve(Table table, std::string_view request_path) {
    // The query is cut before decoding, so an escaped "%3F" stays part of the file name.
    auto path = request_path.substr(0, request_path.find('?'));
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string name = percent_decode(path);
    if (name.starts_with('/')) name.erase(0, 1);
    if (name.empty()) name = "index.html";

    // The order is the precedence: "/about/" tries "/about", "/about.html", "/about/index.html",
    // then "/index.html". Because of that last one, an unknown path still gets the start page if
    // the table has it.
    for (const std::string& candidate :
         {name, name + ".html", name + "/index.html", std::string("index.html")}) {
        if (const Entry* e = find(table, "/" + candidate)) return e;
    }
    return nullptr;
}

std::optional<Response> answer(Table table, std::string_view request_path, std::string_view origin,
                               std::string_view policy) {
    const Entry* entry = resolve(table, request_path);
    if (entry == nullptr) return std::nullopt;
    Response r;
    r.path = std::string(entry->path);
    r.body = decompress(*entry);
    // A view of the table's own bytes, not of this response, so it stays valid after the response
    // is moved or destroyed, as long as the entry's data lives.
    r.brotli =
        std::string_view(reinterpret_cast<const char*>(entry->compressed), entry->compressed_size);
    // Uses the path of the entry found, not the requested one, so a request that fell back to
    // "/index.html" is typed as HTML.
    r.content_type = content_type(entry->path, r.body);
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    // An exact comparison: adding a charset to the HTML type in kTypes would silently drop the
    // policy header.
    if (r.content_type == "text/html") {
        r.headers.emplace_back("Content-Security-Policy", std::string(policy));
    }
    return r;
}

}  // namespace assets
