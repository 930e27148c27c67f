/*
 * Multiplies quantity by unit cost and rounds to cents, with one helper behind both entry points.
 * One throws on a negative factor or a result that is too large; the other turns the same cases
 * into 0.
 */
#include "application/purchase_pricing/line_cost.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "application/purchase_pricing/texts.hpp"
#include "core/app_error.hpp"

namespace purchase_pricing {

namespace {

using u128 = unsigned __int128;

// The largest exact product whose rounded value still fits: i64 max × 1,000,000 + 499,999.
constexpr u128 kLargestProduct =
    static_cast<u128>(std::numeric_limits<std::int64_t>::max()) * 1'000'000u + 499'999u;

// Both factors are at least 0.
std::optional<std::int64_t> rounded(std::int64_t quantity, std::int64_t cost) noexcept {
    const u128 product = static_cast<u128>(quantity) * static_cast<u128>(cost);
    if (product > kLargestProduct) return std::nullopt;
    // The two divisions equal one of product + 500,000 by 1,000,000, as the part dropped first is
    // below 1,000. 1500 milli-units at 333 make 499,500, then 499, then 999, then 0 cents; a
    // product of 500,000 makes 1.
    return static_cast<std::int64_t>((product / 1000u + 500u) / 1000u);
}

}  // namespace

std::int64_t line_cost_cents(std::int64_t quantity_milli, std::int64_t unit_cost_milli_cents) {
    if (quantity_milli < 0 || unit_cost_milli_cents < 0) throw core::AppError::NegativeAmount();
    const auto cents = rounded(quantity_milli, unit_cost_milli_cents);
    if (!cents)
        throw core::AppError::ArithmeticOverflow(core::texts::purchase_pricing::kResultOverflow);
    return *cents;
}

std::int64_t shown_line_cost_cents(std::int64_t quantity_milli,
                                   std::int64_t unit_cost_milli_cents) noexcept {
    if (quantity_milli < 0 || unit_cost_milli_cents < 0) return 0;
    return rounded(quantity_milli, unit_cost_milli_cents).value_or(0);
}

}  // namespace purchase_pricing
