/*
 * Formats amounts, times and payment methods as they appear on paper. Times take the longest path:
 * the text is parsed strictly, turned into seconds since 1970 in UTC by calendar arithmetic, and
 * then converted to the machine's local time. Text that fits neither accepted form is printed
 * unchanged, so a bad date does not stop a receipt. The functions keep no state.
 */
#include "application/printing/paper_text.hpp"

#include <array>
#include <ctime>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace printing {

namespace {

// Reads exactly `n` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
    // Checked before any character is read, so a short text gives nullopt and never an access past
    // its end.
    if (pos + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; read_civil tests it first in the same
// condition.
int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 584388 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day, hour, minute, second;
};

// "YYYY-MM-DD?HH:MM:SS" with the separator at 10 being one of `separators`; the end of the
// text read is returned in `end`.
std::optional<Civil> read_civil(std::string_view s, std::string_view separators,
                                std::size_t& end) {
    const auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    const auto h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    // Must come before the separator checks: seconds read at 17 and 18 prove that the text has 19
    // characters, so the indexes below are in range.
    if (!y || !mo || !d || !h || !mi || !se) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || separators.find(s[10]) == std::string_view::npos ||
        s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds and counts as second 0 of the next minute.
    if (*mo < 1 || *mo > 12 || *d < 1 || *d > days_in_month(*y, *mo) || *h > 23 || *mi > 59 ||
        *se > 60) {
        return std::nullopt;
    }
    end = 19;
    return Civil{*y, *mo, *d, *h, *mi, *se};
}

std::time_t epoch_seconds(const Civil& c) {
    return static_cast<std::time_t>(days_from_civil(c.year, c.month, c.day) * 86400L +
                                    c.hour * 3600L + c.minute * 60L + c.second);
}

// A zone is required and nothing may follow it; fractions of a second are read over and dropped.
std::optional<std::time_t> read_rfc3339(std::string_view s) {
    std::size_t pos = 0;
    const auto civil = read_civil(s, "Tt ", pos);
    if (!civil) return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
    }
    if (pos >= s.size()) return std::nullopt;
    long offset = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        const auto oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
        if (!oh || !om || s[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        offset = (*oh * 3600L + *om * 60L) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // The offset is subtracted to reach UTC: 02:30 at +02:00 is 00:30 UTC.
    return epoch_seconds(*civil) - offset;
}

// The form without a zone, taken as UTC.
std::optional<std::time_t> read_stored(std::string_view s) {
    std::size_t pos = 0;
    const auto civil = read_civil(s, " ", pos);
    if (!civil || pos != s.size()) return std::nullopt;
    return epoch_seconds(*civil);
}

}  // namespace

std::string format_money(std::int64_t cents) {
    // Unsigned, so that the most negative amount has a magnitude too.
    const std::uint64_t magnitude =
        cents < 0 ? ~static_cast<std::uint64_t>(cents) + 1 : static_cast<std::uint64_t>(cents);
    const std::string whole = fmt::format("{}", magnitude / 100);
    std::string out = cents < 0 ? "-" : "";
    // A comma goes in wherever the digits left are a multiple of three: 123456789 cents has the
    // whole part 1234567 and gives 1,234,567.89.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i != 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return fmt::format("{}.{:02}", out, magnitude % 100);
}

std::string format_receipt_datetime(std::string_view stored) {
    auto instant = read_rfc3339(stored);
    if (!instant) instant = read_stored(stored);
    if (!instant) return std::string(stored);
    std::tm local{};
    if (localtime_r(&*instant, &local) == nullptr) return std::string(stored);
    // Hours 0 and 12 both show as 12, and 13 shows as 01.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    return fmt::format("{:02}/{:02}/{:04}  {:02}:{:02} {}", local.tm_mday, local.tm_mon + 1,
                       local.tm_year + 1900, hour12, local.tm_min,
                       local.tm_hour < 12 ? "ص" : "م");
}

// Exact match; an unlisted method gets the label for "other".
std::string_view payment_method_label(std::string_view method) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kLabels{{
        {"CASH", "كاش"},
        {"CREDIT_CARD", "فيزا"},
        {"BANK_TRANSFER", "تحويل بنكي"},
        {"INSTAPAY", "إنستاباي"},
        {"WALLET", "فودافون كاش"},
        {"ONLINE_PAID", "مدفوع أونلاين"},
        {"BALANCE", "رصيد"},
        {"MIXED", "متعدد"},
    }};
    for (const auto& [key, label] : kLabels) {
        if (key == method) return label;
    }
    return "أخرى";
}

}  // namespace printing
