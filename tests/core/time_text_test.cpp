// Zone runs: these cases read or write local days and times.
#include "core/time_text.hpp"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bounds.hpp"
#include "core/time_read.hpp"
#include "support/held.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace std::chrono;

// 2024-03-05 07:08:09 UTC.
const time_text::Clock::time_point moment =
    sys_days{year{2024} / March / 5} + hours{7} + minutes{8} + seconds{9};

TEST(TimeText, UtcFormsWithTheFewestFractionDigits) {
    const std::vector<std::pair<nanoseconds, std::string>> cases{
        {nanoseconds{0}, "2024-03-05T07:08:09+00:00"},
        {milliseconds{123}, "2024-03-05T07:08:09.123+00:00"},
        {milliseconds{120}, "2024-03-05T07:08:09.120+00:00"},
        {milliseconds{500}, "2024-03-05T07:08:09.500+00:00"},
        {microseconds{123456}, "2024-03-05T07:08:09.123456+00:00"},
        {microseconds{100}, "2024-03-05T07:08:09.000100+00:00"},
        {nanoseconds{1}, "2024-03-05T07:08:09.000000001+00:00"},
        {nanoseconds{999'999'999}, "2024-03-05T07:08:09.999999999+00:00"},
    };
    for (const auto& [fraction, expected] : cases) {
        SCOPED_TRACE(expected);
        const auto t = moment + fraction;
        EXPECT_EQ(time_text::utc_rfc3339(t), expected);
        EXPECT_EQ(time_text::utc_sql(t), "2024-03-05 07:08:09");
    }
}

TEST(TimeText, MomentsBeforeTheEpoch) {
    const auto t = sys_days{year{1970} / January / 1} - nanoseconds{1};
    EXPECT_EQ(time_text::utc_rfc3339(t), "1969-12-31T23:59:59.999999999+00:00");
    EXPECT_EQ(time_text::utc_sql(t), "1969-12-31 23:59:59");
}

TEST(TimeText, LocalFormCarriesTheZoneOffset) {
    struct Case {
        const char* tz;
        std::string expected;
    };
    // POSIX zone rules count west as positive: "XXX-2" is two hours east of UTC.
    const std::vector<Case> cases{
        {"XXX-2", "2024-03-05T09:08:09.250+02:00"},  {"XXX+5", "2024-03-05T02:08:09.250-05:00"},
        {"UTC0", "2024-03-05T07:08:09.250+00:00"},   {"XXX-5:30", "2024-03-05T12:38:09.250+05:30"},
        {"XXX+10", "2024-03-04T21:08:09.250-10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        test_support::ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(time_text::local_rfc3339(moment + milliseconds{250}), c.expected);
    }
    test_support::ScopedEnv tz("TZ", "XXX-2");
    EXPECT_EQ(time_text::local_rfc3339(moment), "2024-03-05T09:08:09+02:00");
}

TEST(TimeText, NowFormsMatchTheirShapes) {
    const std::string stamp = R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})"
                              R"((\.[0-9]{3}|\.[0-9]{6}|\.[0-9]{9})?)";
    EXPECT_THAT(time_text::now_utc_rfc3339(), ::testing::MatchesRegex(stamp + R"(\+00:00)"));
    EXPECT_THAT(time_text::now_local_rfc3339(),
                ::testing::MatchesRegex(stamp + R"([+-][0-9]{2}:[0-9]{2})"));
    EXPECT_THAT(
        time_text::now_utc_sql(),
        ::testing::MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})"));
}

// The strict readers of the dates and times that enter through commands, on the edges a person
// can type: leap days, the last second, the hour that does not exist.
TEST(StrictTimeReaders, ImpossibleAndEdgeDatesAndTimes) {
    struct Case {
        std::string text;
        bool date, moment;
    };
    const std::vector<Case> dates{
        {"2024-02-29", true, true},    // a leap year
        {"2023-02-29", false, false},  // a common year
        {"2000-02-29", true, true},    // divisible by 400
        {"1900-02-29", false, false},  // by 100 only
        {"2026-02-30", false, false},
        {"2026-04-31", false, false},
        {"2026-13-01", false, false},
        {"2026-00-10", false, false},
        {"2026-01-00", false, false},
        {"2026-1-01", false, false},
        {"26-01-01", false, false},
        {"2026-12-31T23:59:59Z", false, true},  // the last second of the year
        {"2026-12-31T23:59:60Z", false, true},  // a leap second
        {"2026-12-31T24:00:00Z", false, false},
        {"2026-12-31T23:60:00Z", false, false},
        {"2026-12-31 23:59:59", false, true},
        {"2026-12-31t23:59:59.999999999+02:00", false, true},
        {"2026-12-31T23:59:59+24:00", false, false},
        {"2026-12-31T23:59", false, false},
        {"2026-12-31T23:59:59Zjunk", false, false},
        {"", false, false},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(time_text::parse_iso_date(c.text).has_value(), c.date) << c.text;
        EXPECT_EQ(time_text::is_date_or_moment(c.text), c.moment) << c.text;
    }

    const std::vector<std::pair<std::string, std::optional<int>>> clock{
        {"0:00", 0},
        {"00:00", 0},
        {"9:30", 570},
        {"23:59", 1439},
        {"24:00", std::nullopt},
        {"25:61", std::nullopt},
        {"23:60", std::nullopt},
        {"7:5", 425},
        {"123:00", std::nullopt},
        {"+1:30", std::nullopt},
        {"07:30:00", std::nullopt},
        {" 7:30", std::nullopt},
        {":30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, minute] : clock) {
        EXPECT_EQ(time_text::parse_clock_time(text), minute) << text;
    }

    for (const char* good : {"2024-7", "2024-07", "2024-12", "0001-01"}) {
        EXPECT_TRUE(time_text::parse_month_key(good).has_value()) << good;
    }
    for (const char* bad : {"25:61", "2024-13", "2024-0", "2024-007", "2024-07-01", "24-07", ""}) {
        EXPECT_FALSE(time_text::parse_month_key(bad).has_value()) << bad;
    }
}

// The door reads a blank date filter as not given and a month key as it stands.
TEST(StrictTimeReaders, TheBoundsReadTrimmedDatesAndWholeMonthKeys) {
    EXPECT_FALSE(bounds::fault(bounds::kDate, " 2024-02-29 ").has_value());
    EXPECT_FALSE(bounds::fault(bounds::kMoment, "   ").has_value());
    EXPECT_EQ(test_support::held(bounds::fault(bounds::kDate, "2026-02-30")).fmt(),
              bounds::kDate.text);
    EXPECT_EQ(test_support::held(bounds::fault(bounds::kMonth, " 2024-07")).fmt(),
              bounds::kMonth.text);
    EXPECT_EQ(test_support::held(bounds::fault(bounds::kMonth, "")).fmt(), bounds::kMonth.text);
}

// The zone runs' guard (see cmake/zone_run.cmake), which every other run filters out, as the
// machine's own zone may well be UTC there: a zone the machine cannot read leaves glibc on UTC
// without a word, and every case of the run would then prove nothing.
TEST(ZoneRun, TheZoneIsNotUtc) {
    const char* zone = std::getenv("TZ");
    ASSERT_NE(zone, nullptr) << "a zone run sets TZ";
    const time_t winter = 1705320000;  // 2024-01-15 12:00 UTC
    const time_t summer = 1721044800;  // 2024-07-15 12:00 UTC
    for (const time_t at : {winter, summer}) {
        struct tm local {};
        ASSERT_NE(localtime_r(&at, &local), nullptr);
        EXPECT_NE(local.tm_gmtoff, 0) << "TZ=" << zone << " reads as UTC at " << at;
    }
}

}  // namespace
