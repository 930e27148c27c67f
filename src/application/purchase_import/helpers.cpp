/*
 * Turns raw file values into the forms the import compares or stores: collapsed names, generated
 * stock codes, clamped integers and checked dates. Only the stock code generator touches the
 * database; the others depend on their argument alone.
 */
#include "application/purchase_import/helpers.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchase_import {

std::string normalize_name(std::string_view text) { return helpers::collapse_white_space(text); }

std::string next_raw_material_sku(db::Connection& conn,
                                  const std::set<std::string, std::less<>>& reserved) {
    std::int64_t n =
        db::query_value<std::int64_t>(conn, "SELECT COALESCE(MAX(id), 0) + 1 FROM raw_materials")
            .value_or(1);
    // With a largest id of 41 the first try is RM-0042, then RM-0043 if that one is reserved or in
    // use; an empty table starts at RM-0001.
    for (;; ++n) {
        auto candidate = fmt::format("RM-{:04}", n);
        if (reserved.contains(candidate)) continue;
        if (db::query_value<std::int64_t>(
                conn, "SELECT EXISTS(SELECT 1 FROM raw_materials WHERE sku = ?1)", candidate)
                .value_or(0) == 0) {
            return candidate;
        }
    }
}

std::int64_t stored_integer(double value) noexcept {
    if (std::isnan(value)) return 0;
    // std::round takes halves away from zero; 2^63 is the first double above the range, and
    // -2^63 itself still fits.
    const double r = std::round(value);
    // Both limits are tested before the cast, because converting a double outside the integer's
    // range is undefined.
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

bool is_iso_date(std::string_view text) {
    return time_text::parse_iso_date(helpers::trim_white_space(text)).has_value();
}

}  // namespace purchase_import
