/*
 * Opens cashier shifts against a migrated database and checks the returned shift, the stored rows
 * and the log line. Earlier shifts are put in place with insert_shift, so open_shift meets a state
 * it did not create. Refusals are compared by their full text, which also shows which check
 * answered first. The last case turns to suggested_float, which looks at closed shifts to propose
 * an opening amount.
 */
#include "application/shifts/lifecycle.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/shifts/active_shift.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::error_text;
using test_support::insert_shift;
using test_support::ShiftRow;

constexpr std::string_view kOtherShiftOpen =
    "فيه وردية مفتوحة لـ «{}» (#{}) على الجهاز ده. لازم تتقفل الأول قبل ما تفتح وردية جديدة: "
    "يقفلها صاحبها، أو المالك / المدير من زرار «اقفل الوردية المفتوحة».";

std::string other_shift_open(std::string_view name, std::int64_t id) {
    // fmt::runtime leaves the format string to be parsed when the test runs, so a wrong
    // placeholder count shows up as a thrown format error, not a failed build.
    return fmt::format(fmt::runtime(kOtherShiftOpen), name, id);
}

class OpenShift : public test_support::MigratedFile {
protected:
    // These initialisers run once the base class is constructed, so the base constructor must
    // already have made add_user usable.
    std::int64_t cashier = add_user("cash", "CASHIER");
    std::int64_t other = add_user("other", "CASHIER");
    std::int64_t owner = add_user("boss", "OWNER");
};

TEST_F(OpenShift, OpensWithTheFloatAndLogsOneLine) {
    mark_log();
    const auto shift = shifts::open_shift(*conn, cashier, 0, caller(cashier));
    EXPECT_EQ(shift.cashier_id, cashier);
    EXPECT_EQ(shift.opening_cash_cents, 0);
    EXPECT_EQ(shift.status, "OPEN");
    EXPECT_FALSE(shift.closed_at || shift.closing_cash_actual_cents || shift.expected_cash_cents);
    EXPECT_EQ(shift.opened_at,
              text("SELECT opened_at FROM shifts WHERE id = " + std::to_string(shift.id)));
    // Comparing with a one-element vector fails on a missing line and on a duplicate one.
    EXPECT_EQ(logged("INFO", "ShiftService", "open_shift"),
              std::vector<std::string>{fmt::format(
                  "Cashier {} opened shift ID {} with float 0 cents", cashier, shift.id)});
    EXPECT_EQ(count("audit_logs"), 0) << "opening a shift writes no audit row";
}

TEST_F(OpenShift, RefusesInTheOrderOfItsChecks) {
    // This open shift stays in place for the whole table, so the earlier rows break several rules
    // at once. The first row has a negative float, a foreign caller and an occupied drawer, yet
    // must report the amount; the second has the last two faults and must report ownership.
    const auto held = insert_shift(*conn, {.cashier_id = other, .opening_cash_cents = 100});
    struct Case {
        const char* what;
        std::int64_t cashier_id;
        std::int64_t float_cents;
        std::int64_t caller;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a negative float comes first, even for someone else", owner, -1, cashier,
         "Financial amount cannot be negative"},
        {"nobody opens a shift for somebody else, the owner included", cashier, 500, owner,
         fmt::format("Shift ownership mismatch: shift belongs to cashier {}, but caller is {}",
                     cashier, owner)},
        {"the holder of the open shift cannot open a second one", other, 500, other,
         fmt::format("Cashier already has an active open shift (ID {})", held)},
        {"another cashier's open shift keeps the drawer", cashier, 500, cashier,
         other_shift_open("Full other", held)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      shifts::open_shift(*conn, c.cashier_id, c.float_cents, caller(c.caller));
                  }),
                  c.text)
            << c.what;
    }
    EXPECT_EQ(count("shifts"), 1);
    EXPECT_EQ(value("SELECT opening_cash_cents FROM shifts"), 100);
}

TEST_F(OpenShift, NamesTheHolderByUserNameWhenTheFullNameIsEmpty) {
    // The same user appears as "Full other" in the test above; with that name emptied, the message
    // has to fall back to "other".
    db::run(*conn, "UPDATE users SET full_name = '' WHERE id = ?1", other);
    const auto held = insert_shift(*conn, {.cashier_id = other});
    EXPECT_EQ(error_text([&] { shifts::open_shift(*conn, cashier, 0, caller(cashier)); }),
              other_shift_open("other", held));
}

TEST_F(OpenShift, TheUniqueIndexStaysTheLastGuard) {
    // The insert alone meets the index that the checks before it would have seen.
    const auto held = insert_shift(*conn, {.cashier_id = cashier});
    const auto e = test_support::thrown([&] { shifts::open_shift_tx(*conn, cashier, 0); });
    EXPECT_TRUE(db::is_constraint_violation(e)) << e.fmt();
    // A transaction left open here would carry over into the open_shift call below, which uses the
    // same connection.
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_EQ(count("shifts"), 1);
    EXPECT_EQ(error_text([&] { shifts::open_shift(*conn, cashier, 0, caller(cashier)); }),
              fmt::format("Cashier already has an active open shift (ID {})", held));
}

TEST_F(OpenShift, SuggestsOnlyTheNewestClosedShiftsKeptFloat) {
    EXPECT_EQ(shifts::suggested_float(*conn), std::nullopt) << "fresh database";
    const auto older = insert_shift(*conn, {.cashier_id = other, .status = "CLOSED"});
    db::run(*conn, "UPDATE shifts SET float_kept_cents = 2500 WHERE id = ?1", older);
    EXPECT_EQ(shifts::suggested_float(*conn), 2500);
    // A newer closed shift without a kept float hides the older 2500; the search does not go back
    // to the last shift that had one.
    insert_shift(*conn, {.cashier_id = cashier, .status = "CLOSED"});
    EXPECT_EQ(shifts::suggested_float(*conn), std::nullopt) << "the newest kept none";
    insert_shift(*conn, {.cashier_id = owner, .opening_cash_cents = 9});
    EXPECT_EQ(shifts::suggested_float(*conn), std::nullopt) << "an open shift is never asked";
}

}  // namespace
