#include "core/time_text.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fmt/format.h>

namespace time_text {

namespace {

struct Split {
    std::time_t seconds;
    long nanos;  // 0 … 999,999,999, also before 1970
};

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
    if (nanos == 0) return {};
    if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
    return fmt::format(".{:09}", nanos);
}

std::string offset(long gmtoff_seconds) {
    const char sign = gmtoff_seconds < 0 ? '-' : '+';
    const long minutes = std::labs(gmtoff_seconds) / 60;
    return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

std::tm utc_tm(std::time_t s) {
    std::tm tm{};
    gmtime_r(&s, &tm);
    return tm;
}

}  // namespace

std::string utc_sql(Clock::time_point t) { return date_time(utc_tm(split(t).seconds), ' '); }

std::string now_utc_sql() { return utc_sql(Clock::now()); }

std::string utc_rfc3339(Clock::time_point t) {
    const auto [s, ns] = split(t);
    return date_time(utc_tm(s), 'T') + fraction(ns) + "+00:00";
}

std::string now_utc_rfc3339() { return utc_rfc3339(Clock::now()); }

std::string local_rfc3339(Clock::time_point t) {
    const auto [s, ns] = split(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    return date_time(tm, 'T') + fraction(ns) + offset(tm.tm_gmtoff);
}

std::string now_local_rfc3339() { return local_rfc3339(Clock::now()); }

}  // namespace time_text
