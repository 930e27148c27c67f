/*
 * Checks the whole-cent arithmetic behind prices: splitting an amount over weighted lines,
 * rounding a discount percentage, balancing a cash drawer and writing cents as text. The tests
 * walk tables of cases that share no state, so a case can be added or moved freely. Refusals
 * arrive as core::AppError, and the error tables compare its full text, which makes the wording
 * part of what is pinned here. Limits of the 64-bit range stand beside everyday amounts, since
 * overflow must end in an error or a right answer.
 */
#include "domain/money.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_error.hpp"

namespace {

// Two weights of this size add up to more than a signed 64-bit integer holds. Splitting i64_max
// cents over them gives each half of an odd number, so the first line ends one cent above the
// second.
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();

struct AllocationCase {
    const char* what;
    std::vector<std::int64_t> weights;
    std::int64_t amount;
    std::vector<std::int64_t> expected;
};

// The expected shares are the rounded-down proportional ones, with the leftover cents going to the
// largest remainders and ties to the earlier line. Weights {3, 6} and 5 cents: 15/9 is 1 remainder
// 6 and 30/9 is 3 remainder 3, so the one cent left goes to the first line and gives {2, 3}.
TEST(AllocateProportional, SpreadsByLargestRemainder) {
    const std::vector<AllocationCase> cases{
        {"equal remainders: the first line takes the cent", {100, 100, 100}, 100, {34, 33, 33}},
        {"equal remainders, two cents", {1, 1, 1, 1}, 2, {1, 1, 0, 0}},
        {"exact, no leftover", {3, 3, 4}, 10, {3, 3, 4}},
        {"larger remainder first", {3, 6}, 5, {2, 3}},
        {"larger remainder on a later line", {3, 1}, 3, {2, 1}},
        {"amount equal to the total", {10, 20, 70}, 100, {10, 20, 70}},
        {"zero amount", {5, 7}, 0, {0, 0}},
        {"all weights zero", {0, 0, 0}, 50, {0, 0, 0}},
        {"zero-weight line gets nothing", {0, 1, 1}, 1, {0, 1, 0}},
        {"empty list", {}, 7, {}},
        {"large values in 128 bits", {9'000'000'000'000}, 9'000'000'000'000, {9'000'000'000'000}},
        {"large values with leftover",
         {9'000'000'000'000, 9'000'000'000'000, 1},
         9'000'000'000'000,
         {4'500'000'000'000, 4'500'000'000'000, 0}},
        {"weights whose sum passes 64 bits",
         {i64_max, i64_max},
         i64_max,
         {4'611'686'018'427'387'904, 4'611'686'018'427'387'903}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = money::allocate_proportional(c.weights, c.amount);
        EXPECT_EQ(got, c.expected);
        // The shares must add up to the amount, except where no line can take any: weights of {0,
        // 0, 0} return zeros for 50 cents. The sum runs in 128 bits because the i64_max weights
        // would overflow 64.
        if (!c.weights.empty() && c.amount > 0 &&
            std::accumulate(c.weights.begin(), c.weights.end(), __int128{0}) > 0) {
            EXPECT_EQ(std::accumulate(got.begin(), got.end(), __int128{0}), __int128{c.amount});
        }
    }
}

struct AllocationErrorCase {
    const char* what;
    std::vector<std::int64_t> weights;
    std::int64_t amount;
    core::AppError::Kind kind;
    const char* display;
};

// The cases fix the order of the checks. The sign of the amount comes first, so -1 is refused even
// for an empty or all-zero list, which would otherwise return quietly. The excess check comes
// after the zero-total rule: 50 cents over zero weights is no mismatch in the table above.
TEST(AllocateProportional, RefusesNegativeAndExcessAmounts) {
    const std::vector<AllocationErrorCase> cases{
        {"negative over an empty list",
         {},
         -1,
         core::AppError::Kind::NegativeAmount,
         "Financial amount cannot be negative"},
        {"negative before the zero-total rule",
         {0, 0},
         -1,
         core::AppError::Kind::NegativeAmount,
         "Financial amount cannot be negative"},
        {"negative before the excess check",
         {1},
         -5,
         core::AppError::Kind::NegativeAmount,
         "Financial amount cannot be negative"},
        {"more than the total",
         {50, 50},
         101,
         core::AppError::Kind::PriceMismatch,
         "Price mismatch detected: authoritative total 100 cents, received 101 cents"},
        {"more than small weights",
         {1, 1, 1},
         100,
         core::AppError::Kind::PriceMismatch,
         "Price mismatch detected: authoritative total 3 cents, received 100 cents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            money::allocate_proportional(c.weights, c.amount);
            ADD_FAILURE() << "no error";
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.fmt(), c.display);
        }
    }
}

// 14.5 and 0.5 tell this rounding from half-to-even, which would give 14 and 0. Negative zero
// passes because it compares equal to 0.
TEST(ValidateDiscountPercent, RoundsHalfAwayFromZero) {
    const std::vector<std::pair<double, std::uint32_t>> cases{
        {15.5, 16}, {14.5, 15}, {0.4, 0}, {0.5, 1}, {0.0, 0}, {-0.0, 0}, {99.5, 100}, {100.0, 100},
    };
    for (const auto& [percent, expected] : cases) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(money::validate_discount_percent(percent), expected);
    }
}

// The range applies to the value before rounding: 100.01 and -0.01 would round to 100 and 0 and
// slip through a later check. NaN needs care of its own, as it compares false with both bounds.
TEST(ValidateDiscountPercent, NamesTheRefusedValueInPlainDecimal) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases{
        {100.01, "100.01"},
        {-0.01, "-0.01"},
        {150.0, "150"},
        {100.5, "100.5"},
        {-1.0, "-1"},
        {100.00000000000001, "100.00000000000001"},
        {1e20, "100000000000000000000"},
        {-1e-7, "-0.0000001"},
        {std::nan(""), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& [percent, shown] : cases) {
        SCOPED_TRACE(shown);
        try {
            money::validate_discount_percent(percent);
            ADD_FAILURE() << "accepted";
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.kind(), core::AppError::Kind::InvalidDiscount);
            EXPECT_EQ(
                e.fmt(),
                "Invalid discount: Discount percentage must be between 0 and 100, received: " +
                    shown);
        }
    }
}

// The six amounts stand in the order of drawer_balance's parameters. A case sets either balance or
// display, and display stays null where a balance is expected.
struct DrawerCase {
    const char* what;
    std::int64_t opening, sales, pay_ins, returns, payouts, drops;
    std::optional<std::int64_t> balance;  // empty: an error
    const char* display = nullptr;
};

// Opening, sales and pay-ins come in, the other three go out: 10000 + 5000 - (2000 + 1000 + 3000)
// = 9000. A negative result is valid, a negative input is not, and input signs are checked before
// either sum can report overflow.
TEST(DrawerBalance, SumsInflowsLessOutflowsWithChecks) {
    constexpr auto negative = "Financial amount cannot be negative";
    const std::vector<DrawerCase> cases{
        {"ordinary shift", 10000, 5000, 0, 2000, 1000, 3000, 9000},
        {"outflows above inflows", 100, 0, 0, 500, 0, 0, -400},
        {"all zero", 0, 0, 0, 0, 0, 0, 0},
        {"largest opening alone", i64_max, 0, 0, 0, 0, 0, i64_max},
        {"negative opening", -1, 0, 0, 0, 0, 0, std::nullopt, negative},
        {"negative cash sales", 0, -1, 0, 0, 0, 0, std::nullopt, negative},
        {"negative pay-ins", 0, 0, -1, 0, 0, 0, std::nullopt, negative},
        {"negative returns", 0, 0, 0, -1, 0, 0, std::nullopt, negative},
        {"negative pay-outs", 0, 0, 0, 0, -1, 0, std::nullopt, negative},
        {"negative drops", 0, 0, 0, 0, 0, -1, std::nullopt, negative},
        {"negative reported before overflow", i64_max, 1, 0, 0, 0, -1, std::nullopt, negative},
        {"inflow overflow", i64_max, 1, 0, 0, 0, 0, std::nullopt,
         "Arithmetic calculation overflow: Drawer cash inflow overflow"},
        {"inflow overflow on the pay-ins", i64_max, 0, 1, 0, 0, 0, std::nullopt,
         "Arithmetic calculation overflow: Drawer cash inflow overflow"},
        {"outflow overflow", 0, 0, 0, i64_max, 1, 0, std::nullopt,
         "Arithmetic calculation overflow: Drawer cash outflow overflow"},
        {"outflow overflow on the drops", 0, 0, 0, i64_max, 0, 1, std::nullopt,
         "Arithmetic calculation overflow: Drawer cash outflow overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const auto got =
                money::drawer_balance(c.opening, c.sales, c.pay_ins, c.returns, c.payouts, c.drops);
            ASSERT_TRUE(c.balance.has_value()) << "expected an error, got " << got;
            EXPECT_EQ(got, *c.balance);
        } catch (const core::AppError& e) {
            // A failed ASSERT leaves the test, so the null display of a case that expects a
            // balance is never compared.
            ASSERT_FALSE(c.balance.has_value()) << e.fmt();
            EXPECT_EQ(e.fmt(), c.display);
        }
    }
}

// The sign needs handling apart from the units, since -5 / 100 is 0 and would lose it. The
// smallest 64-bit value has no positive counterpart, so plain negation would overflow.
TEST(FormatCents, WholeUnitsAloneElseTwoDigitsOfCents) {
    const struct {
        std::int64_t cents;
        const char* text;
    } cases[] = {{350, "3.50"},
                 {305, "3.05"},
                 {300, "3"},
                 {-5, "-0.05"},
                 {-300, "-3"},
                 {0, "0"},
                 {1, "0.01"},
                 {-1050, "-10.50"},
                 {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"}};
    for (const auto& c : cases) EXPECT_EQ(money::format_cents(c.cents), c.text) << c.cents;
}

// Unlike format_cents, whole amounts keep their decimals: 0 gives "0.00" here and "0" there.
TEST(PoundsText, AlwaysTwoDecimalsWithTheSignInFront) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {150, "1.50"},
        {5, "0.05"},
        {-150, "-1.50"},
        {-5, "-0.05"},
        {0, "0.00"},
        {8750, "87.50"},
        {50000, "500.00"},
        {i64_max, "92233720368547758.07"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& [cents, text] : cases) EXPECT_EQ(money::pounds_text(cents), text) << cents;
}

}  // namespace
