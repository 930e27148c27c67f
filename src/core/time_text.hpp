#pragma once
// The text forms of a moment that rows, replies and the structured log carry.

#include <chrono>
#include <string>

namespace time_text {

using Clock = std::chrono::system_clock;

// UTC as "%Y-%m-%d %H:%M:%S", the form of SQLite's datetime('now').
std::string utc_sql(Clock::time_point t);
std::string now_utc_sql();

// UTC in RFC 3339 with the offset written "+00:00" (never "Z"); the fraction appears only
// when the second is not whole, with 3, 6 or 9 digits.
std::string utc_rfc3339(Clock::time_point t);
std::string now_utc_rfc3339();

// The machine's local time (the TZ rules of the C library) in RFC 3339 with its UTC offset.
std::string local_rfc3339(Clock::time_point t);
std::string now_local_rfc3339();

}  // namespace time_text
