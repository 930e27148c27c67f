// Zone runs: these cases read or write local days and times.
#include "application/owner_details/report_days.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/shift_rows.hpp"

namespace {

using owner_details::ReportDays;

// Checks which local calendar days mark_report_days_dirty writes as "dirty" into
// connector_report_sync, and how many rows it reports, for the days of a shift or of an order. A
// case sets TZ, stores a shift or order with chosen UTC times through the fixture's helpers, marks
// its days, and reads the table back as one string. TZ must be set before the marking, since the
// same stored time falls on different days in different zones. The later cases cover times that
// don't parse, ids with no row, and the time stamped on a marked day.
class ReportDaysMarker : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");

    std::int64_t shift(std::string opened, std::string closed) {
        // The fields are evaluated in the order written, so closed.empty() is read before closed
        // is moved from. An empty closing time makes the shift OPEN.
        return test_support::insert_shift(*conn, {.cashier_id = cashier,
                                                  .status = closed.empty() ? "OPEN" : "CLOSED",
                                                  .opened_at = std::move(opened),
                                                  .closed_at = std::move(closed)});
    }
    std::int64_t order(const std::string& created_at) {
        const auto id = test_support::insert_sale(*conn, shift("2026-01-01 08:00:00", ""), cashier,
                                                  "CREDIT_CARD", 100);
        // The sale is inserted first and its creation time overwritten afterwards, so the test
        // decides the day.
        db::run(*conn, "UPDATE orders SET created_at = ?1 WHERE id = ?2", created_at, id);
        return id;
    }
    std::string days() {
        // group_concat gives NULL over no rows, so COALESCE turns an empty table into an empty
        // string. The inner ORDER BY puts the days in date order.
        return text(
            "SELECT COALESCE(group_concat(day || ' ' || hash, ','), '') FROM "
            "(SELECT * FROM connector_report_sync ORDER BY day)");
    }
};

TEST_F(ReportDaysMarker, MarksTheLocalDaysOfAShift) {
    struct Case {
        const char* what;
        const char* tz;
        std::string opened, closed;
        int rows;
        std::string days;
    };
    // POSIX zone strings count westward, so "EET-2" is two hours ahead of UTC: 22:30 becomes 00:30
    // on 2 March. "EST+5" is five hours behind: 02:00 becomes 21:00 on 28 February, while 07:00
    // becomes 02:00 on 1 March, hence two days.
    const std::vector<Case> cases = {
        {"opened and closed on one day", "UTC", "2026-03-01 08:00:00", "2026-03-01 16:00:00", 1,
         "2026-03-01 dirty"},
        {"over midnight", "UTC", "2026-03-01 23:00:00", "2026-03-02 01:00:00", 2,
         "2026-03-01 dirty,2026-03-02 dirty"},
        {"two hours ahead of UTC, 22:30 UTC is the next day", "EET-2", "2026-03-01 22:30:00",
         "2026-03-01 23:00:00", 1, "2026-03-02 dirty"},
        {"behind UTC, an early UTC time is the day before", "EST+5", "2026-03-01 02:00:00",
         "2026-03-01 07:00:00", 2, "2026-02-28 dirty,2026-03-01 dirty"},
        {"a shift not closed yet marks its opening day only", "UTC", "2026-03-01 08:00:00", "", 1,
         "2026-03-01 dirty"},
        {"a closing time that does not read as a time marks nothing", "UTC", "2026-03-01 08:00:00",
         "soon", 1, "2026-03-01 dirty"},
        {"RFC 3339 times read the same", "UTC", "2026-03-01T08:00:00+00:00",
         "2026-03-02T00:00:00.5+00:00", 2, "2026-03-01 dirty,2026-03-02 dirty"},
    };
    for (const auto& c : cases) {
        // Days marked by the case before would otherwise show up in this one's string.
        conn->exec("DELETE FROM connector_report_sync");
        test_support::ScopedEnv tz("TZ", c.tz);
        const auto id = shift(c.opened, c.closed);
        EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_shift(id)), c.rows)
            << c.what;
        EXPECT_EQ(days(), c.days) << c.what;
        // days() can't show a row whose day is NULL, because joining with NULL gives NULL and
        // group_concat skips it. This count catches such a row.
        EXPECT_EQ(count("SELECT COUNT(*) FROM connector_report_sync WHERE day IS NULL"), 0)
            << c.what;
    }
}

TEST_F(ReportDaysMarker, MarksTheDayOfAnOrder) {
    test_support::ScopedEnv tz("TZ", "UTC");
    const auto id = order("2026-04-05 12:00:00");
    EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_order(id)), 1);
    EXPECT_EQ(days(), "2026-04-05 dirty");
    // Month 13 and hour 99 make no valid time. The row marked above stays, so the table still
    // holds one row at the end.
    db::run(*conn, "UPDATE orders SET created_at = '2026-13-45 99:00:00' WHERE id = ?1", id);
    EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_order(id)), 0)
        << "a time that does not read marks no day";
    EXPECT_EQ(count("connector_report_sync"), 1);
}

TEST_F(ReportDaysMarker, AMarkedDayRenewsItsTimeAndAnUnknownIdMarksNothing) {
    test_support::ScopedEnv tz("TZ", "UTC");
    db::run(*conn,
            "INSERT INTO connector_report_sync (day, hash, pushed_at) "
            "VALUES ('2026-03-01', 'cafe', '2026-03-01 20:00:00')");
    const auto id = shift("2026-03-01 08:00:00", "2026-03-01 16:00:00");
    // The second pass meets a day that is already dirty and must still report one row.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_shift(id)), 1);
    }
    // The comparison is between strings: the seeded "2026-03-01 20:00:00" sorts before
    // "2026-03-02" and would give 0, so 1 means the time was replaced.
    EXPECT_EQ(text("SELECT hash || ' ' || (pushed_at > '2026-03-02') FROM connector_report_sync"),
              "dirty 1");
    EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_shift(id + 50)), 0);
    EXPECT_EQ(owner_details::mark_report_days_dirty(*conn, ReportDays::of_order(77)), 0);
    EXPECT_EQ(count("connector_report_sync"), 1);
}

TEST_F(ReportDaysMarker, ANewDayTakesTheTimeOfMarking) {
    test_support::ScopedEnv tz("TZ", "UTC");
    const auto id = shift("2026-03-01 08:00:00", "2026-03-01 16:00:00");
    owner_details::mark_report_days_dirty(*conn, ReportDays::of_shift(id));
    // strftime('%s') reads pushed_at as UTC seconds. The 60 second margin allows for time passing
    // between the marking and this query.
    EXPECT_EQ(value("SELECT abs(strftime('%s', 'now') - strftime('%s', pushed_at)) < 60 "
                    "FROM connector_report_sync"),
              1);
}

}  // namespace
