/*
 * Supplies the present moment and writes moments as text. The now_ functions pass now() to the
 * form that takes a moment, so a FixedClock steers them all through the one shared value, g_fixed.
 * The RFC 3339 writers split the moment into whole seconds and nanoseconds, let the C library
 * break the seconds into calendar fields, and join date, fraction and offset from small helpers.
 */
#include "core/time_text.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/sqlite_time.hpp"

namespace time_text {

namespace {

struct Split {
    std::time_t seconds;
    long nanos;  // 0 … 999,999,999, also before 1970
};

// Rounds down, not toward zero, so the nanoseconds are never negative: half a second before the
// epoch is seconds = -1 and nanos = 500,000,000.
Split split(Clock::time_point t) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(t);
    return {static_cast<std::time_t>(whole.time_since_epoch().count()),
            static_cast<long>(duration_cast<nanoseconds>(t - whole).count())};
}

std::string date_time(const std::tm& tm, char separator) {
    return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, separator, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The fewest of 3, 6 or 9 digits that hold the sub-second part exactly.
std::string fraction(long nanos) {
    // 250,000,000 gives ".250", 1,000 gives ".000001" and 1,500 gives ".000001500".
    if (nanos == 0) return {};
    if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
    return fmt::format(".{:09}", nanos);
}

// The sign is taken off first so that it is written once: -12600 is 210 minutes and gives
// "-03:30". Seconds beyond a whole minute are dropped.
std::string offset(long gmtoff_seconds) {
    const char sign = gmtoff_seconds < 0 ? '-' : '+';
    const long minutes = std::labs(gmtoff_seconds) / 60;
    return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

// gmtime_r fills the caller's own struct, so threads do not share a static buffer.
std::tm utc_tm(std::time_t s) {
    std::tm tm{};
    gmtime_r(&s, &tm);
    return tm;
}

// Nanoseconds since the epoch of the fixed moment; kUnfixed while the system clock rules.
constexpr std::int64_t kUnfixed = INT64_MIN;
// Atomic, because now() may run on other threads while a FixedClock is set or ends.
std::atomic<std::int64_t> g_fixed{kUnfixed};

std::int64_t to_nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

Clock::time_point now() {
    const std::int64_t fixed = g_fixed.load(std::memory_order_acquire);
    if (fixed == kUnfixed) return Clock::now();
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(fixed)));
}

FixedClock::FixedClock(Clock::time_point at) { set(at); }
// Goes back to the system clock and not to an earlier fixed moment, so an inner FixedClock would
// also end the hold of an outer one.
FixedClock::~FixedClock() { g_fixed.store(kUnfixed, std::memory_order_release); }
void FixedClock::set(Clock::time_point at) {
    g_fixed.store(to_nanos(at), std::memory_order_release);
}

LocalDateTime local_date_time(Clock::time_point t) {
    const std::time_t s = split(t).seconds;
    std::tm tm{};
    localtime_r(&s, &tm);
    return {fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
            tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalDateTime now_local_date_time() { return local_date_time(now()); }

// The length and digit checks come first, so std::stoi cannot throw. "1970-01-02" gives 1, and
// dates before 1970 give negative numbers.
std::optional<long> parse_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
    if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{std::stoi(std::string(y))},
                              month{static_cast<unsigned>(std::stoi(std::string(m)))},
                              day{static_cast<unsigned>(std::stoi(std::string(d)))}};
    if (!date.ok()) return std::nullopt;
    return sys_days(date).time_since_epoch().count();
}

std::string utc_sql(Clock::time_point t) { return date_time(utc_tm(split(t).seconds), ' '); }

std::string now_utc_sql() { return utc_sql(now()); }

std::string utc_rfc3339(Clock::time_point t) {
    const auto [s, ns] = split(t);
    return date_time(utc_tm(s), 'T') + fraction(ns) + "+00:00";
}

std::string now_utc_rfc3339() { return utc_rfc3339(now()); }

std::string local_rfc3339(Clock::time_point t) {
    const auto [s, ns] = split(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    // The offset comes from the same localtime_r call as the fields, so the two agree around a
    // clock change as well.
    return date_time(tm, 'T') + fraction(ns) + offset(tm.tm_gmtoff);
}

std::string now_local_rfc3339() { return local_rfc3339(now()); }

// Goes through now(), so under a FixedClock it is the offset at the fixed moment.
long local_utc_offset_seconds() {
    const std::time_t s = Clock::to_time_t(now());
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm.tm_gmtoff;
}

// The plus sign is written too: 7200 gives "+7200 seconds".
std::string sqlite_offset_modifier(long utc_offset_seconds) {
    return fmt::format("{:+d} seconds", utc_offset_seconds);
}

}  // namespace time_text
