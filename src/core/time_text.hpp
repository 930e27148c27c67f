#pragma once
// The text forms of a moment that rows, replies and the structured log carry.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace time_text {

using Clock = std::chrono::system_clock;

// The moment "now" of every service: the system clock, unless a FixedClock holds it still.
Clock::time_point now();

// Holds now() at one moment for its lifetime (tests that need a known weekday or hour), then
// hands it back to the system clock. Not nested, and not meant for the running application.
class FixedClock {
public:
    explicit FixedClock(Clock::time_point at);
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    ~FixedClock();
    void set(Clock::time_point at);
};

// A wall-clock reading in the machine's zone (the C library's TZ rules), without the zone:
// what "today", "Sunday" and "15:00" mean at the counter.
struct LocalDateTime {
    std::string date;  // "%Y-%m-%d"
    int weekday = 0;   // 0 = Sunday … 6 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;

    int minute_of_day() const noexcept { return hour * 60 + minute; }
    int second_of_day() const noexcept { return minute_of_day() * 60 + second; }
};

LocalDateTime local_date_time(Clock::time_point t);
LocalDateTime now_local_date_time();

// The days of the proleptic Gregorian calendar from 1970-01-01 of a "%Y-%m-%d" text with four
// year digits and two-digit month and day that names a real date; nothing for anything else.
std::optional<long> parse_iso_date(std::string_view text);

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

// The machine's UTC offset now (local time minus UTC), in seconds.
long local_utc_offset_seconds();

}  // namespace time_text
