// Zone runs: these cases read or write local days and times.
#include "application/reports/period.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/time_read.hpp"
#include "support/fixture.hpp"
#include "support/scoped_env.hpp"

namespace {

using reports::parse_date_range;
using test_support::error_text;

// The offset is in seconds east of UTC. The end is the midnight after the last day, so it is the
// first moment outside the period.
struct Bounds {
    const char* what;
    const char* from;
    const char* to;
    std::int32_t offset;
    const char* start;
    const char* end;
};

TEST(ReportPeriod, TurnsLocalDaysIntoUtcBounds) {
    // A bound is local midnight minus the offset: at 7200 the first of March begins at 22:00 UTC
    // on 29 February, at -18000 at 05:00 UTC on the same day. The longest span has its two dates
    // 366 days apart, because 2024 is a leap year.
    const Bounds cases[] = {
        {"east of UTC", "2024-03-01", "2024-03-01", 7200, "2024-02-29 22:00:00",
         "2024-03-01 22:00:00"},
        {"west of UTC", "2024-03-01", "2024-03-01", -18000, "2024-03-01 05:00:00",
         "2024-03-02 05:00:00"},
        {"UTC", "2024-03-01", "2024-03-01", 0, "2024-03-01 00:00:00", "2024-03-02 00:00:00"},
        {"a year and a day, the longest span", "2024-01-01", "2025-01-01", 0, "2024-01-01 00:00:00",
         "2025-01-02 00:00:00"},
        {"the last day of a leap February", "2024-02-29", "2024-02-29", 10800,
         "2024-02-28 21:00:00", "2024-02-29 21:00:00"},
    };
    for (const auto& c : cases) {
        const auto r = parse_date_range(c.from, c.to, c.offset);
        EXPECT_EQ(r.start_utc, c.start) << c.what;
        EXPECT_EQ(r.end_utc, c.end) << c.what;
        // The parsed days stay local: they print back as they were asked for, not shifted by the
        // offset.
        EXPECT_EQ(reports::day_text(r.from), c.from) << c.what;
        EXPECT_EQ(reports::day_text(r.to), c.to) << c.what;
    }
}

// Cairo moves from UTC+2 to UTC+3 on 26 April 2024: the one offset of the request serves
// every day of the period, on both sides of the change.
TEST(ReportPeriod, OneCairoOffsetServesBothSidesOfTheChange) {
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    using namespace std::chrono;
    // Noon on days well clear of the change, one on each side of it.
    const auto winter = time_text::local_offset_seconds(sys_days{2024y / April / 20} + 12h);
    const auto summer = time_text::local_offset_seconds(sys_days{2024y / April / 28} + 12h);
    // Stops the test if the zone's rules did not take effect, as the bounds below would then rest
    // on a wrong offset.
    ASSERT_EQ(winter, 7200);
    ASSERT_EQ(summer, 10800);

    // Either offset gives the three days 72 hours, and the choice moves both bounds by the same
    // hour, from 22:00 to 21:00.
    const auto before = parse_date_range("2024-04-25", "2024-04-27", winter);
    EXPECT_EQ(before.start_utc, "2024-04-24 22:00:00");
    EXPECT_EQ(before.end_utc, "2024-04-27 22:00:00");
    const auto after = parse_date_range("2024-04-25", "2024-04-27", summer);
    EXPECT_EQ(after.start_utc, "2024-04-24 21:00:00");
    EXPECT_EQ(after.end_utc, "2024-04-27 21:00:00");
}

TEST(ReportPeriod, RefusesWithTheFirstFaultThatApplies) {
    struct Refusal {
        const char* what;
        const char* from;
        const char* to;
        std::int32_t offset;
        reports::DateRefusal message;
    };
    // Both dates must parse before their order is looked at, and the order comes before the span:
    // an end more than a year too early is reversed, not too long. 367 days is one past the
    // longest span accepted. The last two rows parse but fail on a bound: 9999-12-31 has no
    // following day in range, and an offset of one hour east puts the start of year 0 into the
    // year before.
    const Refusal cases[] = {
        {"no such day", "2024-02-30", "2024-03-01", 0, reports::kBadDate},
        {"no such day as the end", "2023-02-01", "2023-02-29", 0, reports::kBadDate},
        {"one-digit month", "2024-3-01", "2024-03-02", 0, reports::kBadDate},
        {"surrounding blanks", " 2024-03-01", "2024-03-02", 0, reports::kBadDate},
        {"a time after the date", "2024-03-01 00:00", "2024-03-02", 0, reports::kBadDate},
        {"empty", "", "2024-03-02", 0, reports::kBadDate},
        {"malformed start before a reversed end", "garbage", "2020-01-01", 0, reports::kBadDate},
        {"end before start", "2024-03-02", "2024-03-01", 0, reports::kEndBeforeStart},
        {"end more than a year before start", "2025-06-01", "2024-01-01", 0,
         reports::kEndBeforeStart},
        {"367 days apart", "2024-01-01", "2025-01-02", 0, reports::kSpanTooLong},
        {"the day after the end leaves the calendar", "9999-12-31", "9999-12-31", 0,
         reports::kDateOutOfRange},
        {"the start leaves the calendar", "0000-01-01", "0000-01-01", 3600,
         reports::kDateOutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { parse_date_range(c.from, c.to, c.offset); }), c.message.text())
            << c.what;
    }
}

TEST(ReportPeriod, LabelsChannelsAndPaymentMethodsExactly) {
    EXPECT_EQ(reports::channel_label("COUNTER"), "الكاشير");
    EXPECT_EQ(reports::channel_label("TABLE_QR"), "QR الترابيزة");
    EXPECT_EQ(reports::channel_label("ONLINE"), "أونلاين");
    // A channel without a label of its own gets the general one instead of an error.
    EXPECT_EQ(reports::channel_label("DELIVERY"), "أخرى");
    EXPECT_EQ(reports::payment_method_label("CASH"), "كاش");
    EXPECT_EQ(reports::payment_method_label("CREDIT_CARD"), "فيزا");
    EXPECT_EQ(reports::payment_method_label("BANK_TRANSFER"), "تحويل بنكي");
    EXPECT_EQ(reports::payment_method_label("INSTAPAY"), "إنستاباي");
    EXPECT_EQ(reports::payment_method_label("WALLET"), "فودافون كاش");
    EXPECT_EQ(reports::payment_method_label("ONLINE_PAID"), "مدفوع أونلاين");
    EXPECT_EQ(reports::payment_method_label("BALANCE"), "رصيد مدفوع مقدمًا");
    // Codes match in their exact case, so a lower-case cash falls to the same general label.
    EXPECT_EQ(reports::payment_method_label("cash"), "أخرى");
}

}  // namespace
