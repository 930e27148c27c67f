#pragma once
// The period of a report: two local calendar days turned into the half-open UTC interval the
// queries filter on, and the Arabic labels of order channels and payment methods. Queries group
// by local day and hour through time_text::sqlite_offset_modifier of the same offset.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "application/reports/texts.hpp"

namespace reports {

inline constexpr const auto& kBadDate = core::texts::reports::kBadDate;
inline constexpr const auto& kEndBeforeStart = core::texts::reports::kEndBeforeStart;
inline constexpr const auto& kSpanTooLong = core::texts::reports::kSpanTooLong;
inline constexpr const auto& kDateOutOfRange = core::texts::reports::kDateOutOfRange;

// The refusal of a period.
using DateRefusal = core::Said<core::ErrorKind::Validation, 0>;

struct ReportRange {
    std::string start_utc;  // "%Y-%m-%d %H:%M:%S", local midnight starting `from`, inclusive
    std::string end_utc;    // the same form, local midnight after `to`, exclusive
    std::chrono::sys_days from;
    std::chrono::sys_days to;
};

// Both dates as "%Y-%m-%d" (four-digit year, two-digit month and day, a real day), `to` not
// before `from` and at most 366 days after it. One offset (seconds east of UTC) serves the whole
// period, whatever daylight-saving change lies inside. Throws core::AppError::Validation with
// the first refusal that applies. Touches no database.
ReportRange parse_date_range(std::string_view from, std::string_view to,
                             std::int32_t utc_offset_seconds);
// The same, with the refusal's text returned instead of thrown: for a reader that passes over
// what no report can be built for.
std::expected<ReportRange, DateRefusal> read_date_range(std::string_view from, std::string_view to,
                                                        std::int32_t utc_offset_seconds);

// A day as "%Y-%m-%d".
std::string day_text(std::chrono::sys_days day);

// Exact, case-sensitive matches; "أخرى" for any other value.
std::string_view channel_label(std::string_view channel);
std::string_view payment_method_label(std::string_view method);

}  // namespace reports
