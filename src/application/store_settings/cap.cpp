/*
 * Turns a stored cap into a number, or into nothing when the text is unusable.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "application/common/helpers.hpp"
#include "application/store_settings/detail.hpp"

namespace store_settings {

std::optional<double> parse_discount_cap(std::string_view stored) {
    auto t = helpers::trim_white_space(stored);
    // from_chars takes no leading plus sign; the stored form may carry one.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        // With the plus gone, "+-0" would read as minus zero and pass the range check.
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    double value = 0;
    const auto* end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    // from_chars accepts "nan", and both comparisons are false for it, so isfinite must refuse it.
    if (!std::isfinite(value) || value < 0.0 || value > 100.0) return std::nullopt;
    return value;
}

}  // namespace store_settings
