// Zone runs: these cases read or write local days and times.
#include "application/drawer_supplier/owner_withdrawal.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/shifts/drawer_cash.hpp"
#include "support/fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/shift_rows.hpp"

namespace {

using drawer_supplier::OwnerWithdrawalDto;
using test_support::error_text;
using test_support::insert_sale;
using test_support::insert_shift;

// The mark added to the reason of a late withdrawal; the braces take the shift's id.
constexpr std::string_view kClosedMark = " (اتسجل بعد تقفيل الوردية #{})";

// The users are created while the fixture is being built, so the database must already be open in
// the base class. Members are initialised in the order they are declared, which sets the time zone
// before the first user is added.
class OwnerWithdrawal : public test_support::MigratedFile {
protected:
    test_support::ScopedEnv tz{"TZ", "UTC"};
    std::int64_t owner = add_user("boss", "OWNER");
    std::int64_t manager = add_user("m", "MANAGER");
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t other = add_user("o", "CASHIER");

    shifts::DrawerMovementDto withdraw(std::int64_t user, OwnerWithdrawalDto input) {
        return drawer_supplier::record_owner_withdrawal(*conn, input, caller(user));
    }
    // Gives the refusal text, or "no error" when the withdrawal went through, in which case it has
    // really been booked. The caller is made outside the lambda, so that a failure there is not
    // taken for a refusal.
    std::string refusal(std::int64_t user, OwnerWithdrawalDto input) {
        const auto who = caller(user);
        return error_text([&] { drawer_supplier::record_owner_withdrawal(*conn, input, who); });
    }
    // Opens and closes a shift of the second cashier with no opening cash. The expected cash is
    // written afterwards as a stored figure, which a late withdrawal then has to replace.
    std::int64_t closed_shift(std::int64_t expected, std::string opened, std::string closed) {
        const auto id = insert_shift(*conn, {.cashier_id = other,
                                             .opening_cash_cents = 0,
                                             .status = "CLOSED",
                                             .opened_at = std::move(opened),
                                             .closed_at = std::move(closed)});
        db::run(*conn, "UPDATE shifts SET expected_cash_cents = ?1 WHERE id = ?2", expected, id);
        return id;
    }
};

// The drawer holds 8750 cents, so 50000 is refused and 8000 passes, leaving 750. The single audit
// row checked below shows that the refused attempt was not logged.
TEST_F(OwnerWithdrawal, OnTheCashiersOpenShiftWithinTheDrawer) {
    const auto shift = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 8750});
    EXPECT_EQ(refusal(cashier, {.amount_cents = 50000}),
              "Insufficient cash in drawer: available 8750 cents, requested 50000 cents");
    const auto m =
        withdraw(cashier, {.amount_cents = 8000, .taken_by = "  Sami ", .notes = " rent "});
    EXPECT_EQ(m.shift_id, shift) << "the cashier's own open shift when none is named";
    EXPECT_EQ(m.movement_type, "CASH_DROP");
    EXPECT_EQ(m.authorized_by, cashier);
    // The taker and the notes are both trimmed, then joined with a dash.
    EXPECT_EQ(m.reason, "سحب للمالك: Sami — rent");
    // Nineteen characters with a space at index 10 is the SQL form of a time, with no offset.
    EXPECT_EQ(m.created_at.size(), 19u) << m.created_at;
    EXPECT_EQ(m.created_at[10], ' ') << m.created_at;
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift).expected_cash_cents, 750);
    EXPECT_EQ(
        audits(),
        (std::vector<test_support::AuditRow>{
            {cashier, "OWNER_WITHDRAWAL", "cash_drawer_movement", std::to_string(m.id),
             fmt::format(
                 R"({{"amountCents":8000,"shiftId":{},"shiftStatus":"OPEN","takenBy":"Sami"}})",
                 shift)}}));
    EXPECT_EQ(count("connector_report_sync"), 0) << "an open shift's days stay as they are";
    // An open shift's expected cash is worked out when asked for; the stored column stays null
    // until the shift is closed.
    EXPECT_EQ(value("SELECT COUNT(*) FROM shifts WHERE expected_cash_cents IS NOT NULL"), 0);
}

// Cashiers may book only on their own open shift; managers and owners may book on another's, and
// on closed ones. The 900 cents of opening cash cover both 100-cent withdrawals that succeed on
// the open shift, so no case fails for lack of money.
TEST_F(OwnerWithdrawal, WhoMayBookOnWhichShift) {
    const auto cashier_shift =
        insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 900});
    const auto own_closed = insert_shift(*conn, {.cashier_id = other, .status = "CLOSED"});
    const std::string forbidden = "Access denied: Manager privilege required for this operation";
    struct Case {
        const char* what;
        std::int64_t user;
        std::optional<std::int64_t> shift;
        std::string outcome;  // "ok" or the refusal
    };
    const std::vector<Case> cases = {
        {"a cashier on another cashier's open shift", other, cashier_shift, forbidden},
        {"a cashier on a closed shift, even their own", other, own_closed, forbidden},
        {"a cashier without a shift", other, std::nullopt,
         "لازم تفتح وردية الأول عشان تسجّل حركة على الدرج."},
        {"an unknown shift", owner, 999, "الوردية دي مش موجودة."},
        {"a manager on the cashier's shift", manager, cashier_shift, "ok"},
        {"an owner on the device's shift without naming it", owner, std::nullopt, "ok"},
        {"a manager on a closed shift", manager, own_closed, "ok"},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, since the successful ones leave their movement behind for
        // the next.
        const auto before = count("cash_drawer_movements");
        const auto got = refusal(c.user, {.amount_cents = 100, .shift_id = c.shift});
        EXPECT_EQ(got == "no error" ? "ok" : got, c.outcome) << c.what;
        EXPECT_EQ(count("cash_drawer_movements"), before + (c.outcome == "ok" ? 1 : 0)) << c.what;
    }
}

// The shift crosses midnight, so both of its days must be marked for the report. The first day
// already has a row, which is overwritten, and the second has none, so one is added.
TEST_F(OwnerWithdrawal, LateOnAClosedShiftRewritesItsExpectedCashAndMarksItsDays) {
    const auto shift = closed_shift(3000, "2026-02-10 23:00:00", "2026-02-11 01:00:00");
    insert_sale(*conn, shift, other, "CASH", 3000);
    db::run(*conn,
            "INSERT INTO connector_report_sync (day, hash, pushed_at) "
            "VALUES ('2026-02-10', 'abc', '2026-02-10 23:59:00')");
    const auto m = withdraw(owner, {.amount_cents = 5000, .shift_id = shift});
    // No taker was named, so the owner's full name stands in, and the closing mark follows it.
    EXPECT_EQ(m.reason, "سحب للمالك: Full boss" + fmt::format(fmt::runtime(kClosedMark), shift))
        << "larger than the drawer, allowed after the count";
    // Opening cash 0 plus the cash sale of 3000 minus the withdrawal of 5000 gives -2000. On a
    // closed shift the figure may go below zero, where an open shift would refuse.
    EXPECT_EQ(value("SELECT expected_cash_cents FROM shifts WHERE id = " + std::to_string(shift)),
              -2000);
    EXPECT_EQ(text("SELECT group_concat(day || ' ' || hash, ',') FROM "
                   "(SELECT * FROM connector_report_sync ORDER BY day)"),
              "2026-02-10 dirty,2026-02-11 dirty");
    EXPECT_NE(text("SELECT pushed_at FROM connector_report_sync WHERE day = '2026-02-10'"),
              "2026-02-10 23:59:00")
        << "a marked day renews its time";
    // Braces are doubled because the text is a format string; the shift's id fills the single
    // pair. The status recorded is CLOSED, which tells a late entry from one made during the
    // shift.
    EXPECT_EQ(
        audits().back().details,
        fmt::format(
            R"({{"amountCents":5000,"shiftId":{},"shiftStatus":"CLOSED","takenBy":"Full boss"}})",
            shift));
}

// Walks down the fallbacks one step at a time: the full name of an active owner, then the login
// name when that is empty, then the next active owner, and last a fixed word when no owner is
// active.
TEST_F(OwnerWithdrawal, TheTakerFallsBackToTheFirstActiveOwner) {
    insert_shift(*conn, {.cashier_id = owner, .opening_cash_cents = 100000});
    // Each call books a real withdrawal of one cent, so the drawer is opened with far more than
    // the test takes out.
    const auto reason = [&] {
        return withdraw(owner, {.amount_cents = 1, .taken_by = "   "}).reason;
    };
    EXPECT_EQ(reason(), "سحب للمالك: Full boss");
    db::run(*conn, "UPDATE users SET full_name = '' WHERE id = ?1", owner);
    EXPECT_EQ(reason(), "سحب للمالك: boss");
    const auto later_owner = add_user("second", "OWNER");
    db::run(*conn, "UPDATE users SET is_active = 0 WHERE id = ?1", owner);
    // The manager makes this withdrawal, but the name still comes from an owner: the fallback
    // looks for an active owner and does not use the caller.
    EXPECT_EQ(withdraw(manager, {.amount_cents = 1}).reason, "سحب للمالك: Full second");
    db::run(*conn, "UPDATE users SET is_active = 0 WHERE id = ?1", later_owner);
    EXPECT_EQ(withdraw(manager, {.amount_cents = 1}).reason, "سحب للمالك: المالك");
}

// The limits are 100 characters for the taker and 300 for the notes, counted as characters: 300 of
// these Arabic letters are 600 bytes and still pass.
TEST_F(OwnerWithdrawal, BoundsTheAmountAndTheTextsInCharacters) {
    insert_shift(*conn, {.cashier_id = owner, .opening_cash_cents = 100000});
    const std::string too_long = "الكلام طويل (الاسم أقصى حد 100 حرف والملاحظة 300).";
    auto arabic = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += "ع";
        return s;
    };
    struct Case {
        const char* what;
        OwnerWithdrawalDto input;
        std::string outcome;
    };
    // The amount is checked before the texts, so the negative case with overlong notes gets the
    // amount's message. The taker is trimmed before it is counted: 2 + 100 + 2 characters pass, as
    // 100 remain.
    const std::vector<Case> cases = {
        {"zero", {.amount_cents = 0}, "المبلغ لازم يكون أكبر من صفر."},
        {"negative", {.amount_cents = -5, .notes = arabic(400)}, "المبلغ لازم يكون أكبر من صفر."},
        {"notes of 300 and a taker of 100",
         {.amount_cents = 1, .taken_by = arabic(100), .notes = arabic(300)},
         "no error"},
        {"notes of 301", {.amount_cents = 1, .notes = arabic(301)}, too_long},
        {"a taker of 101", {.amount_cents = 1, .taken_by = arabic(101)}, too_long},
        {"spaces do not count",
         {.amount_cents = 1, .taken_by = "  " + arabic(100) + "  "},
         "no error"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(owner, c.input), c.outcome) << c.what;
}

// The movement, the new expected cash, the day marks and the audit entry must succeed or fail
// together, in one transaction.
TEST_F(OwnerWithdrawal, AFailureInsideLeavesNothing) {
    const auto shift = closed_shift(0, "2026-02-10 10:00:00", "2026-02-10 18:00:00");
    // The marker fails after the movement is written: everything goes back.
    conn->exec("DROP TABLE connector_report_sync");
    EXPECT_EQ(refusal(owner, {.amount_cents = 10, .shift_id = shift}),
              "Database error: no such table: connector_report_sync");
    EXPECT_EQ(count("cash_drawer_movements"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
    // The shift has no opening cash and no sales, so a rewrite that was kept would show -10 here.
    EXPECT_EQ(value("SELECT expected_cash_cents FROM shifts WHERE id = " + std::to_string(shift)),
              0);
    // A transaction left open after the error would catch the next work done on this connection.
    EXPECT_FALSE(conn->in_transaction());
}

}  // namespace
