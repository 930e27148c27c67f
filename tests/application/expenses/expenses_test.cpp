/*
 * Records operational expenses and cancels them, following the money through the shift's expected
 * cash, the drawer movements and the audit log. An expense paid from the drawer needs an open
 * shift and writes a pay-out; one paid from the safe or by transfer touches no shift. Cancelling
 * keeps the expense row, and for a drawer expense pays the cash into the shift open at that
 * moment. Tests share the fixture's four users and build their own shifts, and many steps depend
 * on the balance left by the one before.
 */
#include "application/expenses/expenses.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/shifts/drawer_cash.hpp"
#include "core/time_text.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::error_text;
using test_support::insert_shift;

// Id 9 is "غاز" in the seed order, and that name is spelled out in the movement reason and audit
// details expected below.
constexpr std::int64_t kGas = 9;  // a seeded category

// Two cashiers are needed to tell the one who owns a shift from one who has none. No shift is
// opened here, so each test decides whose drawer exists.
class Expenses : public test_support::MigratedFile {
protected:
    std::int64_t owner = add_user("o", "OWNER");
    std::int64_t manager = add_user("m", "MANAGER");
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t other = add_user("d", "CASHIER");

    // Payee and description carry outer blanks on purpose, so expenses made from this also
    // exercise trimming. The fields are filled by position, with the receipt reference last and
    // unset.
    expenses::CreateExpenseDto input(std::string source, std::int64_t cents = 15000) {
        return {kGas, cents, std::move(source), " Plumber Ali ", " fixed the sink ", std::nullopt};
    }
    std::int64_t expected(std::int64_t shift) {
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    }
    // Cuts the date digits out of the SQL timestamp, e.g. "2026-03-01 16:00:00" gives "20260301".
    // The day is the UTC one, as in the expense numbers it is compared with.
    std::string today() {
        const auto sql = time_text::now_utc_sql();
        return sql.substr(0, 4) + sql.substr(5, 2) + sql.substr(8, 2);
    }
};

TEST_F(Expenses, RecordsFromTheDrawerAgainstTheRightShift) {
    const auto shift = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 20000});
    // `expected_after` is the running balance of the one shift, whoever the caller is, so the
    // cases cannot be reordered or run alone.
    struct Case {
        const char* what;
        std::int64_t user;
        std::string source;
        std::int64_t cents;
        std::string outcome;  // "ok" or the refusal's text
        std::int64_t expected_after;
    };
    // From 20000, the first case takes 5000 and leaves 15000. A request for 15001 is refused, then
    // exactly 15000 empties the drawer. The safe pays 90000 with the drawer at 0, so the cash
    // limit does not apply to it.
    const std::vector<Case> cases = {
        {"the cashier on their own shift", cashier, "CASHIER_DRAWER", 5000, "ok", 15000},
        {"another cashier without a shift", other, "CASHIER_DRAWER", 100,
         "No active shift found for cashier. Active shift required to process checkout.", 15000},
        {"a cent above the expected cash", cashier, "CASHIER_DRAWER", 15001,
         "Insufficient cash in drawer: available 15000 cents, requested 15001 cents", 15000},
        {"the whole expected cash", cashier, "CASHIER_DRAWER", 15000, "ok", 0},
        {"the safe while a shift is open writes no movement", cashier, "EXTERNAL_SAFE", 90000, "ok",
         0},
        {"a transfer without a shift", other, "BANK_TRANSFER", 100, "ok", 0},
    };
    for (const auto& c : cases) {
        const auto text = error_text(
            [&] { expenses::create_expense(*conn, input(c.source, c.cents), caller(c.user)); });
        // `error_text` gives "no error" when nothing is thrown, which is what an "ok" case should
        // produce.
        EXPECT_EQ(text, c.outcome == "ok" ? "no error" : c.outcome) << c.what;
        EXPECT_EQ(expected(shift), c.expected_after) << c.what;
    }
    EXPECT_EQ(count("operational_expenses"), 4);
    // Four expenses passed but two have a shift: the safe expense stays without one even though
    // its cashier had a shift open.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operational_expenses WHERE shift_id IS NOT NULL"), 2);
    EXPECT_EQ(count("cash_drawer_movements"), 2);
}

TEST_F(Expenses, TheOwnerWithoutAShiftPaysFromTheDevicesDrawer) {
    const auto shift = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 20000});
    // The shift open here is the cashier's, not the owner's, and the expense is still charged to
    // it.
    const auto e = expenses::create_expense(*conn, input("CASHIER_DRAWER"), caller(owner));
    EXPECT_EQ(e.shift_id, shift);
    // `cashier_id` is the caller who recorded the expense, not the holder of the shift; that
    // person is reached through `shift_id`.
    EXPECT_EQ(e.cashier_id, owner);
    EXPECT_EQ(e.authorized_by, owner);
    EXPECT_EQ(e.cashier_name, "Full o");
    EXPECT_EQ(e.category_name, "غاز");
    EXPECT_EQ(e.payee, "Plumber Ali");
    EXPECT_EQ(e.description, "fixed the sink");
    EXPECT_EQ(e.status, "COMMITTED");
    EXPECT_EQ(e.expense_number, "EXP-" + today() + "-0001");
    // The movement repeats the expense's number, category, payee and creation time, so the two
    // rows can be matched. Its amount is stored positive and the type marks it as money going out.
    EXPECT_EQ(
        text("SELECT shift_id || '|' || movement_type || '|' || amount_cents || '|' || "
             "reason || '|' || authorized_by || '|' || created_at FROM cash_drawer_movements"),
        fmt::format("{}|PAY_OUT_EXPENSE|15000|Expense #{}: غاز - Plumber Ali|{}|{}", shift,
                    e.expense_number, owner, e.created_at));
    EXPECT_EQ(expected(shift), 5000);
    // The whole log is compared, so a second audit row for one expense would fail here.
    EXPECT_EQ(audits(),
              (std::vector<test_support::AuditRow>{
                  {owner, "EXPENSE_CREATED", "operational_expense", std::to_string(e.id),
                   fmt::format(R"({{"expenseId":{},"expenseNumber":"{}","amountCents":15000,)"
                               R"("source":"CASHIER_DRAWER","category":"غاز"}})",
                               e.id, e.expense_number)}}));
}

TEST_F(Expenses, ACashierCannotPayFromAnotherCashiersShift) {
    // Cashiers resolve only their own shift, so another's shift is never theirs: the refusal
    // names the missing shift. A manager on the same drawer passes.
    insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 5000});
    // The drawer holds 5000 and 100 is asked for, so it is not a lack of cash that stops this
    // call.
    EXPECT_EQ(error_text([&] {
                  expenses::create_expense(*conn, input("CASHIER_DRAWER", 100), caller(other));
              }),
              "No active shift found for cashier. Active shift required to process checkout.");
    EXPECT_EQ(
        expenses::create_expense(*conn, input("CASHIER_DRAWER", 100), caller(manager)).cashier_id,
        manager);
}

TEST_F(Expenses, RefusesBadInputInTheOrderOfItsChecks) {
    // Turns off a seeded category for the last case below.
    conn->exec("UPDATE expense_categories SET is_active = 0 WHERE id = 2");
    // Several inputs break more than one rule, and the text tells which check came first. The zero
    // amount also has a bad source and blank texts, yet the amount is reported; the blank payee
    // and blank description both come with source "x", so the texts are checked before the source.
    // Source names must match exactly, without trimming or case folding.
    const struct {
        const char* what;
        expenses::CreateExpenseDto in;
        std::string text;
    } cases[] = {
        {"zero, before the blank payee",
         {kGas, 0, "x", " ", " ", {}},
         "Financial amount cannot be negative"},
        {"a negative amount",
         {kGas, -5, "EXTERNAL_SAFE", "p", "d", {}},
         "Financial amount cannot be negative"},
        {"a blank payee", {kGas, 5, "x", " \u00A0", "d", {}}, "اكتب اسم اللي استلم الفلوس."},
        {"a blank description", {kGas, 5, "x", "p", "\t", {}}, "اكتب المصروف ده كان على إيه."},
        {"a source in lower case",
         {kGas, 5, "external_safe", "p", "d", {}},
         "مصدر الدفع لازم يكون الدرج أو الخزنة أو تحويل بنكي."},
        {"a source with a blank",
         {kGas, 5, "BANK_TRANSFER ", "p", "d", {}},
         "مصدر الدفع لازم يكون الدرج أو الخزنة أو تحويل بنكي."},
        {"an unknown category",
         {99, 5, "BANK_TRANSFER", "p", "d", {}},
         "Expense category with ID 99 was not found"},
        {"an inactive category",
         {2, 5, "BANK_TRANSFER", "p", "d", {}},
         "Expense category 2 is inactive"},
    };
    for (const auto& c : cases) {
        // `thrown` hands back the error itself, whose text is then compared through `fmt()`.
        const auto e =
            test_support::thrown([&] { expenses::create_expense(*conn, c.in, caller(cashier)); });
        EXPECT_EQ(e.fmt(), c.text) << c.what;
    }
    // Here just the kind of error is pinned for an empty source, not its wording.
    EXPECT_EQ(test_support::error_kind([&] {
                  expenses::create_expense(*conn, {kGas, 5, "", "p", "d", {}}, caller(cashier));
              }),
              core::AppError::Kind::Validation);
    // Refused input leaves neither an expense nor an audit row.
    EXPECT_EQ(count("operational_expenses"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(Expenses, NumbersFollowTheHighestIdAndKeepTheReceiptAsSent) {
    auto in = input("EXTERNAL_SAFE");
    // An empty receipt reference must stay an empty string and not turn into NULL; a reference
    // that was not sent is stored as NULL, as the end of this test checks.
    in.receipt_reference = "";
    const auto first = expenses::create_expense(*conn, in, caller(cashier));
    EXPECT_EQ(first.expense_number, "EXP-" + today() + "-0001");
    EXPECT_EQ(first.receipt_reference, "");
    EXPECT_EQ(first.shift_id, std::nullopt);
    // SQLite's quote() makes the difference visible: '' for the empty text, NULL for the missing
    // shift. Plain concatenation with a NULL would make the whole result NULL.
    EXPECT_EQ(text("SELECT quote(receipt_reference) || quote(shift_id) FROM operational_expenses"),
              "''NULL");

    // Puts the highest id at 9999 under a number that does not follow the pattern. The next number
    // must then come from the id: 9999 + 1 = 10000.
    conn->exec(fmt::format(
        "INSERT INTO operational_expenses (id, expense_number, category_id, amount_cents, "
        "payment_source, cashier_id, authorized_by, payee, description) VALUES "
        "(9999, 'OLD', 1, 1, 'EXTERNAL_SAFE', {0}, {0}, 'p', 'd')",
        cashier));
    const auto fifth = expenses::create_expense(*conn, input("BANK_TRANSFER"), caller(cashier));
    // Four digits are the least width, not a limit: 1 is padded to 0001, while 10000 is printed in
    // full.
    EXPECT_EQ(fifth.expense_number, "EXP-" + today() + "-10000");
    EXPECT_EQ(fifth.receipt_reference, std::nullopt);
    EXPECT_EQ(text("SELECT quote(receipt_reference) FROM operational_expenses WHERE id = 10000"),
              "NULL");
}

TEST_F(Expenses, TheOwnerCancelsAndTheDrawerGetsItsCashBack) {
    const auto shift = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 20000});
    const auto paid = expenses::create_expense(*conn, input("CASHIER_DRAWER"), caller(cashier));
    EXPECT_EQ(expected(shift), 5000);

    // Cancelling is for the owner alone; neither a manager nor the cashier who paid may do it,
    // even with a good reason.
    const struct {
        const char* what;
        std::int64_t user;
        std::string reason;
        std::string text;
    } refusals[] = {
        {"a manager", manager, "wrong",
         "Access denied: Owner privilege required for this operation"},
        {"a cashier", cashier, "wrong",
         "Access denied: Owner privilege required for this operation"},
        {"a blank reason", owner, " \t", "اكتب سبب الإلغاء."},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(
            error_text([&] { expenses::cancel_expense(*conn, caller(r.user), paid.id, r.reason); }),
            r.text)
            << r.what;
    }
    EXPECT_EQ(error_text([&] { expenses::cancel_expense(*conn, caller(owner), 77, "x"); }),
              "Expense with ID 77 was not found");
    // None of the refused cancellations put cash back: 20000 - 15000 is still 5000.
    EXPECT_EQ(expected(shift), 5000);

    const auto cancelled = expenses::cancel_expense(*conn, caller(owner), paid.id, "  typo ");
    EXPECT_EQ(cancelled.status, "CANCELLED");
    EXPECT_EQ(cancelled.cancelled_by, owner);
    EXPECT_EQ(cancelled.cancellation_reason, "typo");
    // Cancelling leaves the payer and the shift as recorded; the owner appears in `cancelled_by`
    // instead.
    EXPECT_EQ(cancelled.cashier_id, cashier);
    EXPECT_EQ(cancelled.cashier_name, "Full c");
    EXPECT_EQ(cancelled.shift_id, shift);
    EXPECT_EQ(expected(shift), 20000);
    // The newest movement is the reversal. The cash returns as a separate PAY_IN, and the original
    // pay-out is kept rather than deleted or edited.
    EXPECT_EQ(text("SELECT movement_type || '|' || reason || '|' || authorized_by FROM "
                   "cash_drawer_movements ORDER BY id DESC LIMIT 1"),
              fmt::format("PAY_IN|Reversal of Expense #{}: typo|{}", paid.expense_number, owner));
    EXPECT_EQ(text("SELECT status || '|' || cancelled_at || '|' || cancelled_by || '|' || "
                   "cancellation_reason FROM operational_expenses"),
              fmt::format("CANCELLED|{}|{}|typo", *cancelled.cancelled_at, owner));
    EXPECT_EQ(audits().back(),
              (test_support::AuditRow{
                  owner, "EXPENSE_CANCELLED", "operational_expense", std::to_string(paid.id),
                  fmt::format(R"({{"expenseId":{},"expenseNumber":"{}","reason":"typo"}})", paid.id,
                              paid.expense_number)}));

    // A second cancellation must fail, or the same 15000 would go back into the drawer twice and
    // lift it to 35000.
    EXPECT_EQ(error_text([&] { expenses::cancel_expense(*conn, caller(owner), paid.id, "again"); }),
              fmt::format("Expense {} has already been cancelled", paid.id));
    EXPECT_EQ(expected(shift), 20000);
    // One pay-out and one pay-in.
    EXPECT_EQ(count("cash_drawer_movements"), 2);
}

TEST_F(Expenses, TheReversalGoesToTheShiftOpenNow) {
    const auto first = insert_shift(*conn, {.cashier_id = cashier, .opening_cash_cents = 20000});
    const auto paid = expenses::create_expense(*conn, input("CASHIER_DRAWER"), caller(cashier));
    const auto safe = expenses::create_expense(*conn, input("EXTERNAL_SAFE"), caller(cashier));
    // Closes the shift directly in SQL, so only its status changes and its movements and opening
    // cash stay as they were.
    conn->exec("UPDATE shifts SET status = 'CLOSED'");

    // No shift anywhere: the drawer-paid one waits, the safe one is cancelled without a movement.
    EXPECT_EQ(error_text([&] { expenses::cancel_expense(*conn, caller(owner), paid.id, "x"); }),
              "No active shift found for cashier. Active shift required to process checkout.");
    // The failed cancellation must leave the status alone; otherwise the expense would be
    // cancelled with its cash never returned, and a later try would be refused as a repeat.
    EXPECT_EQ(text("SELECT status FROM operational_expenses WHERE id = " + std::to_string(paid.id)),
              "COMMITTED");
    expenses::cancel_expense(*conn, caller(owner), safe.id, "x");
    // This is the original pay-out; the safe expense added no movement when paid or when
    // cancelled.
    EXPECT_EQ(count("cash_drawer_movements"), 1);

    // Opened by a different cashier with nothing in it, so all the cash found there later must
    // come from the reversal: 0 + 15000.
    const auto now_open = insert_shift(*conn, {.cashier_id = other, .opening_cash_cents = 0});
    const auto cancelled = expenses::cancel_expense(*conn, caller(owner), paid.id, "x");
    EXPECT_EQ(cancelled.shift_id, first) << "the expense keeps the shift that paid";
    EXPECT_EQ(expected(now_open), 15000);
    EXPECT_EQ(expected(first), 5000) << "the closed shift's movements stay as they were";
}

}  // namespace
