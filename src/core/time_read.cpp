/*
 * Turns date, time and month texts into moments, minutes of the day and months, refusing a text at
 * the first field that does not fit. The parsers put a Cursor over the text and chain its steps
 * with &&, so a failed step ends the read. For moments the numbers are gathered in Fields, which
 * to_time_point checks and moves to UTC. The Cursor checks shape and not ranges, so its callers
 * must check the numbers themselves and ask at_end() to refuse trailing text. The remaining two
 * functions go the other way, from a moment to the C library's calendar fields.
 */
#include "core/time_read.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace time_text {

namespace {

// Reads fixed-width fields of a time text from left to right.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    // Reads exactly n digits, or fails and leaves both the position and out as they were;
    // short_number relies on that when it tries for a second digit. Overflow is not checked, so n
    // must stay small; the callers here ask for at most four.
    bool digits(std::size_t n, int& out) {
        // pos_ is at most the size, so this unsigned subtraction cannot wrap.
        if (s_.size() - pos_ < n) return false;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s_[pos_ + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        pos_ += n;
        out = v;
        return true;
    }
    bool take(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Reports which character of the set was taken, so that read_offset can tell "+" from "-"; got
    // is left alone on a miss.
    bool take_any(std::string_view set, char& got) {
        if (pos_ < s_.size() && set.find(s_[pos_]) != std::string_view::npos) {
            got = s_[pos_++];
            return true;
        }
        return false;
    }
    // One or more digits after a decimal point, as nanoseconds; digits past the ninth are read
    // and dropped.
    bool fraction(std::int64_t& nanos) {
        std::size_t n = 0;
        std::int64_t v = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            if (n < 9) v = v * 10 + (s_[pos_] - '0');
            ++n;
            ++pos_;
        }
        if (n == 0) return false;
        // Scales a short fraction up to nanoseconds: ".25" gives v = 25 and n = 2, and seven
        // multiplications by ten make 250,000,000.
        for (std::size_t i = n; i < 9; ++i) v *= 10;
        nanos = v;
        return true;
    }
    bool at_end() const { return pos_ == s_.size(); }
    // One digit, or two: a number below 100.
    bool short_number(int& out) {
        if (!digits(1, out)) return false;
        int second = 0;
        // A missing second digit is no failure: "9:" yields 9 and leaves the colon for the caller.
        if (digits(1, second)) out = out * 10 + second;
        return true;
    }

private:
    // A view and not a copy, so the text must outlive the cursor.
    std::string_view s_;
    std::size_t pos_ = 0;
};

// The numbers as written, not yet checked for range. The zeros stand where a form has no fraction
// or offset, so an SQL time counts as whole seconds in UTC.
struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t nanos = 0;
    int offset_minutes = 0;  // east of UTC
};

// Stops right after the seconds and leaves the fraction, the offset and the end of the text to the
// caller. On failure f may be partly filled, so it must not be used.
bool read_date_time(Cursor& c, std::string_view separators, Fields& f) {
    char sep = 0;
    return c.digits(4, f.year) && c.take('-') && c.digits(2, f.month) && c.take('-') &&
           c.digits(2, f.day) && c.take_any(separators, sep) && c.digits(2, f.hour) &&
           c.take(':') && c.digits(2, f.minute) && c.take(':') && c.digits(2, f.second);
}

// The offset after a time: "Z", "z", "+HH:MM" or "-HH:MM".
bool read_offset(Cursor& c, Fields& f) {
    char sign = 0;
    if (c.take_any("Zz", sign)) {
        f.offset_minutes = 0;
        return true;
    }
    if (!c.take_any("+-", sign)) return false;
    int oh = 0, om = 0;
    if (!(c.digits(2, oh) && c.take(':') && c.digits(2, om)) || oh > 23 || om > 59) return false;
    // The sign applies to the whole sum: "-03:30" gives -(3 * 60 + 30) = -210.
    f.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    return true;
}

bool read_rfc3339(std::string_view text, Fields& f) {
    Cursor c(text);
    if (!read_date_time(c, "Tt ", f)) return false;
    // Once the point is taken a digit must follow, so "10:00:00.Z" is refused.
    if (c.take('.') && !c.fraction(f.nanos)) return false;
    return read_offset(c, f) && c.at_end();
}

bool read_sql_time(std::string_view text, Fields& f) {
    Cursor c(text);
    return read_date_time(c, " ", f) && c.at_end();
}

// What to do with a moment the clock cannot hold.
enum class Beyond { pin, refuse };

// Nothing for an impossible date or time, whatever `beyond` says; that choice matters only for
// real moments outside the clock's span.
std::optional<Clock::time_point> to_time_point(const Fields& f, Beyond beyond) {
    using namespace std::chrono;
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                             day{static_cast<unsigned>(f.day)}};
    // This must come before sys_days, which would carry an impossible day into the next month: 30
    // February 2024 would become 1 March.
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
    // A leap second is read as the last second of its minute: it stays in its day and month.
    const int second = f.second == 60 ? 59 : f.second;

    // Minutes east are subtracted, so 12:00 at "+02:00" becomes 10:00 UTC. The sum stays in whole
    // seconds because far years would overflow in nanoseconds before the range check below.
    const sys_seconds whole = sys_days{ymd} + hours{f.hour} + minutes{f.minute} + seconds{second} -
                              minutes{f.offset_minutes};
    // The clock counts nanoseconds in 64 bits (about 1678 to 2262): texts outside that span
    // are pinned to its ends, which keeps every comparison with the present right, or refused
    // where the moment itself is stored.
    using Tp = Clock::time_point;
    // One whole second is held back at each end, so that adding the fraction later cannot
    // overflow; moments in those edge seconds count as beyond the span too.
    constexpr auto max_s = duration_cast<seconds>(Tp::duration::max()).count() - 1;
    constexpr auto min_s = duration_cast<seconds>(Tp::duration::min()).count() + 1;
    const auto s = whole.time_since_epoch().count();
    if (s >= max_s || s <= min_s) {
        if (beyond == Beyond::refuse) return std::nullopt;
        return s >= max_s ? Tp::max() : Tp::min();
    }
    return Tp{duration_cast<Tp::duration>(whole.time_since_epoch()) +
              duration_cast<Tp::duration>(nanoseconds{f.nanos})};
}

}  // namespace

std::string utc_z(Clock::time_point t) {
    using namespace std::chrono;
    // floor picks the earlier second before 1970 too: half a second before the epoch is 23:59:59,
    // where a truncating cast would give 00:00:00 of the next day.
    const std::time_t s = floor<seconds>(t).time_since_epoch().count();
    std::tm tm{};
    gmtime_r(&s, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The zone rules are asked about `t` and not about the present, so a summer moment gets the summer
// offset even in winter.
long local_offset_seconds(Clock::time_point t) {
    const std::time_t s = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm.tm_gmtoff;
}

std::optional<Clock::time_point> parse_rfc3339(std::string_view text) {
    Fields f;
    if (!read_rfc3339(text, f)) return std::nullopt;
    return to_time_point(f, Beyond::pin);
}

std::optional<Clock::time_point> parse_rfc3339_held(std::string_view text) {
    Fields f;
    if (!read_rfc3339(text, f)) return std::nullopt;
    return to_time_point(f, Beyond::refuse);
}

// Reads the fields itself because the text may end after the date, the seconds or the fraction. No
// time point is built, so the clock's span plays no part: "9999-12-31" is accepted.
bool is_date_or_moment(std::string_view text) {
    using namespace std::chrono;
    Fields f;
    Cursor c(text);
    if (!(c.digits(4, f.year) && c.take('-') && c.digits(2, f.month) && c.take('-') &&
          c.digits(2, f.day))) {
        return false;
    }
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                             day{static_cast<unsigned>(f.day)}};
    if (!ymd.ok()) return false;
    if (c.at_end()) return true;
    char sep = 0;
    if (!(c.take_any("Tt ", sep) && c.digits(2, f.hour) && c.take(':') && c.digits(2, f.minute) &&
          c.take(':') && c.digits(2, f.second))) {
        return false;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 60) return false;
    if (c.take('.') && !c.fraction(f.nanos)) return false;
    if (c.at_end()) return true;
    return read_offset(c, f) && c.at_end();
}

// "9:5" gives 9 * 60 + 5 = 545. A third digit is refused, since the next step wants the colon or
// the end.
std::optional<int> parse_clock_time(std::string_view text) {
    Cursor c(text);
    int hour = 0, minute = 0;
    if (!(c.short_number(hour) && c.take(':') && c.short_number(minute) && c.at_end())) {
        return std::nullopt;
    }
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

std::optional<std::chrono::year_month> parse_month_key(std::string_view text) {
    Cursor c(text);
    int year = 0, month = 0;
    if (!(c.digits(4, year) && c.take('-') && c.short_number(month) && c.at_end())) {
        return std::nullopt;
    }
    const std::chrono::year_month ym{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)}};
    // Refuses month 0 and months past 12, which the two-digit read lets through.
    if (!ym.ok()) return std::nullopt;
    return ym;
}

std::optional<Clock::time_point> parse_utc_sql(std::string_view text) {
    Fields f;
    if (!read_sql_time(text, f)) return std::nullopt;
    return to_time_point(f, Beyond::pin);
}

}  // namespace time_text
