#include "core/bounds.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>

#include "core/text.hpp"
#include "core/time_read.hpp"
#include "core/time_text.hpp"

namespace bounds {

namespace {

core::AppError refused(const BoundText& text) { return core::AppError::of(text.said()); }

// The refusal of a number, "{}" in its text standing for the number as plain decimal.
template <class V>
core::AppError refused_number(const BoundText& text, V value) {
    if (text.said().places() == 0) return refused(text);
    if constexpr (std::is_floating_point_v<V>) {
        return core::AppError::of(text.said(), {text::plain_decimal(value)});
    } else {
        return core::AppError::of(text.said(), {static_cast<std::int64_t>(value)});
    }
}

// A control character of the one-line texts: C0, DEL and the C1 block (U+0080 to U+009F, two
// bytes in UTF-8, C2 80 to C2 9F).
bool has_control(std::string_view s, bool line_breaks_allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return true;
        if (c < 0x20 || c == 0x7F) {
            if (line_breaks_allowed && (c == '\t' || c == '\n' || c == '\r')) continue;
            return true;
        }
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool reads(Shape shape, std::string_view t) {
    switch (shape) {
        case Shape::date: return time_text::parse_iso_date(t).has_value();
        case Shape::moment: return time_text::is_date_or_moment(t);
        case Shape::instant: return time_text::parse_rfc3339_held(t).has_value();
        case Shape::clock_time: return time_text::parse_clock_time(t).has_value();
        case Shape::month: return time_text::parse_month_key(t).has_value();
        default: return true;
    }
}

}  // namespace

std::optional<core::AppError> fault(const Bound& b, std::int64_t value) {
    if (b.shape != Shape::number) return std::nullopt;
    if (value > b.max) return refused_number(b.text, value);
    if (value < b.min && !b.low_text.empty()) return refused_number(b.low_text, value);
    return std::nullopt;
}

std::optional<core::AppError> fault(const Bound& b, double value) {
    if (b.shape != Shape::number) return std::nullopt;
    if (std::isnan(value) || value > static_cast<double>(b.max)) {
        return refused_number(b.text, value);
    }
    if (value < static_cast<double>(b.min) && !b.low_text.empty()) {
        return refused_number(b.low_text, value);
    }
    return std::nullopt;
}

std::optional<core::AppError> fault(const Bound& b, std::string_view value) {
    const std::string_view trimmed = text::trim_white_space(value);
    switch (b.shape) {
        case Shape::name:
        case Shape::note: {
            // The text counted is the text its writer stores: as sent, but where the only
            // writer trims it.
            const auto stored = b.trimmed ? trimmed : value;
            const auto low = static_cast<std::int64_t>(text::char_count(trimmed));
            if (low < b.min && !b.low_text.empty()) return refused(b.low_text);
            const auto chars = static_cast<std::int64_t>(text::char_count(stored));
            if (chars > b.max || has_control(stored, b.shape == Shape::note)) {
                return refused(b.text);
            }
            return std::nullopt;
        }
        case Shape::date:
        case Shape::moment:
        case Shape::instant:
        case Shape::clock_time:
            if (trimmed.empty() || reads(b.shape, trimmed)) return std::nullopt;
            return refused(b.text);
        case Shape::month:
            // A month key names the stored month as it is: nothing is trimmed or left out.
            if (reads(b.shape, value)) return std::nullopt;
            return refused(b.text);
        default: return std::nullopt;
    }
}

void check(const Bound& b, std::int64_t value) {
    if (auto e = fault(b, value)) throw std::move(*e);
}

void check(const Bound& b, std::string_view value) {
    if (auto e = fault(b, value)) throw std::move(*e);
}

std::optional<core::AppError> change_fault(const Bound& b, std::int64_t before,
                                           std::int64_t after) {
    auto f = fault(b, after);
    if (!f) return std::nullopt;
    if (after > b.max && after < before) return std::nullopt;
    if (after < b.min && after > before) return std::nullopt;
    return f;
}

void check_change(const Bound& b, std::int64_t before, std::int64_t after) {
    if (auto e = change_fault(b, before, after)) throw std::move(*e);
}

// No value is at hand: a text with a place for the value refused shows the place as written.
core::AppError refusal(const Bound& b) {
    if (b.text.said().places() == 0) return refused(b.text);
    return core::AppError::of(b.text.said(), {std::string("{}")});
}

}  // namespace bounds
