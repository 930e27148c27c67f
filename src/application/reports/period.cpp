/*
 * Turns two ISO dates and a UTC offset into the range a report covers, and holds the fixed labels
 * for channels and payment methods. read_date_range does the checking and returns a refusal as a
 * value; parse_date_range wraps it and throws the refusal instead. The offset shifts the instants
 * only, not the calendar days kept beside them.
 */
#include "application/reports/period.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/time_text.hpp"

namespace reports {

namespace {

using namespace std::chrono;

// The widest span: 366 days from the first to the last day (367 days counted inclusively).
constexpr days kMaxSpan{366};

std::optional<sys_days> parse_day(std::string_view text) {
    const auto n = time_text::parse_iso_date(text);
    if (!n) return std::nullopt;
    return sys_days{days{*n}};
}

bool four_digit_year(year_month_day d) { return d.year() >= year{0} && d.year() <= year{9999}; }

// "%Y-%m-%d %H:%M:%S" of an instant inside years 0 to 9999; nothing outside them.
std::optional<std::string> instant_text(sys_seconds t) {
    // floor rounds down also before 1970, so one second before the epoch gives the day before and
    // 23:59:59; truncation would leave a negative time of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    if (!four_digit_year(ymd)) return std::nullopt;
    const hh_mm_ss hms{t - day};
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

}  // namespace

std::expected<ReportRange, DateRefusal> read_date_range(std::string_view from, std::string_view to,
                                                        std::int32_t utc_offset_seconds) {
    const auto first = parse_day(from);
    const auto last = parse_day(to);
    if (!first || !last) return std::unexpected(kBadDate);
    if (*last < *first) return std::unexpected(kEndBeforeStart);
    // 2024-01-01 to 2025-01-01 is a difference of 366 and passes; one day more is refused.
    if (*last - *first > kMaxSpan) return std::unexpected(kSpanTooLong);

    const auto after_last = *last + days{1};
    const seconds offset{utc_offset_seconds};
    // Local midnight minus the offset is UTC: at 7200, the single day 2024-03-01 runs from
    // 2024-02-29 22:00:00 to 2024-03-01 22:00:00, the end being where the next day begins.
    auto start = instant_text(sys_seconds{*first} - offset);
    auto end = instant_text(sys_seconds{after_last} - offset);
    // The day after the last is tested on its own, since with 9999-12-31 a positive offset pulls
    // the end back into year 9999 and its text alone would pass.
    if (!four_digit_year(year_month_day{after_last}) || !start || !end)
        return std::unexpected(kDateOutOfRange);
    return ReportRange{std::move(*start), std::move(*end), *first, *last};
}

ReportRange parse_date_range(std::string_view from, std::string_view to,
                             std::int32_t utc_offset_seconds) {
    auto range = read_date_range(from, to, utc_offset_seconds);
    if (!range) throw core::AppError::Validation(range.error());
    return std::move(*range);
}

std::string day_text(sys_days day) {
    const year_month_day ymd{day};
    return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string_view channel_label(std::string_view channel) {
    if (channel == "COUNTER") return "الكاشير";
    if (channel == "TABLE_QR") return "QR الترابيزة";
    if (channel == "ONLINE") return "أونلاين";
    return "أخرى";
}

std::string_view payment_method_label(std::string_view method) {
    if (method == "CASH") return "كاش";
    if (method == "CREDIT_CARD") return "فيزا";
    if (method == "BANK_TRANSFER") return "تحويل بنكي";
    if (method == "INSTAPAY") return "إنستاباي";
    if (method == "WALLET") return "فودافون كاش";
    if (method == "ONLINE_PAID") return "مدفوع أونلاين";
    if (method == "BALANCE") return "رصيد مدفوع مقدمًا";
    // A code not listed above still gets a label, so the caller has text to show for it.
    return "أخرى";
}

}  // namespace reports
