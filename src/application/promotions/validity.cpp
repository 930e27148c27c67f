#include "application/promotions/validity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/common/helpers.hpp"

namespace promotions {

namespace {

// Decimal digits after an optional "+", within 32 bits.
std::optional<std::uint64_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFF'FFFFull) return std::nullopt;
    }
    return v;
}

}  // namespace

std::optional<int> parse_hhmm(std::string_view text) {
    const std::string_view t = helpers::trim_white_space(text);
    const auto colon = t.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto hour = parse_u32(t.substr(0, colon));
    const auto minute = parse_u32(t.substr(colon + 1));
    if (!hour || !minute || *hour >= 24 || *minute >= 60) return std::nullopt;
    return static_cast<int>(*hour * 60 + *minute);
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
        if (s && e) {
            const int m = now.minute_of_day();
            if (*s <= *e) return *s <= m && m < *e;
            return m >= *s || m < *e;
        }
    }
    return true;
}

}  // namespace promotions
