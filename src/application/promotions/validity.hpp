#pragma once
// When a stored promotion applies, read from its own columns against a local wall-clock
// reading, and the plain amount text its messages use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/promotions/records.hpp"
#include "core/time_text.hpp"

namespace promotions {

// "H:M" as a minute of the day (0 … 1439): surrounding blanks ignored, then the one time-of-day
// reader (time_text::parse_clock_time): hours and minutes of one or two digits, hour below 24
// and minute below 60. "7:5" is 425; "07:30:00" and "+1:+1" are nothing.
std::optional<int> parse_hhmm(std::string_view text);

// Active, inside its date range (byte-wise text comparison with the local date), on one of its
// weekdays when it names any, and inside its daily window when both ends parse: [start, end),
// across midnight when start > end, never when they are equal.
bool is_valid_now(const PromotionDto& promotion, const time_text::LocalDateTime& now);

}  // namespace promotions
