/*
 * Covers attendance edited by hand: saving, deleting and listing records against a fixed present
 * moment, so that the rules on future times and open records give the same result on each run. A
 * save without an id adds a record and one with an id corrects it; times are stored in UTC to the
 * whole second, and the edits leave audit rows. The offset in seconds decides which local month a
 * clock-in belongs to, and a payroll payment freezes that month for its employee. Saves that
 * succeed stay in the table, so later checks in the same test build on them.
 */
#include "application/hr/attendance.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::error_text;

const auto kNow = hr::parse_instant("2024-05-20T12:00:00Z");
// Seconds to add to UTC for local time: 22:30Z becomes 00:30 on the next day.
constexpr long kCairo = 2 * 3600;

class HrAttendance : public test_support::MigratedFile {
protected:
    std::int64_t owner = add_user("o", "OWNER");
    std::int64_t sara = add_user("sara", "CASHIER");
    std::int64_t omar = add_user("omar", "CASHIER");

    void save(const hr::ManualAttendanceDto& in, long offset = 0) {
        hr::save_attendance(*conn, caller(owner), in, offset, kNow);
    }
    // Answers "no error" when nothing is thrown, and the record has then really been saved.
    std::string save_error(const hr::ManualAttendanceDto& in, long offset = 0) {
        return error_text([&] { save(in, offset); });
    }
    // The amounts are all zero because a payment row for this user and period is enough to freeze
    // the month.
    void pay(std::int64_t user, std::string_view period) {
        conn->exec(fmt::format(
            "INSERT INTO payroll_payments (user_id, period, pay_type, days_worked, "
            "worked_minutes, base_cents, bonuses_cents, deductions_cents, advances_cents, "
            "net_cents, paid_at, paid_by) VALUES ({}, '{}', 'MONTHLY', 0, 0, 0, 0, 0, 0, 0, "
            "'2024-06-01T00:00:00Z', {})",
            user, period, owner));
    }
    // In SQL, joining text to NULL gives NULL, and group_concat skips NULLs, so without IFNULL an
    // open record or one without a note would vanish from the result. The inner query is there to
    // put the records in id order.
    std::string rows() {
        return text(
            "SELECT group_concat(user_id || ' ' || clock_in_at || '>' || "
            "IFNULL(clock_out_at, 'open') || ' ' || source || ' ' || IFNULL(note, '-'), ' | ') "
            "FROM (SELECT * FROM attendance_records ORDER BY id)");
    }
};

TEST_F(HrAttendance, AddsCorrectsAndDeletesByHand) {
    // One save shows three conversions: 09:30 at +03:00 becomes 06:30Z, the milliseconds are
    // dropped and the note is trimmed.
    save({std::nullopt, sara, "2024-05-01T09:30:00+03:00", "2024-05-01T14:30:00.000Z", " forgot "});
    EXPECT_EQ(rows(),
              fmt::format("{} 2024-05-01T06:30:00Z>2024-05-01T14:30:00Z MANUAL forgot", sara));
    const auto id = value("SELECT id FROM attendance_records");
    // A new record is audited under the entity id "new", a corrected one under its own id. The
    // details are compared as exact text, so the order of the keys counts; the doubled braces are
    // how fmt writes a single one.
    EXPECT_EQ(audits().back(),
              (test_support::AuditRow{owner, "HR_ATTENDANCE_EDITED", "attendance_records", "new",
                                      fmt::format(R"({{"clockIn":"2024-05-01T06:30:00Z",)"
                                                  R"("clockOut":"2024-05-01T14:30:00Z",)"
                                                  R"("note":"forgot","userId":{}}})",
                                                  sara)}));

    // Correcting never counts the row as overlapping itself; without a clock-out it re-opens.
    save({id, sara, "2024-05-01T07:00:00Z", std::nullopt, "wrong time"});
    EXPECT_EQ(rows(), fmt::format("{} 2024-05-01T07:00:00Z>open MANUAL wrong time", sara));
    EXPECT_EQ(audits().back().entity_id, std::to_string(id));
    EXPECT_EQ(audits().back().details.find(R"("clockOut":null)") != std::string::npos, true);

    EXPECT_EQ(save_error({id, omar, "2024-05-01T07:00:00Z", std::nullopt, "x"}),
              "سجل الحضور غير موجود.")
        << "a row is corrected only under its own employee";
    EXPECT_EQ(save_error({std::nullopt, sara, "2024-05-02T07:00:00Z", "2024-05-02T08:00:00Z", "x"}),
              "هذا الوقت يتداخل مع سجل حضور آخر لنفس الموظف.")
        << "the open row reaches past every instant";

    // The audit row of a deletion keeps the clock-in and the employee, which can no longer be read
    // from the table afterwards.
    hr::delete_attendance(*conn, caller(owner), id, 0);
    EXPECT_EQ(count("attendance_records"), 0);
    EXPECT_EQ(audits().back(),
              (test_support::AuditRow{
                  owner, "HR_ATTENDANCE_DELETED", "attendance_records", std::to_string(id),
                  fmt::format(R"({{"clockIn":"2024-05-01T07:00:00Z","userId":{}}})", sara)}));
    EXPECT_EQ(error_text([&] { hr::delete_attendance(*conn, caller(owner), id, 0); }),
              "سجل الحضور غير موجود.");
}

TEST_F(HrAttendance, RefusesSavesInTheOrderOfItsRules) {
    // The last two cases below collide with this record; the others use times that are clear of
    // it.
    save({std::nullopt, sara, "2024-05-10T08:00:00Z", "2024-05-10T16:00:00Z", "day"});
    using M = hr::ManualAttendanceDto;
    // Times are cut to whole seconds before they are compared: 09:00:00.1 and 09:00:00.6 both
    // become 09:00:00, so the clock-out is not after the clock-in. With the present at 12:00, a
    // clock-in at 12:06 is refused, while 12:04 is accepted further down. In the last case an open
    // record from 07:00 has no end, so it runs into the one that starts at 08:00.
    const struct {
        const char* what;
        M in;
        std::string text;
    } cases[] = {
        {"no seconds, no offset", M{{}, sara, "2024-05-01 09:30", {}, "n"},
         "صيغة الوقت غير صحيحة."},
        {"equal times", M{{}, sara, "2024-05-01T09:00:00Z", "2024-05-01T09:00:00Z", "n"},
         "وقت الانصراف يجب أن يكون بعد وقت الحضور."},
        {"inside one second", M{{}, sara, "2024-05-01T09:00:00.1Z", "2024-05-01T09:00:00.6Z", "n"},
         "وقت الانصراف يجب أن يكون بعد وقت الحضور."},
        {"a second past 24 hours", M{{}, sara, "2024-05-01T09:00:00Z", "2024-05-02T09:00:01Z", "n"},
         "المدة لا يمكن أن تزيد عن 24 ساعة في سجل واحد."},
        {"six minutes ahead", M{{}, sara, "2024-05-20T12:06:00Z", {}, "n"},
         "لا يمكن تسجيل حضور في المستقبل."},
        {"a blank note", M{{}, sara, "2024-05-01T09:00:00Z", {}, " \t"}, "يلزم كتابة سبب التعديل."},
        {"from 15:59 beside 08:00-16:00",
         M{{}, sara, "2024-05-10T15:59:00Z", "2024-05-10T20:00:00Z", "n"},
         "هذا الوقت يتداخل مع سجل حضور آخر لنفس الموظف."},
        {"an open row from 07:00", M{{}, sara, "2024-05-10T07:00:00Z", {}, "n"},
         "هذا الوقت يتداخل مع سجل حضور آخر لنفس الموظف."},
    };
    for (const auto& c : cases) EXPECT_EQ(save_error(c.in), c.text) << c.what;

    // Starts at the very second the first record ends: records that only touch do not overlap.
    EXPECT_EQ(save_error({{}, sara, "2024-05-10T16:00:00Z", "2024-05-10T20:00:00Z", "n"}),
              "no error");
    EXPECT_EQ(save_error({{}, sara, "2024-05-11T09:00:00Z", "2024-05-12T09:00:00Z", "n"}),
              "no error")
        << "exactly 24 hours";
    // Leaves an open record for this employee, which the checks after it rely on.
    EXPECT_EQ(save_error({{}, omar, "2024-05-20T12:04:00Z", {}, "n"}), "no error")
        << "four minutes ahead";
    // This would overlap the open record from 12:04 the day before as well, so the answer shows
    // that the future is checked before the overlap.
    EXPECT_EQ(save_error({{}, omar, "2024-05-21T12:04:00Z", {}, "n"}),
              "لا يمكن تسجيل حضور في المستقبل.");
    // A second open row always overlaps the first, which reaches past every instant.
    EXPECT_EQ(save_error({{}, omar, "2024-04-01T08:00:00Z", "", "n"}),
              "هذا الوقت يتداخل مع سجل حضور آخر لنفس الموظف.");
    // Past that check (a damaged open row whose clock-in sorts after every time), the table's
    // one open row per employee still holds, in words the owner reads.
    const auto damaged = add_user("damaged", "CASHIER");
    // Written straight into the table because a save would refuse a clock-in this far in the
    // future.
    db::run(*conn,
            "INSERT INTO attendance_records (user_id, clock_in_at, source) "
            "VALUES (?1, '9999-12-31T00:00:00Z', 'PIN')",
            damaged);
    EXPECT_EQ(save_error({{}, damaged, "2024-05-01T08:00:00Z", {}, "n"}),
              "الموظف لديه حضور مفتوح بالفعل. يلزم إغلاقه أولًا.");
}

TEST_F(HrAttendance, APaidMonthIsFrozenBothWays) {
    save({{}, sara, "2024-05-10T08:00:00Z", "2024-05-10T16:00:00Z", "may"}, kCairo);
    const auto may = value("SELECT id FROM attendance_records");
    // Paid only after the record is in: the save above would be refused once the payment exists.
    pay(sara, "2024-05");
    const std::string paid = "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله.";

    EXPECT_EQ(save_error({{}, sara, "2024-05-12T08:00:00Z", "2024-05-12T09:00:00Z", "n"}, kCairo),
              paid)
        << "into the paid month";
    // April is not paid, but moving the record there would take its hours out of May, so the month
    // it leaves is checked as well as the one it enters.
    EXPECT_EQ(save_error({may, sara, "2024-04-10T08:00:00Z", "2024-04-10T16:00:00Z", "n"}, kCairo),
              paid)
        << "out of the paid month";
    EXPECT_EQ(error_text([&] { hr::delete_attendance(*conn, caller(owner), may, kCairo); }), paid);
    // 22:30 UTC on 30 April is already May in Cairo.
    EXPECT_EQ(save_error({{}, sara, "2024-04-30T22:30:00Z", "2024-04-30T23:00:00Z", "n"}, kCairo),
              paid);
    // 21:30Z is 23:30 on 30 April in local time, still in the unpaid month; one hour later it
    // would be May.
    EXPECT_EQ(save_error({{}, sara, "2024-04-30T21:30:00Z", "2024-04-30T21:45:00Z", "n"}, kCairo),
              "no error");
    EXPECT_EQ(save_error({{}, omar, "2024-05-12T08:00:00Z", "2024-05-12T09:00:00Z", "n"}, kCairo),
              "no error")
        << "another employee's May is open";
    EXPECT_EQ(text("SELECT clock_in_at FROM attendance_records WHERE id = " + std::to_string(may)),
              "2024-05-10T08:00:00Z");
}

TEST_F(HrAttendance, ListsAMonthNewestFirstWithMinutes) {
    // The night record starts at 00:30 on 1 May local time, so it belongs to May with +2 hours and
    // to April with an offset of 0. Minutes are rounded down: 8 hours and 59 seconds give 480, and
    // 59 seconds give 0. The open record counts up to the fixed present, 11:00:30 to 12:00:00,
    // which gives 59.
    save({{}, sara, "2024-04-30T22:30:00Z", "2024-05-01T06:30:59Z", "night"});
    save({{}, sara, "2024-05-02T08:00:00Z", "2024-05-02T08:00:59Z", "short"});
    save({{}, omar, "2024-05-20T11:00:30Z", {}, "open"});
    save({{}, omar, "2024-04-29T10:00:00Z", "2024-04-29T11:00:00Z", "april"});
    const auto list =
        hr::list_attendance(*conn, caller(owner), "2024-5", std::nullopt, kCairo, kNow);
    std::vector<std::string> seen;
    for (const auto& a : list) seen.push_back(fmt::format("{} {}", *a.note, a.minutes));
    // The records were not saved in this order, so it can only come from the clock-in times.
    EXPECT_EQ(seen, (std::vector<std::string>{"open 59", "short 0", "night 480"}));
    EXPECT_EQ(list.front().clock_out_at, std::nullopt);
    EXPECT_EQ(list.front().full_name, "Full omar");
    EXPECT_EQ(hr::list_attendance(*conn, caller(owner), "2024-05", omar, kCairo, kNow).size(), 1U);
    // With no offset April gains the night record, which began at 22:30Z on the 30th, beside the
    // one of 29 April.
    EXPECT_EQ(hr::list_attendance(*conn, caller(owner), "2024-04", std::nullopt, 0, kNow).size(),
              2U);

    // A stored time that cannot be read makes the whole list fail; the record is not skipped or
    // counted as 0 minutes.
    conn->exec("UPDATE attendance_records SET clock_out_at = 'soon' WHERE note = 'short'");
    EXPECT_EQ(error_text([&] {
                  hr::list_attendance(*conn, caller(owner), "2024-05", std::nullopt, kCairo, kNow);
              }),
              "صيغة الوقت غير صحيحة.");
}

TEST_F(HrAttendance, OthersNeedTheStaffScreen) {
    const auto cashier = caller_with_screens(sara, {"POS"});
    // No record with id 1 exists here, yet the answer is a refusal of access and not "not found",
    // so the right is checked before the record is looked up.
    EXPECT_EQ(test_support::error_kind([&] { hr::delete_attendance(*conn, cashier, 1, 0); }),
              core::AppError::Kind::AccessDenied);
}

}  // namespace
