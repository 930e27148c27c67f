#pragma once
// Text rules of the store settings: Unicode trimming and counting, and the number forms in
// which the discount cap is stored and shown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace store_settings {

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim(std::string_view text);

// Characters as Unicode scalar values (not bytes) of a UTF-8 text.
std::size_t char_count(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The shortest plain decimal text that reads back as the same number: no exponent, and no
// fraction for a whole number (15 for 15.0, 12.5, 0.0000001).
std::string plain_decimal(double value);

// A stored cap: the text trimmed and read as a decimal number (optional sign, fraction and
// exponent). Only a finite number from 0 to 100 is a usable cap; anything else, the words for
// infinity and not-a-number included, is unreadable, so a damaged row can never lift the cap.
std::optional<double> parse_discount_cap(std::string_view stored);

}  // namespace store_settings
