/*
 * Records manual pay-ins and cash drops on a shift and checks the movement row, its audit row and
 * the expected drawer cash that results. Both functions run through the same table of refusals, so
 * their checks are held to one order. Amounts build on the fixture's opening cash of 1000 cents.
 * The remaining cases cover the upper limit of a drop, escaping in the audit JSON, repeated calls
 * and a failing shift lookup.
 */
#include "application/shifts/manual_movements.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/shifts/drawer_cash.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::error_text;
using test_support::insert_sale;
using test_support::insert_shift;

class ManualMovements : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t manager = add_user("m", "MANAGER");
    // The two shifts use the user ids above them, and members are initialised in declaration
    // order, so the users must stay declared first.
    std::int64_t open = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 1000});
    // The closed shift belongs to the manager, so a manager's call on it passes the ownership rule
    // and can only be refused for being closed.
    std::int64_t closed = insert_shift(*conn, {.cashier_id = manager, .status = "CLOSED"});
};

TEST_F(ManualMovements, PayInStoresThePrefixedTrimmedReason) {
    // The reason ends in a no-break space, so trimming has to know Unicode white space as well as
    // ASCII blanks.
    const auto m =
        shifts::record_pay_in(*conn, open, 250, "  change from the safe\u00A0", caller(cashier));
    EXPECT_EQ(m.shift_id, open);
    EXPECT_EQ(m.movement_type, "PAY_IN");
    EXPECT_EQ(m.amount_cents, 250);
    EXPECT_EQ(m.reason, "Manual Pay-In: change from the safe");
    EXPECT_EQ(m.authorized_by, cashier);
    EXPECT_TRUE(m.created_at.ends_with("+00:00")) << m.created_at;
    EXPECT_EQ(text("SELECT reason || '|' || created_at FROM cash_drawer_movements"),
              m.reason + "|" + m.created_at);
    // The audit holds the trimmed reason without the "Manual Pay-In: " prefix that the movement
    // row carries. The doubled braces in the format string come out as single JSON braces.
    EXPECT_EQ(
        audits(),
        (std::vector<test_support::AuditRow>{
            {cashier, "DRAWER_PAY_IN", "cash_drawer_movement", std::to_string(m.id),
             fmt::format(R"({{"amountCents":250,"reason":"change from the safe","shiftId":{}}})",
                         open)}}));
    // Both rows carry the same time text, so a movement and its audit entry can be matched on it.
    EXPECT_EQ(text("SELECT created_at FROM audit_logs"), m.created_at);
    // Opening cash of 1000 plus the pay-in of 250 gives 1250.
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, open).expected_cash_cents, 1250);
}

TEST_F(ManualMovements, RefusesInTheOrderOfItsChecks) {
    const auto manager_caller = caller(manager);
    const auto cashier_caller = caller(cashier);
    struct Case {
        const char* what;
        std::int64_t shift;
        std::int64_t cents;
        std::string reason;
        // Held by reference, so each row needs a user that outlives the table; the two named
        // callers above do.
        const auth::SessionUser& user;
        std::string pay_in;
        std::string drop;
    };
    // A row that breaks two rules shows which check runs first: zero cents with a blank reason
    // must report the amount. Zero gets the same text as a negative amount. The unknown shift id
    // is the sum of both real ids plus 10, so with ids 1 and 2 it asks for 13, which matches
    // neither.
    const std::vector<Case> cases = {
        {"zero with an empty reason reports the amount", open, 0, " ", cashier_caller,
         "Financial amount cannot be negative", "Financial amount cannot be negative"},
        {"a blank reason", open, 10, " \t\n", cashier_caller,
         "Database error: Pay-in reason cannot be empty",
         "Database error: Cash drop reason cannot be empty"},
        {"an unknown shift", open + closed + 10, 10, "r", cashier_caller,
         "No active shift found for cashier. Active shift required to process checkout.",
         "No active shift found for cashier. Active shift required to process checkout."},
        {"a closed shift", closed, 10, "r", manager_caller,
         "Database error: Shift is already closed", "Database error: Shift is already closed"},
        {"a manager on a cashier's shift", open, 10, "r", manager_caller,
         fmt::format("Shift ownership mismatch: shift belongs to cashier {}, but caller is {}",
                     cashier, manager),
         fmt::format("Shift ownership mismatch: shift belongs to cashier {}, but caller is {}",
                     cashier, manager)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            error_text([&] { shifts::record_pay_in(*conn, c.shift, c.cents, c.reason, c.user); }),
            c.pay_in)
            << c.what;
        EXPECT_EQ(error_text(
                      [&] { shifts::record_cash_drop(*conn, c.shift, c.cents, c.reason, c.user); }),
                  c.drop)
            << c.what;
    }
    // Five rows through two functions make ten refused calls, and none may leave a movement or an
    // audit entry.
    EXPECT_EQ(count("cash_drawer_movements"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(ManualMovements, DropTakesAtMostTheExpectedCash) {
    insert_sale(*conn, open, cashier, "CASH", 500);  // expected 1500
    const auto user = caller(cashier);
    // One cent above the expected 1500 is refused, while exactly 1500 is accepted below, so the
    // limit is inclusive.
    EXPECT_EQ(error_text([&] { shifts::record_cash_drop(*conn, open, 1501, "safe", user); }),
              "Insufficient cash in drawer: available 1500 cents, requested 1501 cents");
    EXPECT_FALSE(conn->in_transaction());
    const auto m = shifts::record_cash_drop(*conn, open, 1500, " safe ", user);
    EXPECT_EQ(m.movement_type, "CASH_DROP");
    EXPECT_EQ(m.reason, "Safe Drop: safe");
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, open).expected_cash_cents, 0);
    // The limit follows the drops already recorded: after 1500 has left, 0 remains and even one
    // cent is too much.
    EXPECT_EQ(error_text([&] { shifts::record_cash_drop(*conn, open, 1, "again", user); }),
              "Insufficient cash in drawer: available 0 cents, requested 1 cents");
    EXPECT_EQ(audits().back().action, "DRAWER_CASH_DROP");
    EXPECT_EQ(audits().back().details,
              fmt::format(R"({{"amountCents":1500,"reason":"safe","shiftId":{}}})", open));
}

TEST_F(ManualMovements, QuotesAndBackslashesKeepTheAuditValidJson) {
    // Pasted into the JSON unescaped, the quotes and the backslash would break it. The text ends
    // in x, so trimming changes nothing and the whole 5011 characters can be compared.
    const std::string reason = std::string("say \"hi\" \\ ") + std::string(5000, 'x');
    const auto m = shifts::record_pay_in(*conn, open, 1, reason, caller(cashier));
    EXPECT_EQ(m.reason, "Manual Pay-In: " + reason) << "no length limit";
    // The parser throws on malformed JSON, so invalid details fail the test before the reason is
    // compared.
    const auto details = nlohmann::json::parse(audits().back().details);
    EXPECT_EQ(details["reason"], reason);
}

// Two calls with the same shift, amount, reason and user give two rows; nothing merges them, so a
// caller that repeats a request records the cash twice.
TEST_F(ManualMovements, EveryCallAddsAMovement) {
    const auto user = caller(cashier);
    const auto first = shifts::record_pay_in(*conn, open, 5, "r", user);
    const auto second = shifts::record_pay_in(*conn, open, 5, "r", user);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(count("cash_drawer_movements"), 2);
}

TEST_F(ManualMovements, AFailedShiftReadIsNotNoActiveShift) {
    const auto user = caller(cashier);
    // Renaming the table makes the lookup itself fail, which must surface as a database error. The
    // "No active shift" text belongs to a lookup that worked and found no row.
    conn->exec("PRAGMA foreign_keys = OFF; ALTER TABLE shifts RENAME TO shifts_moved;");
    EXPECT_EQ(error_text([&] { shifts::record_pay_in(*conn, open, 5, "r", user); }),
              "Database error: no such table: shifts");
    EXPECT_EQ(error_text([&] { shifts::record_cash_drop(*conn, open, 5, "r", user); }),
              "Database error: no such table: shifts");
}

}  // namespace
