#pragma once
// Reading moments back from their stored texts, and the whole-second "Z" form the staff records
// keep.

#include <chrono>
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

// A bound of a list filter that is compared with stored times: a date "%Y-%m-%d", or a date, "T",
// "t" or a blank, a time "HH:MM:SS", an optional fraction and an optional "Z"/"z" or
// "+HH:MM"/"-HH:MM". True when the text has that form and names a real day and time.
bool is_date_or_moment(std::string_view text);

// A time of day, hours and minutes of one or two digits each ("9:30", "15:00"): the minute of
// the day, or nothing for any other text, for "24:00" and for minutes past 59.
std::optional<int> parse_clock_time(std::string_view text);

// A month key, four year digits, a dash and a month of one or two digits ("2024-7",
// "2024-07"): the month, or nothing.
std::optional<std::chrono::year_month> parse_month_key(std::string_view text);

// UTC with whole seconds and the letter Z, "%Y-%m-%dT%H:%M:%SZ" (the fraction is dropped).
std::string utc_z(Clock::time_point t);

// The machine's offset from UTC in force at `t`, in seconds east.
long local_offset_seconds(Clock::time_point t);

}  // namespace time_text
