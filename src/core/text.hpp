#pragma once
// Unicode text primitives that every layer shares: trimming, case folding, counting and the
// UTF-8 check.
//
// They take and give UTF-8 and never fail; a byte sequence that is not UTF-8 is never taken
// for white space.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace text {

// The text without the characters of the Unicode White_Space property at either end (the
// no-break and ideographic spaces included, not only ASCII blanks).
std::string_view trim_white_space(std::string_view s);

// The full Unicode lower-case mapping, independent of any locale.
std::string to_lower(std::string_view s);
// The full Unicode upper-case mapping, independent of any locale.
std::string to_upper(std::string_view s);

// The text with the Arabic-Indic (U+0660..U+0669) and Persian (U+06F0..U+06F9) digits written
// as ASCII ones, every other character kept: an Arabic keyboard types the same number either way.
std::string latin_digits(std::string_view s);

// Characters as Unicode scalar values (not bytes) of a UTF-8 text.
std::size_t char_count(std::string_view s);

// True when the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The bytes as UTF-8, each ill-formed sequence (its longest broken prefix) replaced by U+FFFD;
// well-formed text comes back unchanged. For texts from outside, such as file paths.
std::string to_utf8_lossy(std::string_view bytes);

// Every byte but the unreserved ones (A–Z, a–z, 0–9, "-", ".", "_", "~") as "%XX", for a value
// inside a URL's query or form body.
std::string percent_encode(std::string_view text);

// Two lower-case hexadecimal digits a byte, in order.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// A number in plain decimal notation, as few digits as read back the same value and never an
// exponent ("150", "100.5"); "NaN", "inf" and "-inf" for the values that are no number.
std::string plain_decimal(double value);

}  // namespace text
