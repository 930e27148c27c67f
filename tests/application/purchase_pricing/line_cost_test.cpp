// The one line-cost rule at its rounding edges and at the end of the 64-bit range, and the
// shown value that readers use instead of a refusal.

#include "application/purchase_pricing/line_cost.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using test_support::error_text;

using test_support::kInt64Max;
// The lowest 64-bit value has no positive counterpart, so a sign check that negates its input
// would fail on it.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(LineCost, RoundsHalfUpToWholeCents) {
    struct Case {
        std::int64_t quantity, cost, cents;
    };
    // The product is divided by 1,000,000 with halves going up: 7,500 × 33,333 is 249,997,500 and
    // gives 250, while 999 × 500 is 499,500 and gives 0.
    const Case cases[] = {
        {18'000, 50'000, 900},
        {1'000, 500, 1},
        {1'000, 499, 0},
        {1'500, 333, 0},
        {7'500, 33'333, 250},
        {2'500, 1'500, 4},
        {1, 500'000, 1},
        {1, 499'999, 0},
        {0, 123, 0},
        {1'500, 100'000, 150},
        {18'000, 40'000, 720},
        {999, 500, 0},
        {1'000'000, 1'000'000, 1'000'000},
        // The last products whose rounded value still fits: i64 max × 10^6 + 499,999.
        {kInt64Max, 1'000'000, kInt64Max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(purchase_pricing::line_cost_cents(c.quantity, c.cost), c.cents)
            << c.quantity << " × " << c.cost;
        // Within the range the shown value must equal the strict one.
        EXPECT_EQ(purchase_pricing::shown_line_cost_cents(c.quantity, c.cost), c.cents)
            << c.quantity << " × " << c.cost;
    }
}

TEST(LineCost, RefusesNegativeFactorsAndValuesBeyondTheRange) {
    const std::string overflow = "Arithmetic calculation overflow: Result exceeds i64 bounds";
    const std::string negative = "Financial amount cannot be negative";
    struct Case {
        std::int64_t quantity, cost;
        std::string text;
    };
    // The limit applies to the rounded cents, not to the product: 10^13 × 10^12 gives 10^19 cents,
    // above the 64-bit maximum of about 9.22 × 10^18.
    const Case cases[] = {
        {-1, 100, negative},
        {100, -1, negative},
        {kMin, 1, negative},
        {kInt64Max, 1'000'001, overflow},
        {10'000'000'000'000, 1'000'000'000'000, overflow},
        {kInt64Max, kInt64Max, overflow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { purchase_pricing::line_cost_cents(c.quantity, c.cost); }),
                  c.text)
            << c.quantity << " × " << c.cost;
        // Both refusals turn into 0 here, so a reader cannot tell them from a line that costs
        // nothing.
        EXPECT_EQ(purchase_pricing::shown_line_cost_cents(c.quantity, c.cost), 0)
            << c.quantity << " × " << c.cost;
    }
}

}  // namespace
