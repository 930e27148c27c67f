/*
 * Drives the HR commands by name with JSON arguments and checks their answers, from clocking in by
 * PIN to a paid month that refuses changes. Both tests run on a clock fixed at one morning, so
 * times, worked minutes and pay come out as exact values. The first test is one chain whose order
 * matters: attendance gives the minutes, the profile gives the rate, the payroll joins them with
 * the bonus, and paying freezes the result. The second covers refusals by role, session, amount
 * and argument shape.
 */
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/hr/rules.hpp"
#include "core/time_read.hpp"
#include "core/time_text.hpp"
#include "support/command_calls.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The 10th at 08:00 UTC lies far enough inside the month that no zone offset moves it out of May.
const auto kMorning = hr::parse_instant("2024-05-10T08:00:00Z");

class HrCommands : public test_support::CommandCalls {
protected:
    // The month the machine's zone puts the morning in.
    std::string month() {
        // Commands take the month as an argument, so it is worked out with the local offset at
        // that instant rather than cut from the UTC text.
        return hr::period_of(kMorning, time_text::local_offset_seconds(kMorning));
    }

    // Stands still until a test calls set(), which is why answered times can be compared to the
    // second.
    time_text::FixedClock clock{kMorning};
};

// Two employees clock by PIN, the owner corrects one record, adds a bonus, runs the payroll and
// pays one row; that month is then frozen for that employee.
TEST_F(HrCommands, FromTheClockToAFrozenMonth) {
    const auto owner = h.session("OWNER");
    const auto sara = h.add_user("sara", "CASHIER", "2468");
    const auto omar = h.add_user("omar", "CASHIER", "1357");

    // The same call toggles: a first one answers IN, the next one OUT. It takes a name and PIN
    // instead of a session token.
    EXPECT_EQ(data("hr_clock", {{"username", "sara"}, {"pin", "2468"}})["action"], "IN");
    // The leading space is deliberate: the name is still matched to omar.
    EXPECT_EQ(data("hr_clock", {{"username", " omar"}, {"pin", "1357"}})["action"], "IN");
    // A wrong PIN must not toggle the attendance either; the single row expected for Omar below
    // depends on that.
    EXPECT_EQ(error("hr_clock", {{"username", "omar"}, {"pin", "0000"}}),
              json({{"code", "HR_ERROR"}, {"message", "اسم المستخدم أو رمز الدخول غير صحيح."}}));
    // The extra 30 seconds show that part minutes are dropped: 28830 s is 480.5 minutes and 480 is
    // answered.
    clock.set(kMorning + 8h + 30s);
    const auto out = data("hr_clock", {{"username", "sara"}, {"pin", "2468"}});
    EXPECT_EQ(out, json({{"action", "OUT"},
                         {"userId", sara},
                         {"fullName", "Full sara"},
                         {"at", "2024-05-10T16:00:30Z"},
                         {"workedMinutes", 480}}));
    data("hr_clock", {{"username", "omar"}, {"pin", "1357"}});

    // Read after Omar has clocked out, so the row holds the clockOutAt that the correction sends
    // back unchanged.
    const auto rows = data("hr_list_attendance",
                           {{"sessionToken", owner}, {"period", month()}, {"userId", omar}});
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0]["source"], "PIN");
    // Omar came an hour late.
    EXPECT_EQ(data("hr_save_attendance", {{"sessionToken", owner},
                                          {"input",
                                           {{"id", rows[0]["id"]},
                                            {"userId", omar},
                                            {"clockInAt", "2024-05-10T09:00:00Z"},
                                            {"clockOutAt", rows[0]["clockOutAt"]},
                                            {"note", "came late"}}}}),
              json());
    // The profile is saved after the hours were worked, and the payroll still prices them with its
    // rate.
    data("hr_upsert_profile", {{"sessionToken", owner},
                               {"input",
                                {{"userId", omar},
                                 {"jobTitle", "Barista"},
                                 {"payType", "HOURLY"},
                                 {"monthlySalaryCents", 0},
                                 {"hourlyRateCents", 3000}}}});
    // The answer is the bare id of the new adjustment, kept for the attempt to cancel it after
    // payment.
    const std::int64_t bonus = data("hr_add_adjustment", {{"sessionToken", owner},
                                                          {"input",
                                                           {{"userId", omar},
                                                            {"kind", "BONUS"},
                                                            {"amountCents", 5000},
                                                            {"period", month()},
                                                            {"note", "busy day"}}}});
    EXPECT_GT(bonus, 0);
    const auto adjustments =
        data("hr_list_adjustments", {{"sessionToken", owner}, {"period", month()}});
    ASSERT_EQ(adjustments.size(), 1u) << adjustments.dump();
    EXPECT_EQ(adjustments[0]["id"], bonus);
    EXPECT_EQ(adjustments[0]["userId"], omar);
    EXPECT_EQ(adjustments[0]["kind"], "BONUS");
    EXPECT_EQ(adjustments[0]["amountCents"], 5000);
    EXPECT_EQ(adjustments[0]["note"], "busy day");

    const auto payroll = data("hr_payroll", {{"sessionToken", owner}, {"period", month()}});
    // Found by user, not by position. Without a match this stays null, and the comparisons of
    // amounts below fail instead of reading another employee's row.
    json omar_row;
    for (const auto& r : payroll)
        if (r["userId"] == omar) omar_row = r;
    // 09:00:00 to 16:00:30 is 420 whole minutes, or 7 hours; at 3000 cents an hour the base is
    // 21000, and the 5000 bonus makes 26000 net.
    EXPECT_EQ(omar_row["workedMinutes"], 420);
    EXPECT_EQ(omar_row["baseCents"], 21000);
    EXPECT_EQ(omar_row["bonusesCents"], 5000);
    EXPECT_EQ(omar_row["netCents"], 26000);
    EXPECT_TRUE(omar_row["paidAt"].is_null());

    const auto paid =
        data("hr_mark_paid", {{"sessionToken", owner}, {"userId", omar}, {"period", month()}});
    EXPECT_EQ(paid["paidAt"], "2024-05-10T16:00:30Z");
    EXPECT_EQ(paid["netCents"], 26000);

    // Shared by the two attempts to change the paid month; paying twice has the same code but a
    // shorter sentence.
    const json frozen = {{"code", "HR_ERROR"},
                         {"message", "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله."}};
    EXPECT_EQ(error("hr_cancel_adjustment", {{"sessionToken", owner}, {"id", bonus}}), frozen);
    EXPECT_EQ(error("hr_delete_attendance", {{"sessionToken", owner}, {"id", rows[0]["id"]}}),
              frozen);
    EXPECT_EQ(
        error("hr_mark_paid", {{"sessionToken", owner}, {"userId", omar}, {"period", month()}}),
        json({{"code", "HR_ERROR"}, {"message", "مرتب هذا الشهر تم صرفه بالفعل."}}));
    // Sara's month stays open.
    EXPECT_EQ(data("hr_add_adjustment", {{"sessionToken", owner},
                                         {"input",
                                          {{"userId", sara},
                                           {"kind", "DEDUCTION"},
                                           {"amountCents", 100},
                                           {"period", month()},
                                           {"note", "x"}}}})
                  .is_number_integer(),
              true);
    // Each change of the owner is audited once, in order; clocking by PIN is not.
    std::vector<std::string> actions;
    for (const auto& a : h.audits()) actions.push_back(a.action);
    // The refused cancel, delete and second payment leave no entry. The last HR_ADJUSTMENT_ADDED
    // is Sara's deduction.
    EXPECT_EQ(actions, (std::vector<std::string>{"HR_ATTENDANCE_EDITED", "HR_PROFILE_UPDATED",
                                                 "HR_ADJUSTMENT_ADDED", "HR_PAYROLL_PAID",
                                                 "HR_ADJUSTMENT_ADDED"}));
}

TEST_F(HrCommands, RolesSessionsAndArguments) {
    const auto cashier = h.session("CASHIER");
    const auto manager = h.session("MANAGER");
    EXPECT_EQ(error("hr_list_employees", {{"sessionToken", cashier}}),
              json({{"code", "HR_ERROR"}, {"message", "هذه العملية متاحة لحساب المدير فقط."}}));
    EXPECT_EQ(error("hr_list_employees", {{"sessionToken", manager}})["code"], "HR_ERROR");
    // An unknown token fails as a session, with a different code from a known user whose role is
    // refused.
    EXPECT_EQ(error("hr_payroll", {{"sessionToken", "nope"}, {"period", "2024-05"}})["code"],
              "AUTH_ERROR");
    {
        // The braces give the connection back before the next command runs.
        auto conn = h.state.db.lock();
        conn->exec(
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('MANAGER', 'HR', 1, '2026-01-01 00:00:00')");
    }
    // The token is the one refused above, so the grant takes effect without a new login. No
    // profile was saved here, so MONTHLY is what an employee without one shows.
    const auto list = data("hr_list_employees", {{"sessionToken", manager}});
    EXPECT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0]["payType"], "MONTHLY");
    EXPECT_TRUE(list[0]["clockedInSince"].is_null());
    // The arguments have the right shape, so this refusal comes from the command's own check of
    // the amount.
    EXPECT_EQ(error("hr_upsert_profile", {{"sessionToken", manager},
                                          {"input",
                                           {{"userId", 1},
                                            {"jobTitle", "x"},
                                            {"payType", "HOURLY"},
                                            {"monthlySalaryCents", 0},
                                            {"hourlyRateCents", -1}}}})["message"],
              "المبلغ لا يمكن أن يكون سالبًا.");
    // Uses h.call because a call whose arguments do not fit is rejected outright, not answered
    // with an error code. The input has a null note and no id or clockOutAt.
    const auto rejected = h.call(
        "hr_save_attendance",
        {{"sessionToken", manager},
         {"input", {{"userId", 1}, {"clockInAt", "2024-05-01T08:00:00Z"}, {"note", nullptr}}}});
    EXPECT_TRUE(rejected.rejected) << rejected.body;
    EXPECT_TRUE(h.call("hr_clock", {{"username", "x"}}).rejected);
}

}  // namespace
