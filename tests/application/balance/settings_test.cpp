/*
 * Checks the bonus settings along their path from stored text to money. Stored text is read
 * leniently, saving is limited to the owner and to fixed ranges, and the bonus rule clamps the
 * percent again because a stored value may have bypassed the save. The first two tests work on the
 * fixture's connection, while the last passes settings straight to bonus_cents.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "application/balance/settings.hpp"
#include "application/customers/customers_fixture.hpp"
#include "core/app_error.hpp"

namespace {

using namespace customers_test;
using balance::BalanceSettingsDto;

class BonusSettings : public CustomersDb {};

TEST_F(BonusSettings, AStoredValueReadsAsAWholeNumberOrZero) {
    // Outer whitespace, including the no-break space, is dropped and one sign is accepted. The
    // rest must be ASCII digits in full, so "15%" gives 0 and not 15, and one past the int64
    // maximum gives 0 instead of wrapping.
    const struct {
        std::string stored;
        std::int64_t read;
    } cases[] = {
        {"15", 15},
        {" 15\n", 15},
        {"\u00a015 ", 15},
        {"+15", 15},
        {"-3", -3},
        {"15%", 0},
        {"1.5", 0},
        {"-", 0},
        {"+", 0},
        {"", 0},
        {"+-5", 0},
        {"0x10", 0},
        {"١٥", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    // Before the test stores a value the setting reads 0, the same result as for malformed text.
    EXPECT_EQ(balance::read_setting_i64(*conn, "balance_bonus_percent"), 0);
    for (const auto& c : cases) {
        set_setting("balance_bonus_percent", c.stored);
        EXPECT_EQ(balance::read_setting_i64(*conn, "balance_bonus_percent"), c.read) << c.stored;
    }
    // A blob literal stays a blob, so the wrong storage type raises a Database error instead of
    // reading as 0. The UPDATE relies on the row left by the loop.
    conn->exec("UPDATE store_settings SET value = X'3135' WHERE key = 'balance_bonus_percent'");
    EXPECT_EQ(error_kind([&] { balance::read_setting_i64(*conn, "balance_bonus_percent"); }),
              core::AppError::Kind::Database);
}

TEST_F(BonusSettings, TheOwnerSavesBothWithinTheirRanges) {
    const std::string kPercent = "البونص لازم يكون من 0 لـ 50%.";
    const std::string kMinimum = "أقل مبلغ للبونص مش مظبوط.";
    // Both bounds are inclusive: 50 and 10,000,000 pass. The percent is checked first, so {51, -1}
    // reports the percent.
    const struct {
        std::int64_t percent;
        std::int64_t minimum;
        std::string result;
    } cases[] = {{51, 0, kPercent},  {-1, 0, kPercent},  {10, 10'000'001, kMinimum},
                 {10, -1, kMinimum}, {51, -1, kPercent}, {50, 10'000'000, "no error"},
                 {0, 0, "no error"}};
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      balance::set_balance_settings(*conn, {c.percent, c.minimum}, owner);
                  }),
                  c.result)
            << c.percent << " " << c.minimum;
    }
    // The values {10, 0} are valid, so only the role can cause the refusal.
    for (const auto* user : {&manager, &clerk}) {
        EXPECT_EQ(error_text([&] {
                      balance::set_balance_settings(*conn, {10, 0}, *user);
                  }),
                  "Access denied: Owner privilege required for this operation");
    }
    const auto saved = balance::set_balance_settings(*conn, {12, 5'000}, owner);
    EXPECT_EQ(saved.bonus_percent, 12);
    EXPECT_EQ(saved.bonus_min_cents, 5'000);
    // The ordered subquery puts the minimum ahead of the percent in the joined text.
    EXPECT_EQ(text("SELECT group_concat(key || '=' || value, ',') FROM (SELECT key, value FROM "
                   "store_settings WHERE key LIKE 'balance_bonus%' ORDER BY key)"),
              "balance_bonus_min_cents=5000,balance_bonus_percent=12");
    // Two different save times in this format would make the count 2.
    EXPECT_EQ(value("SELECT COUNT(DISTINCT updated_at) FROM store_settings WHERE key LIKE "
                    "'balance_bonus%' AND updated_at LIKE '%T%+00:00'"),
              1);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(BonusSettings, TheBonusRuleClampsAStoredPercentAndNeverOverflows) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The minimum is inclusive and fractions of a cent are cut off: 12,345 at 10% is 1,234.5 and
    // gives 1,234. A percent of 200 counts as 50, and -5 as 0.
    const struct {
        BalanceSettingsDto settings;
        std::int64_t amount;
        std::int64_t bonus;
    } cases[] = {
        {{10, 5'000}, 4'999, 0}, {{10, 5'000}, 5'000, 500}, {{10, 5'000}, 12'345, 1'234},
        {{5, 0}, 19, 0},         {{5, 0}, 100, 5},          {{15, 0}, 999, 149},
        {{10, 0}, 5, 0},         {{10, 500}, 499, 0},       {{10, 500}, 500, 50},
        {{0, 0}, 10'000, 0},     {{-5, 0}, 10'000, 0},      {{10, -7}, 1, 0},
        {{10, 1}, 10, 1},        {{200, 0}, 10'000, 5'000}, {{50, 0}, 10'000'000, 5'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(balance::bonus_cents(c.settings, c.amount), c.bonus)
            << c.settings.bonus_percent << "% of " << c.amount;
    }
    // A stored percent far out of range counts as 50; the product is still checked.
    EXPECT_EQ(error_text([&] {
                  balance::bonus_cents({kMax, 0}, kMax);
              }),
              "Arithmetic calculation overflow: top-up bonus");
}

}  // namespace
