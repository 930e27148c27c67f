/*
 * Feeds JSON logo descriptions to the receipt logo parser and checks which ones decode, and that
 * the size and bits come back unchanged. A logo has one bit per pixel, each row filled up to whole
 * bytes, so the data length must match the width and height exactly. Base64 is tested both through
 * the parser and on its own.
 */
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/store_settings/receipt_logo.hpp"

namespace {

using store_settings::decode_base64_strict;
using store_settings::parse_receipt_logo;

// EVP_EncodeBlock writes a closing NUL that its return value does not count, hence the extra byte
// and the resize. Four input bytes need a buffer of 4 * 2 + 1 = 9 and return 8.
std::string b64(const std::vector<std::uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Gives repeatable bytes 11, 48, 85, 122 and so on; the cast wraps larger values, so the eighth,
// 270, becomes 14.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return v;
}

// Width and height go in as raw text so that a case can pass 8.0, 8e0 or a quoted number. The data
// is not escaped either, so "\\n" in a case becomes a JSON escape and reaches the base64 decoder
// as a real line break.
std::string logo(const std::string& w, const std::string& h, const std::string& data) {
    return fmt::format(R"({{"w":{},"h":{},"data":"{}"}})", w, h, data);
}

TEST(ReceiptLogoTest, EdgeCases) {
    const auto one = b64({0xFF});  // "/w=="
    const auto four = b64(pattern(4));
    const auto two = b64(pattern(2));
    // 576 pixels take 72 bytes a row, and 72 * 320 is 23040.
    const auto largest = b64(pattern(23040));
    // The rows for width 577 and height 321 carry the byte count their size calls for, 73 * 320
    // and 72 * 321, so only the size limit can refuse them. A 9 x 2 logo takes two bytes a row,
    // four in all, and is tried with three and five as well. In "/x==" the x sets a bit beyond the
    // single byte, which "/w==" leaves at zero.
    const struct {
        const char* name;
        std::string text;
        bool decodes;
    } cases[] = {
        {"largest 576 x 320", logo("576", "320", largest), true},
        {"width 577", logo("577", "320", b64(pattern(73 * 320))), false},
        {"width 0", logo("0", "1", ""), false},
        {"height 0", logo("8", "0", ""), false},
        {"height 321", logo("576", "321", b64(pattern(72 * 321))), false},
        {"9 x 2 needs 4 bytes", logo("9", "2", four), true},
        {"one byte too many", logo("9", "2", b64(pattern(5))), false},
        {"one byte too few", logo("9", "2", b64(pattern(3))), false},
        {"8 x 1 one byte", logo("8", "1", one), true},
        {"padding left out", logo("8", "1", "/w"), false},
        {"padding of two groups", logo("8", "2", two.substr(0, 3)), false},
        {"line break inside", logo("9", "2", four.substr(0, 4) + "\\n" + four.substr(4)), false},
        {"space inside", logo("9", "2", four.substr(0, 4) + " " + four.substr(4)), false},
        {"unused bits set", logo("8", "1", "/x=="), false},
        {"URL-safe alphabet", logo("8", "1", "_w=="), false},
        {"padding in the middle", logo("8", "2", "/w==/w=="), false},
        {"width 8.0", logo("8.0", "1", one), false},
        {"width 8e0", logo("8e0", "1", one), false},
        {"width as a string", logo("\"8\"", "1", one), false},
        {"width -8", logo("-8", "1", one), false},
        {"data not a string", R"({"w":8,"h":1,"data":255})", false},
        {"data missing", R"({"w":8,"h":1})", false},
        {"extra key, other order", R"({"data":"/w==","x":[1],"h":1,"w":8})", true},
        {"repeated key", R"({"w":8,"h":1,"data":"/w==","w":8})", false},
        {"array form", R"([8,1,"/w=="])", true},
        {"array of two", R"([8,1])", false},
        {"array of four", R"([8,1,"/w==",0])", false},
        {"trailing text", logo("8", "1", one) + " x", false},
        {"surrounding white space", " " + logo("8", "1", one) + "\n", true},
        {"empty text", "", false},
        {"not JSON", "logo.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_receipt_logo(c.text).has_value(), c.decodes);
    }
}

TEST(ReceiptLogoTest, DecodesSizeAndBitsExactly) {
    const auto bits = pattern(4);
    const auto decoded = parse_receipt_logo(logo("9", "2", b64(bits)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 9u);
    EXPECT_EQ(decoded->height, 2u);
    // Nine pixels leave seven filler bits in each row's second byte. The pattern sets some of
    // them, and they have to come back unmasked.
    EXPECT_EQ(decoded->bits, bits);
}

TEST(ReceiptLogoTest, StrictBase64RoundTripsEveryTailLength) {
    // Lengths 0 to 7 cover the three possible endings, with no, two or one padding sign. Length 0
    // must give an empty vector, not a refusal.
    for (std::size_t n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        const auto bytes = pattern(n);
        EXPECT_EQ(decode_base64_strict(b64(bytes)), bytes);
    }
    EXPECT_FALSE(decode_base64_strict("AA=A"));
    EXPECT_FALSE(decode_base64_strict("===="));
    EXPECT_FALSE(decode_base64_strict("AAA"));
    EXPECT_EQ(decode_base64_strict("AA=="), (std::vector<std::uint8_t>{0}));
}

}  // namespace
