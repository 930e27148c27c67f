#pragma once
// Steps that several files of the store settings share and no other code calls: the default
// store names and discount cap, and the reading of a stored cap.

#include <optional>
#include <string_view>

namespace store_settings {

// business.cpp

inline constexpr std::string_view kDefaultCafeName = "TALVIK Café";
inline constexpr std::string_view kDefaultRestaurantName = "TALVIK Restaurant";
inline constexpr double kDefaultCashierMaxDiscountPercent = 15.0;

// cap.cpp

// A stored cap: the text trimmed and read as a decimal number (optional sign, fraction and
// exponent). Only a finite number from 0 to 100 is a usable cap; anything else, the words for
// infinity and not-a-number included, is unreadable, so a damaged row can never lift the cap.
std::optional<double> parse_discount_cap(std::string_view stored);

}  // namespace store_settings
