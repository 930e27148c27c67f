/*
 * Decides whether a promotion applies at a local moment by ruling it out in turn on its switch,
 * dates, weekdays and daily window.
 */
#include "application/promotions/validity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/common/helpers.hpp"
#include "core/time_read.hpp"

namespace promotions {

std::optional<int> parse_hhmm(std::string_view text) {
    return time_text::parse_clock_time(helpers::trim_white_space(text));
}

bool is_valid_now(const PromotionDto& p, const time_text::LocalDateTime& now) {
    if (!p.is_active) return false;
    if (p.valid_from && now.date < *p.valid_from) return false;
    if (p.valid_to && now.date > *p.valid_to) return false;
    if (!p.days.empty()) {
        bool today = false;
        for (auto d : p.days) today = today || d == now.weekday;
        if (!today) return false;
    }
    if (p.start_time && p.end_time) {
        const auto s = parse_hhmm(*p.start_time);
        const auto e = parse_hhmm(*p.end_time);
        // A window with a missing or unreadable end sets no limit.
        if (s && e) {
            const int m = now.minute_of_day();
            if (*s <= *e) return *s <= m && m < *e;
            // From 22:00 to 02:00 is 1320 to 120: 23:30 (1410) passes the first half, 01:00 (60)
            // the second.
            return m >= *s || m < *e;
        }
    }
    return true;
}

}  // namespace promotions
