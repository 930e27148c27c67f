/*
 * Trims, re-cases, counts, checks and rewrites UTF-8 text, and turns bytes and doubles into text.
 * Its functions keep no state, so they can be called in any order. Character boundaries and white
 * space come from ICU, whose offsets are signed 32-bit, so texts given to those functions must
 * stay below 2^31 bytes. Broken UTF-8 raises no error: it stops a trim, counts as characters, or
 * becomes U+FFFD, and is_utf8 reports it.
 */
#include "core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace text {

namespace {

// U8_NEXT and U8_PREV give a negative value for a broken sequence, which is no white space.
bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

// The result is a view into the caller's bytes and is valid only as long as they are. A text of
// white space alone gives an empty view: begin reaches n and the second loop never runs.
std::string_view trim_white_space(std::string_view s) {
    const auto* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t begin = 0;
    while (begin < n) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        if (!is_white_space(c)) break;
        begin = next;
    }
    std::int32_t end = n;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        // Passing begin as the lower bound keeps the backward step from reading into what the
        // first loop trimmed.
        U8_PREV(p, begin, prev, c);
        if (!is_white_space(c)) break;
        end = prev;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string to_lower(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    // The root locale keeps the result independent of the machine's language: "I" becomes "i" even
    // under a Turkish locale.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string to_upper(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    // Full case mapping can lengthen the text: "ß" becomes "SS".
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string latin_digits(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // At the last byte next is 0, outside both digit ranges, so a lone lead byte is copied as
        // it is.
        const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0U;
        // U+0660..U+0669 are D9 A0..D9 A9 in UTF-8, U+06F0..U+06F9 are DB B0..DB B9.
        if (c == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            // D9 A3 gives '0' + 3, so "3"; the extra step of i then passes the second byte.
            out.push_back(static_cast<char>('0' + (next - 0xA0)));
            ++i;
        } else if (c == 0xDB && next >= 0xB0 && next <= 0xB9) {
            out.push_back(static_cast<char>('0' + (next - 0xB0)));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Counts code points, so a letter followed by a combining accent counts as two.
std::size_t char_count(std::string_view s) {
    const auto* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    std::size_t count = 0;
    for (std::int32_t i = 0; i < n; ++count) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
    }
    return count;
}

bool is_utf8(std::string_view s) {
    const auto* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view s) {
    if (is_utf8(s)) return std::string(s);
    const auto* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    std::string out;
    out.reserve(s.size() + 8);
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);  // on a broken sequence, steps over its maximal subpart
        if (c < 0) {
            // These bytes are U+FFFD: 61 FF 62 becomes 61 EF BF BD 62.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(p + start, static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

// Works byte by byte, so "é" becomes "%C3%A9"; a "%" already there becomes "%25", so encoding
// twice changes the text again.
std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest text that round-trips; the longest
    // (a negative subnormal: sign, "0." and 324 digits) takes 327 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so r.ptr marks the end: 1e-7 gives "0.0000001".
    return std::string(buf, r.ptr);
}

}  // namespace text
