/*
 * Checks how a request path becomes an answer from a table of compressed files. A path is decoded
 * and resolved to an entry, with /index.html as the last resort, and the answer carries a content
 * type, an origin header and, for the HTML page, a content policy. Path rules are tested on a
 * small fixture whose entries hold no content. The table embedded in the build is then checked
 * whole, both for what it holds and for what is answered from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "infrastructure/platform/assets.hpp"
#include "infrastructure/platform/context.hpp"

namespace {

// Paths only: resolving never decodes content.
const unsigned char kNothing[] = "";
// Kept in ascending order of path, as the embedded table is required to be further down. New
// entries belong in their sorted place.
const assets::Entry kFixture[] = {
    {"/about.html", kNothing, 0, 0},     {"/assets/app-1a2b.js", kNothing, 0, 0},
    {"/assets/x y.css", kNothing, 0, 0}, {"/docs/index.html", kNothing, 0, 0},
    {"/index.html", kNothing, 0, 0},
};

TEST(AssetResolve, FindsEntryOrFallsBackInOrder) {
    struct Case {
        const char* request;
        const char* served;
    };
    // The query is cut off, escapes are decoded and trailing slashes do not count. "/docs" has no
    // entry of its own and none with .html added, so it gets /docs/index.html. A path that matches
    // nothing, such as "/orders", gets the page and not an error, and so does "/%zz", whose broken
    // escape is left as it is.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
        {"/assets/app-1a2b.js?v=3", "/assets/app-1a2b.js"},
        {"/about", "/about.html"},
        {"/about/", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/orders", "/index.html"},
        {"/favicon.ico", "/index.html"},
        {"/assets/", "/index.html"},
        {"/assets/x%20y.css", "/assets/x y.css"},
        {"/%61bout", "/about.html"},
        {"/assets/app-1a2b.js/", "/assets/app-1a2b.js"},
        {"//", "/index.html"},
        {"/%zz", "/index.html"},
    };
    for (const auto& c : cases) {
        const assets::Entry* e = assets::resolve(kFixture, c.request);
        ASSERT_NE(e, nullptr) << c.request;
        EXPECT_EQ(e->path, c.served) << c.request;
    }
}

TEST(AssetResolve, FailsWithoutIndexHtml) {
    const assets::Entry no_index[] = {{"/a.js", kNothing, 0, 0}};
    // The fallback has no entry to land on, so callers must expect null. An exact match does not
    // depend on the page being there.
    EXPECT_EQ(assets::resolve(no_index, "/orders"), nullptr);
    EXPECT_EQ(assets::resolve(no_index, "/"), nullptr);
    EXPECT_NE(assets::resolve(no_index, "/a.js"), nullptr);
}

TEST(AssetResolve, PercentDecodingKeepsBrokenEscapes) {
    EXPECT_EQ(assets::percent_decode("%41%62c"), "Abc");
    // Decoding works byte by byte: these two escapes are the UTF-8 form of a single Arabic letter.
    EXPECT_EQ(assets::percent_decode("%d9%82"), "\xd9\x82");
    // An escape needs two hex digits after the percent sign. With none, with one, or with a letter
    // such as g, the text stays unchanged.
    EXPECT_EQ(assets::percent_decode("100%"), "100%");
    EXPECT_EQ(assets::percent_decode("%4"), "%4");
    EXPECT_EQ(assets::percent_decode("%g1x"), "%g1x");
}

TEST(AssetContentType, FollowsNameThenContent) {
    struct Case {
        const char* path;
        const char* content;
        const char* type;
    };
    // Named cases leave the content empty, so their type can only come from the extension,
    // whatever its case. The /noext cases turn to the leading bytes, with spaces before a tag
    // skipped, and unknown bytes end as application/octet-stream.
    const Case cases[] = {
        {"/index.html", "", "text/html"},
        {"/assets/index-abc.js", "", "text/javascript"},
        {"/assets/index-abc.css", "", "text/css"},
        {"/assets/plex-arabic-400.woff2", "", "font/woff2"},
        {"/assets/plex-arabic-400.woff", "", "font/woff"},
        {"/logo.SVG", "", "image/svg+xml"},
        {"/noext", "<!DOCTYPE html><html></html>", "text/html"},
        {"/noext", "  <html lang=ar>", "text/html"},
        {"/noext", "\x89PNG\r\n", "image/png"},
        {"/noext", "wOF2....", "font/woff2"},
        {"/noext", "plain bytes", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assets::content_type(c.path, c.content), c.type) << c.path;
}

TEST(AssetDecompress, RefusesDamagedContent) {
    const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
    // The last two fields are the stored length and the length expected after decoding. The bytes
    // do not decode, and that must throw instead of giving back partial content.
    const assets::Entry bad{"/x.js", garbage, sizeof garbage, 10};
    EXPECT_THROW(assets::decompress(bad), std::runtime_error);
}

// The front end the build embedded: every entry decodes to its recorded size, the page is the
// right-to-left Arabic document that loads its bundle from /assets/.
TEST(EmbeddedAssets, HoldTheBuiltFrontEnd) {
    const assets::Table table = assets::embedded();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.path < b.path; }));
    bool has_script = false, has_style = false;
    for (const auto& e : table) {
        EXPECT_TRUE(e.path == "/index.html" || e.path.starts_with("/assets/")) << e.path;
        // Decodes each entry in full, so a damaged file or a wrong recorded size is found here and
        // not at the first request.
        EXPECT_EQ(assets::decompress(e).size(), e.size) << e.path;
        has_script |= e.path.ends_with(".js");
        has_style |= e.path.ends_with(".css");
    }
    EXPECT_TRUE(has_script);
    EXPECT_TRUE(has_style);

    const assets::Entry* index = assets::find(table, "/index.html");
    ASSERT_NE(index, nullptr);
    const std::string html = assets::decompress(*index);
    EXPECT_NE(html.find("lang=\"ar\""), std::string::npos);
    EXPECT_NE(html.find("dir=\"rtl\""), std::string::npos);
    EXPECT_NE(html.find("<title>TALVIK Café - POS</title>"), std::string::npos);
    // The match stops after /assets/, which leaves the bundle's file name free to change between
    // builds.
    EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"/assets/"), std::string::npos);
    EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
    // The policy admits no inline script or style.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // Left open at the end so that a style tag with attributes is found too. The script check
    // above looks for the bare tag alone, since the module tag with its src is expected.
    EXPECT_EQ(html.find("<style"), std::string::npos);
}

TEST(AssetEncoding, BrotliOnlyWhereTheClientTakesIt) {
    struct Case {
        const char* accept_encoding;
        bool brotli;
    };
    // The coding must be named exactly, in any case, and a q of zero in any spelling turns it off:
    // "br ; q=0.000" is a refusal, "br;level=1" is not. A lone "*" does not count as taking it.
    const Case cases[] = {
        {"gzip, deflate, br, zstd", true},
        {"br", true},
        {"BR", true},
        {" gzip ,br ", true},
        {"br;q=1.0", true},
        {"br; q=0.5", true},
        {"br;level=1", true},
        {"", false},
        {"gzip, deflate", false},
        {"br;q=0", false},
        {"br ; q=0.000", false},
        {"gzip, br;Q=0", false},
        {"brotli", false},
        {"xbr, br-x", false},
        {"*", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assets::accepts_brotli(c.accept_encoding), c.brotli) << c.accept_encoding;
    }
}

TEST(AssetAnswer, PolicyOnHtmlOnlyAndOwnOrigin) {
    const assets::Table table = assets::embedded();
    const std::string policy = context::content_security_policy();
    // Gives a marker for a missing header, which keeps it apart from one sent with an empty value.
    auto header = [](const assets::Response& r, const std::string& name) -> std::string {
        for (const auto& [n, v] : r.headers) {
            if (n == name) return v;
        }
        return "<none>";
    };

    for (const char* path : {"/", "/orders", "/assets/", "/index.html"}) {
        auto r = assets::answer(table, path, "talvik://localhost", policy);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->path, "/index.html") << path;
        EXPECT_EQ(r->content_type, "text/html") << path;
        EXPECT_EQ(header(*r, "Content-Security-Policy"), policy) << path;
        EXPECT_EQ(header(*r, "Access-Control-Allow-Origin"), "talvik://localhost") << path;
    }
    for (const auto& e : table) {
        if (e.path == "/index.html") continue;
        auto r = assets::answer(table, e.path, "http://127.0.0.1:1", policy);
        ASSERT_TRUE(r) << e.path;
        EXPECT_EQ(r->path, e.path);
        EXPECT_EQ(r->body.size(), e.size);
        // Compares addresses, not bytes: the compressed form is a view into the table's own
        // storage, while body holds the decoded content.
        EXPECT_EQ(static_cast<const void*>(r->brotli.data()), e.compressed) << e.path;
        EXPECT_EQ(r->brotli.size(), e.compressed_size) << e.path;
        EXPECT_EQ(header(*r, "Content-Security-Policy"), "<none>") << e.path;
        EXPECT_EQ(header(*r, "Access-Control-Allow-Origin"), "http://127.0.0.1:1");
    }
}

}  // namespace
