#pragma once
// Reading the store settings' discount cap back from its stored text.

#include <optional>
#include <string>
#include <string_view>

namespace store_settings {

// A stored cap: the text trimmed and read as a decimal number (optional sign, fraction and
// exponent). Only a finite number from 0 to 100 is a usable cap; anything else, the words for
// infinity and not-a-number included, is unreadable, so a damaged row can never lift the cap.
std::optional<double> parse_discount_cap(std::string_view stored);

}  // namespace store_settings
