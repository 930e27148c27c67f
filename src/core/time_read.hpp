#pragma once
// Reading moments back from their stored texts, and the whole-second "Z" form the staff records
// keep.

#include <optional>
#include <string>
#include <string_view>

#include "core/time_text.hpp"

namespace time_text {

// An RFC 3339 date-time with its offset: the date, "T", "t" or a blank, the time to the second,
// an optional fraction (digits past the ninth dropped), then "Z", "z" or "+HH:MM"/"-HH:MM".
// Nothing for any other text or an impossible date or time; a leap second (":60") is read as
// the second before it; moments beyond the clock's range are pinned to its ends.
std::optional<Clock::time_point> parse_rfc3339(std::string_view text);
// The same, but nothing for a moment beyond the clock's range: for a moment that is stored.
std::optional<Clock::time_point> parse_rfc3339_held(std::string_view text);
// "%Y-%m-%d %H:%M:%S" read as UTC, with the same rules.
std::optional<Clock::time_point> parse_utc_sql(std::string_view text);

// UTC with whole seconds and the letter Z, "%Y-%m-%dT%H:%M:%SZ" (the fraction is dropped).
std::string utc_z(Clock::time_point t);

// The machine's offset from UTC in force at `t`, in seconds east.
long local_offset_seconds(Clock::time_point t);

}  // namespace time_text
