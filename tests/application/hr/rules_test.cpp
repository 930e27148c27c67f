/*
 * Checks how a month key becomes a UTC range, how an instant maps back to a local month, and how a
 * paid month is closed to changes. The first three tests pass the zone offset in and touch no
 * database. The last one writes a payroll row straight into a migrated database, then asks whether
 * that month may still be changed. Refusals are compared by their whole message, and "no error"
 * marks a call that went through.
 */
#include "application/hr/rules.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/fixture.hpp"

namespace {

using test_support::error_text;

// Offsets are seconds added to UTC to get local time, so at two hours 1 July begins at 22:00 UTC
// on 30 June.
constexpr long kCairoWinter = 2 * 3600;
constexpr long kCairoSummer = 3 * 3600;

// The end is the first instant of the next month, so ranges meet without a gap; a negative offset
// moves both ends later.
TEST(HrPeriod, MonthKeysBecomeTheirUtcRange) {
    const struct {
        const char* key;
        long offset;
        const char* canonical;
        const char* start;
        const char* end;
    } cases[] = {
        {"2024-12", 0, "2024-12", "2024-12-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"2024-07", kCairoWinter, "2024-07", "2024-06-30T22:00:00Z", "2024-07-31T22:00:00Z"},
        {"2024-7", kCairoSummer, "2024-07", "2024-06-30T21:00:00Z", "2024-07-31T21:00:00Z"},
        {"2024-02", kCairoWinter, "2024-02", "2024-01-31T22:00:00Z", "2024-02-29T22:00:00Z"},
        {"2025-1", -5 * 3600, "2025-01", "2025-01-01T05:00:00Z", "2025-02-01T05:00:00Z"},
        // The first and last whole months the clock holds.
        {"1678-01", 0, "1678-01", "1678-01-01T00:00:00Z", "1678-02-01T00:00:00Z"},
        {"2262-03", 0, "2262-03", "2262-03-01T00:00:00Z", "2262-04-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto p = hr::parse_period(c.key, c.offset);
        EXPECT_EQ(p.key, c.canonical) << c.key;
        EXPECT_EQ(p.start_text, c.start) << c.key;
        EXPECT_EQ(p.end_text, c.end) << c.key;
    }
}

TEST(HrPeriod, RefusesWhatIsNoMonthKey) {
    for (const char* key : {"2024-13", "2024-00", "2024/07", "July", "", "2024-007", "24-07",
                            "2024-07-01", " 2024-07", "2024-+7"}) {
        EXPECT_EQ(error_text([&] { hr::parse_period(key, 0); }), "الشهر يجب أن يكون بصيغة YYYY-MM.")
            << key;
    }
    // Months the clock cannot hold, at either end or beyond.
    for (const char* key : {"9999-12", "1677-09", "2262-04", "2300-01", "0000-01"}) {
        // Well-formed keys get a different message here. The limits match a 64-bit nanosecond
        // count from 1970, which runs from 21 September 1677 to 11 April 2262, so both edge months
        // fit only in part.
        EXPECT_EQ(error_text([&] { hr::parse_period(key, 0); }), "شهر غير صالح.") << key;
    }
}

TEST(HrPeriod, AnInstantsLocalMonth) {
    const auto at = hr::parse_instant("2024-06-30T23:30:00Z");
    EXPECT_EQ(hr::period_of(at, 0), "2024-06");
    // 23:30 UTC plus two hours is 01:30 on 1 July.
    EXPECT_EQ(hr::period_of(at, kCairoWinter), "2024-07");
    EXPECT_EQ(hr::instant_text(hr::parse_instant("2024-05-01T09:30:00.750+03:00")),
              "2024-05-01T06:30:00Z");
    // A leap second stays in its minute, and so in its month.
    const auto leap = hr::parse_instant("2016-12-31T23:59:60Z");
    EXPECT_EQ(hr::instant_text(leap), "2016-12-31T23:59:59Z");
    EXPECT_EQ(hr::period_of(leap, 0), "2016-12");
    for (const char* bad :
         {"2024-05-01 09:30", "2024-05-01T09:30:00", "yesterday", "", "1000-01-01T00:00:00Z",
          "2300-01-01T00:00:00Z", "2024-05-01T09:30:61Z"}) {
        EXPECT_EQ(error_text([&] { hr::parse_instant(bad); }), "صيغة الوقت غير صحيحة.") << bad;
    }
}

class HrFreeze : public test_support::MigratedFile {};

TEST_F(HrFreeze, APaidMonthIsFrozenForItsEmployeeInEitherSpelling) {
    const auto a = add_user("a", "CASHIER");
    const auto b = add_user("b", "CASHIER");
    conn->exec(fmt::format(
        "INSERT INTO payroll_payments (user_id, period, pay_type, days_worked, worked_minutes, "
        "base_cents, bonuses_cents, deductions_cents, advances_cents, net_cents, paid_at, "
        "paid_by) VALUES ({}, '2024-06', 'MONTHLY', 0, 0, 0, 0, 0, 0, 0, '2024-07-01T00:00:00Z', "
        "{})",
        a, a));
    // The row holds "2024-06", so the short spelling is caught only if the key is normalised
    // before the lookup.
    for (const char* key : {"2024-06", "2024-6"}) {
        EXPECT_EQ(error_text([&] { hr::ensure_period_not_paid(*conn, a, key); }),
                  "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله.")
            << key;
    }
    EXPECT_EQ(error_text([&] { hr::ensure_period_not_paid(*conn, b, "2024-06"); }), "no error");
    EXPECT_EQ(error_text([&] { hr::ensure_period_not_paid(*conn, a, "2024-07"); }), "no error");
}

}  // namespace
