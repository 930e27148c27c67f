/*
 * Handles settings text by code point, not by byte, and converts numbers independently of the
 * locale. Trimming, counting and checking share ICU's U8 macros, which step over a whole sequence
 * and report an ill-formed one as negative. parse_discount_cap builds on trim and accepts only a
 * complete number from 0 to 100.
 */
#include "application/services/store_settings_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace store_settings {

namespace {

// The test for a negative value makes broken bytes count as non-space, so trim stops at them and
// leaves them in.
bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string_view trim(std::string_view s) {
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
    // For a text of nothing but white space `begin` has already reached the end, so this loop does
    // not run and the result is empty.
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(p, begin, prev, c);
        if (!is_white_space(c)) break;
        end = prev;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::size_t char_count(std::string_view s) {
    const auto* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    std::size_t count = 0;
    for (std::int32_t i = 0; i < n; ++count) {
        UChar32 c;
        // Each step counts as one, whether it covers one byte or several; an "é" stored as one
        // code point counts 1, not 2, and an ill-formed sequence is counted too.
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

std::string plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest text that round-trips; the largest
    // double needs 309 digits before the point and the smallest about 1075 after it.
    char buf[1100];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::optional<double> parse_discount_cap(std::string_view stored) {
    auto t = trim(stored);
    // from_chars takes no leading plus sign; the stored form may carry one.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        // Without this, "+-0" would lose its plus and pass the range check below as minus zero.
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    double value = 0;
    const auto* end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, value, std::chars_format::general);
    // Requires the whole text to be used up, so "50%" is refused instead of being read as 50.
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    // from_chars also accepts "inf" and "nan", which are turned away here; "1e2" is 100 and still
    // passes.
    if (!std::isfinite(value) || value < 0.0 || value > 100.0) return std::nullopt;
    return value;
}

}  // namespace store_settings
