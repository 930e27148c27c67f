/*
 * Checks how a month's payroll is worked out from profiles, attendance, adjustments and orders,
 * and how paying an employee turns the computed row into a stored one. From then on the month is
 * answered from payroll_payments, whatever happens to its sources, and its adjustments can no
 * longer be changed. The fixture has an hourly and a monthly employee, an owner without a profile
 * and an inactive user, with the offset and the present moment fixed. Further tests cover refused
 * input and the rule that a change does not stand without its audit row.
 */
#include "application/hr/payroll.hpp"

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/hr/adjustments.hpp"
#include "application/hr/employees.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::error_text;

// Lies after the end of May and inside June, so May is a finished month and June a running one.
const auto kPayrollNow = hr::parse_instant("2024-06-15T12:00:00Z");
constexpr long kCairoOffset = 2 * 3600;

class HrPayroll : public test_support::MigratedFile {
protected:
    std::int64_t owner = add_user("o", "OWNER");
    std::int64_t hourly = add_user("h", "CASHIER");
    std::int64_t monthly = add_user("m", "MANAGER");
    std::int64_t gone = add_user("g", "CASHIER", "1234", false);

    void SetUp() override {
        // The hourly employee earns 1000 cents an hour and the monthly one 900000 cents a month;
        // the other two users get no profile.
        profile(hourly, "HOURLY", 0, 1000);
        profile(monthly, "MONTHLY", 900000, 0);
    }
    // The spaces around the job title are there on purpose: a test expects it back trimmed.
    void profile(std::int64_t user, std::string pay, std::int64_t salary, std::int64_t rate) {
        hr::upsert_profile(*conn, caller(owner),
                           {user, " Barista ", std::nullopt, std::nullopt, std::move(pay), salary,
                            rate, std::nullopt});
    }
    // Goes round the rules for clocking and for manual edits, so a test can also add records to a
    // month that is already paid. Without an out time the record stays open.
    void attend(std::int64_t user, std::string in, std::optional<std::string> out) {
        db::run(*conn,
                "INSERT INTO attendance_records (user_id, clock_in_at, clock_out_at, source) "
                "VALUES (?1, ?2, ?3, 'PIN')",
                user, in, out);
    }
    void adjust(std::int64_t user, std::string kind, std::int64_t cents, std::string period) {
        hr::add_adjustment(*conn, caller(owner),
                           {user, std::move(kind), cents, std::move(period), "n"}, kCairoOffset);
    }
    // Keyed by user so that a test can look up one row; at() throws when that user has no row in
    // the month.
    std::map<std::int64_t, hr::PayrollRowDto> payroll(std::string_view period) {
        std::map<std::int64_t, hr::PayrollRowDto> out;
        for (auto& r : hr::compute_payroll(*conn, caller(owner), period, kCairoOffset, kPayrollNow))
            out.emplace(r.user_id, r);
        return out;
    }
};

TEST_F(HrPayroll, ComputesEachKindOfRow) {
    // May in Cairo: 2024-04-30T22:00Z to 2024-05-31T22:00Z.
    attend(hourly, "2024-04-30T20:00:00Z", "2024-05-01T04:00:00Z");  // 22:00-06:00 local
    // This pair shows that the rounding is done record by record: 1 + 1 minutes, where adding the
    // seconds first would give 3.
    attend(hourly, "2024-05-10T08:00:00Z", "2024-05-10T08:01:30Z");  // 90 s
    attend(hourly, "2024-05-10T09:00:00Z", "2024-05-10T09:01:30Z");  // 90 s, the same day
    // The month ends at 22:00Z, so May gets one hour, 60 minutes, and June the other three, 180
    // minutes.
    attend(hourly, "2024-05-31T21:00:00Z", "2024-06-01T01:00:00Z");  // clipped at the end
    adjust(monthly, "BONUS", 5000, "2024-05");
    // The month without its leading zero is the same month as "2024-05".
    adjust(monthly, "DEDUCTION", 2000, "2024-5");
    adjust(monthly, "ADVANCE", 100000, "2024-05");
    adjust(gone, "BONUS", 100, "2024-04");
    // Added and cancelled at once: the 999 cents must not show up in the bonuses expected below.
    hr::cancel_adjustment(
        *conn, caller(owner),
        hr::add_adjustment(*conn, caller(owner), {monthly, "BONUS", 999, "2024-05", "typo"},
                           kCairoOffset));
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = hourly});
    const auto order = test_support::insert_sale(*conn, shift, hourly, "CASH", 4500);
    db::run(*conn, "UPDATE orders SET created_at = '2024-05-20T10:00:00.5+00:00' WHERE id = ?1",
            order);
    const auto late = test_support::insert_sale(*conn, shift, hourly, "CASH", 700);
    // Exactly the month's end, 00:00 on 1 June in local time. The end is exclusive, so these 700
    // cents are not among May's sales. The two orders also carry their times in different forms.
    db::run(*conn, "UPDATE orders SET created_at = '2024-05-31 22:00:00' WHERE id = ?1", late);

    const auto may = payroll("2024-05");
    ASSERT_EQ(may.size(), 3U) << "the inactive user with nothing in May is left out";
    const auto& h = may.at(hourly);
    EXPECT_EQ(h.pay_type, "HOURLY");
    EXPECT_EQ(h.job_title, "Barista");
    // 360 of the night shift after local midnight, 1 + 1 for the two short ones (each drops
    // its own half minute), 60 up to the month's end; days: 1, 10 and 31 May.
    EXPECT_EQ(h.worked_minutes, 422);
    EXPECT_EQ(h.days_worked, 3);
    // 422 minutes at 1000 cents an hour are 7033.33 cents, rounded down.
    EXPECT_EQ(h.base_cents, 7033);
    EXPECT_EQ(h.net_cents, h.base_cents);
    EXPECT_EQ(h.orders_count, 1);
    EXPECT_EQ(h.sales_cents, 4500);
    EXPECT_EQ(h.paid_at, std::nullopt);

    const auto& m = may.at(monthly);
    // This employee has no attendance at all in May and still gets the full salary.
    EXPECT_EQ(m.base_cents, 900000) << "a monthly salary is not prorated";
    EXPECT_EQ(m.bonuses_cents, 5000);
    EXPECT_EQ(m.deductions_cents, 2000);
    EXPECT_EQ(m.advances_cents, 100000);
    // 900000 + 5000 - 2000 - 100000: an advance is taken off just as a deduction is.
    EXPECT_EQ(m.net_cents, 803000);
    EXPECT_EQ(may.at(owner).base_cents, 0) << "no profile: monthly at 0";

    EXPECT_EQ(payroll("2024-04").count(gone), 1U) << "an adjustment keeps the inactive user";
    // June: the clipped night's last hour.
    EXPECT_EQ(payroll("2024-06").at(hourly).worked_minutes, 180);
}

TEST_F(HrPayroll, AnOpenRecordCountsUpToNowOrTheMonthsEnd) {
    attend(hourly, "2024-05-31T20:00:00Z", std::nullopt);
    // From 20:00Z to the month's end at 22:00Z, although the record is still open in June.
    EXPECT_EQ(payroll("2024-05").at(hourly).worked_minutes, 120);
    // From 22:00Z on 31 May to the fixed present, 12:00Z on 15 June: 14 days and 14 hours.
    EXPECT_EQ(payroll("2024-06").at(hourly).worked_minutes, (14 * 24 + 14) * 60);
}

TEST_F(HrPayroll, PayingFreezesTheStoredRow) {
    attend(hourly, "2024-05-10T08:00:00Z", "2024-05-10T09:01:00Z");
    adjust(hourly, "BONUS", 300, "2024-05");
    // The month is given without its leading zero but stored as "2024-05", so that later look-ups
    // find it.
    const auto paid =
        hr::mark_paid(*conn, caller(owner), hourly, "2024-5", kCairoOffset, kPayrollNow);
    EXPECT_EQ(paid.paid_at, "2024-06-15T12:00:00Z");
    // 61 minutes at 1000 cents an hour are 1016.67 cents, rounded down; the bonus of 300 makes
    // 1316.
    EXPECT_EQ(paid.base_cents, 1016);
    EXPECT_EQ(paid.net_cents, 1316);
    EXPECT_EQ(text("SELECT period || ' ' || net_cents || ' ' || paid_by FROM payroll_payments"),
              fmt::format("2024-05 1316 {}", owner));
    EXPECT_EQ(audits().back(),
              (test_support::AuditRow{owner, "HR_PAYROLL_PAID", "payroll_payments",
                                      fmt::format("{}:2024-05", hourly), R"({"netCents":1316})"}));

    // A new pay type and one more hour of work would both change a fresh computation; the paid row
    // must show neither.
    profile(hourly, "MONTHLY", 500000, 0);
    attend(hourly, "2024-05-11T08:00:00Z", "2024-05-11T09:00:00Z");
    const auto after = payroll("2024-05").at(hourly);
    EXPECT_EQ(after.pay_type, "HOURLY");
    EXPECT_EQ(after.net_cents, 1316);
    EXPECT_EQ(after.paid_at, paid.paid_at);

    const std::string frozen = "مرتب هذا الشهر تم صرفه بالفعل؛ لا يمكن تعديله.";
    EXPECT_EQ(error_text([&] { adjust(hourly, "BONUS", 1, "2024-05"); }), frozen);
    // Cancelling is frozen as adding is, since either would change a net amount that has been paid
    // out.
    EXPECT_EQ(error_text([&] {
                  hr::cancel_adjustment(*conn, caller(owner),
                                        value("SELECT id FROM payroll_adjustments"));
              }),
              frozen);
    // Paying twice has its own wording, apart from the message for a change to a paid month.
    EXPECT_EQ(error_text([&] {
                  hr::mark_paid(*conn, caller(owner), hourly, "2024-05", kCairoOffset, kPayrollNow);
              }),
              "مرتب هذا الشهر تم صرفه بالفعل.");
    EXPECT_EQ(count("payroll_payments"), 1);
}

TEST_F(HrPayroll, APaymentNeverStandsWithoutItsAuditRow) {
    // Makes each insert into audit_logs fail from here on. ABORT undoes just the failing
    // statement, so the payment disappears only if it shares a transaction with the audit row and
    // that is rolled back.
    conn->exec(
        "CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs "
        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
    EXPECT_EQ(error_text([&] {
                  hr::mark_paid(*conn, caller(owner), monthly, "2024-05", kCairoOffset,
                                kPayrollNow);
              }),
              "Database error: audit refused");
    EXPECT_EQ(count("payroll_payments"), 0);
    // Adjustments keep the same rule: no audit row, no adjustment.
    EXPECT_EQ(test_support::error_kind([&] { adjust(monthly, "BONUS", 5, "2024-05"); }),
              core::AppError::Kind::Database);
    EXPECT_EQ(count("payroll_adjustments"), 0);
}

TEST_F(HrPayroll, AProfileIsRefusedForWhatItCannotBe) {
    // The date 2024-13-01 has the right shape but no such month, so the check has to go further
    // than the pattern of digits and dashes.
    const struct {
        const char* what;
        hr::UpsertEmployeeProfileDto in;
        std::string text;
    } cases[] = {
        {"an unknown pay type",
         {hourly, "x", std::nullopt, std::nullopt, "WEEKLY", 0, 0, std::nullopt},
         "نوع الأجر يجب أن يكون شهري أو بالساعة."},
        {"a hire date that is no date",
         {hourly, "x", std::nullopt, "2024-13-01", "HOURLY", 0, 0, std::nullopt},
         "تاريخ التعيين يجب أن يكون بصيغة YYYY-MM-DD."},
        {"an unknown user",
         {999, "x", std::nullopt, std::nullopt, "HOURLY", 0, 0, std::nullopt},
         "المستخدم غير موجود."},
    };
    // Taken before the refusals and compared after them, so that a refused save which still
    // changed a profile would be noticed.
    const auto before =
        text("SELECT group_concat(user_id || job_title || pay_type) FROM employee_profiles");
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { hr::upsert_profile(*conn, caller(owner), c.in); }), c.text)
            << c.what;
    }
    EXPECT_EQ(text("SELECT group_concat(user_id || job_title || pay_type) FROM employee_profiles"),
              before);
}

TEST_F(HrPayroll, RefusesWhatCannotBePaid) {
    // Opened at 20:00Z, two hours before May ends in local time, so May's hours are not final
    // until it is closed.
    attend(monthly, "2024-05-31T20:00:00Z", std::nullopt);
    const struct {
        const char* what;
        std::int64_t user;
        std::string text;
    } cases[] = {
        {"still clocked in from before the end", monthly,
         "الموظف لديه حضور مفتوح في هذا الشهر. يلزم تسجيل انصرافه أولًا."},
        {"an inactive user with nothing in the month", gone,
         "لا يوجد بند مرتب لهذا الموظف في هذا الشهر."},
        {"no such user", 999, "لا يوجد بند مرتب لهذا الموظف في هذا الشهر."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      hr::mark_paid(*conn, caller(owner), c.user, "2024-05", kCairoOffset,
                                    kPayrollNow);
                  }),
                  c.text)
            << c.what;
    }
    EXPECT_EQ(count("payroll_payments"), 0);
    // A record opened after April's end does not hold up April's pay.
    EXPECT_EQ(hr::mark_paid(*conn, caller(owner), monthly, "2024-04", kCairoOffset, kPayrollNow)
                  .net_cents,
              900000);
    EXPECT_EQ(count("payroll_payments"), 1);
}

TEST_F(HrPayroll, AdjustmentsRefuseBadInput) {
    // The kind has to match exactly, so lower case or a leading space is refused, while the note
    // is trimmed first and two spaces count as no note.
    const struct {
        hr::CreateAdjustmentDto in;
        std::string text;
    } cases[] = {
        {{hourly, "bonus", 1, "2024-05", "n"}, "النوع يجب أن يكون مكافأة أو خصم أو سلفة."},
        {{hourly, " BONUS", 1, "2024-05", "n"}, "النوع يجب أن يكون مكافأة أو خصم أو سلفة."},
        {{hourly, "BONUS", 0, "2024-05", "n"}, "المبلغ يجب أن يكون أكبر من صفر."},
        {{hourly, "BONUS", 1, "2024-05", "  "}, "يلزم كتابة السبب."},
        {{hourly, "BONUS", 1, "2024-13", "n"}, "الشهر يجب أن يكون بصيغة YYYY-MM."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { hr::add_adjustment(*conn, caller(owner), c.in, 0); }), c.text)
            << c.in.kind;
    }
    // An unknown employee comes back as a database error, not as one of the worded refusals above.
    EXPECT_EQ(test_support::error_kind([&] {
                  hr::add_adjustment(*conn, caller(owner), {999, "BONUS", 1, "2024-05", "n"}, 0);
              }),
              core::AppError::Kind::Database);
    const auto id =
        hr::add_adjustment(*conn, caller(owner), {hourly, "ADVANCE", 7, "2024-05", " why "}, 0);
    EXPECT_EQ(hr::list_adjustments(*conn, caller(owner), "2024-5").at(0).note, "why");
    // A month that cannot be read is refused, not answered with an empty list.
    EXPECT_EQ(error_text([&] { hr::list_adjustments(*conn, caller(owner), "2024-13"); }),
              "الشهر يجب أن يكون بصيغة YYYY-MM.");
    hr::cancel_adjustment(*conn, caller(owner), id);
    // A cancelled adjustment stays in the list, marked as such, but no longer counts in the sum:
    // the 7 cents of the advance become 0.
    EXPECT_TRUE(hr::list_adjustments(*conn, caller(owner), "2024-05").at(0).cancelled);
    EXPECT_EQ(hr::sum_adjustments(*conn, hourly, "2024-05", "ADVANCE"), 0);
    // Cancelling twice and cancelling an id that does not exist are told apart by their messages.
    EXPECT_EQ(error_text([&] { hr::cancel_adjustment(*conn, caller(owner), id); }),
              "البند ملغي بالفعل.");
    EXPECT_EQ(error_text([&] { hr::cancel_adjustment(*conn, caller(owner), 555); }),
              "البند غير موجود.");
}

}  // namespace
