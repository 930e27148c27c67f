/*
 * Checks how much cash a shift's drawer is expected to hold, and how the calculation fails when
 * stored rows cannot give a figure. The database tests insert a shift, then sales, payments and
 * movements against its id, and read the result back through the functions under test. Rows must
 * follow that order because the later ones carry the ids of the shift and order before them.
 * Refusals are compared as whole message texts, so a change of wording or of the row named fails
 * here too. The last test needs no database and sums amounts held in memory.
 */
#include "application/shifts/drawer_cash.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::error_text;
using test_support::insert_movement;
using test_support::insert_sale;
using test_support::insert_shift;

using test_support::kInt64Max;

// Tests share one cashier and create as many shifts as they need, so a table of cases can give
// every case an empty drawer of its own.
class DrawerCash : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");

    // Closed, so that one cashier can hold many; the figure does not depend on the status.
    std::int64_t shift(std::int64_t float_cents) {
        return insert_shift(
            *conn, {.cashier_id = cashier, .opening_cash_cents = float_cents, .status = "CLOSED"});
    }
};

// One booking on the shift, as the feature that owns it writes it.
struct Booking {
    // card_sale is the one kind that leaves the expected cash unchanged. drop and withdrawal end
    // up as the same movement type and differ only in the reason text.
    enum Kind { cash_sale, card_sale, pay_in, drop, withdrawal, cash_return, expense } kind;
    // Given as a positive amount; the kind decides whether it raises or lowers the figure.
    std::int64_t cents;
};

// The figure is float plus cash sales plus other pay-ins, less refunds, pay-outs and drops. With a
// float of 10000, a sale of 2000, a return of 800 and an expense of 1200 it comes back to 10000.
TEST_F(DrawerCash, FollowsEveryKindOfBooking) {
    struct Case {
        const char* what;
        std::int64_t float_cents;
        std::vector<Booking> bookings;
        // Filled by position: shift id, float, cash sales, pay-ins, refunds, pay-outs, drops,
        // expected cash. Reordering the struct's fields would silently change what these rows
        // mean.
        shifts::ExpectedDrawerCash expected;  // shift_id filled in below
    };
    using B = Booking;
    const std::vector<Case> cases = {
        {"the float alone", 50000, {}, {0, 50000, 0, 0, 0, 0, 0, 50000}},
        {"cash sales add, card sales do not",
         1000,
         {{B::cash_sale, 2500}, {B::cash_sale, 500}, {B::card_sale, 9900}},
         {0, 1000, 3000, 0, 0, 0, 0, 4000}},
        {"a pay-in adds beside the sales",
         1000,
         {{B::cash_sale, 2500}, {B::pay_in, 700}},
         {0, 1000, 2500, 700, 0, 0, 0, 4200}},
        {"drops and owner withdrawals are both drops",
         10000,
         {{B::drop, 3000}, {B::withdrawal, 1500}},
         {0, 10000, 0, 0, 0, 0, 4500, 5500}},
        {"cash returns and expense pay-outs subtract",
         10000,
         {{B::cash_sale, 2000}, {B::cash_return, 800}, {B::expense, 1200}},
         {0, 10000, 2000, 0, 800, 1200, 0, 10000}},
        {"outflows above the inflow give a negative figure, not an error",
         100,
         {{B::expense, 300}, {B::drop, 50}},
         {0, 100, 0, 0, 0, 300, 50, -250}},
    };
    for (const auto& c : cases) {
        const auto id = shift(c.float_cents);
        for (const auto& b : c.bookings) {
            // A new Kind needs its own case here; without one its bookings would be skipped and
            // the figure would simply miss them.
            switch (b.kind) {
                // A cash sale leaves both a CASH payment and a matching PAY_IN movement. The
                // pay-in figure counts only what exceeds the cash sales, so a sale of 2500 beside
                // a manual pay-in of 700 reports 700, not 3200.
                case B::cash_sale: insert_sale(*conn, id, cashier, "CASH", b.cents); break;
                case B::card_sale: insert_sale(*conn, id, cashier, "CREDIT_CARD", b.cents); break;
                case B::pay_in: insert_movement(*conn, id, cashier, "PAY_IN", b.cents); break;
                case B::drop: insert_movement(*conn, id, cashier, "CASH_DROP", b.cents); break;
                case B::withdrawal:
                    insert_movement(*conn, id, cashier, "CASH_DROP", b.cents, "سحب للمالك: x");
                    break;
                case B::cash_return:
                    insert_movement(*conn, id, cashier, "CASH_RETURN", b.cents);
                    break;
                case B::expense:
                    insert_movement(*conn, id, cashier, "PAY_OUT_EXPENSE", b.cents);
                    break;
            }
        }
        // The cases are const and the shift id exists only after the insert, so the id goes into a
        // copy.
        auto want = c.expected;
        want.shift_id = id;
        const auto got = shifts::expected_drawer_cash(*conn, id);
        EXPECT_EQ(got.opening_cash_cents, want.opening_cash_cents) << c.what;
        EXPECT_EQ(got.cash_sales_cents, want.cash_sales_cents) << c.what;
        EXPECT_EQ(got.cash_pay_ins_cents, want.cash_pay_ins_cents) << c.what;
        EXPECT_EQ(got.cash_refunds_cents, want.cash_refunds_cents) << c.what;
        EXPECT_EQ(got.cash_pay_outs_cents, want.cash_pay_outs_cents) << c.what;
        EXPECT_EQ(got.cash_drops_cents, want.cash_drops_cents) << c.what;
        EXPECT_EQ(got.expected_cash_cents, want.expected_cash_cents) << c.what;
        EXPECT_EQ(got.shift_id, id) << c.what;
    }
}

// If the other shift's rows leaked in, the result would be 100 + 5000 - 10 = 5090 instead of 100.
TEST_F(DrawerCash, CountsOnlyItsOwnShift) {
    const auto mine = shift(100);
    const auto other = shift(0);
    insert_sale(*conn, other, cashier, "CASH", 5000);
    insert_movement(*conn, other, cashier, "CASH_DROP", 10);
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, mine).expected_cash_cents, 100);
}

TEST_F(DrawerCash, RefusesLedgersThatDisagreeAndUnknownShifts) {
    const auto id = shift(0);
    // The card sale only supplies an order to attach the payment to. The CASH payment is then
    // inserted without its pay-in, so 5000 of cash sales face 4000 of PAY_IN and the two ledgers
    // disagree.
    const auto order = insert_sale(*conn, id, cashier, "CREDIT_CARD", 1);
    test_support::insert_payment(*conn, order, id, "CASH", 5000);
    insert_movement(*conn, id, cashier, "PAY_IN", 4000);
    EXPECT_EQ(error_text([&] { shifts::expected_drawer_cash(*conn, id); }),
              fmt::format("Ledger invariant violation: Total PAY_IN (4000 cents) is less than "
                          "cash sales (5000 cents) for shift {}",
                          id));
    EXPECT_EQ(error_text([&] { shifts::expected_drawer_cash(*conn, id + 100); }),
              "Database error: Query returned no rows");
}

// Every total is checked: a sum past the 64-bit range is refused, never wrapped to a small or
// negative figure that a drop could then be checked against. Where only totals that each fit
// leave the range together, the row of the largest term is named.
TEST_F(DrawerCash, RefusesEveryOverflowInsteadOfWrapping) {
    // One such amount fits and two together exceed the maximum by exactly one, so each single row
    // is valid and only the sum fails.
    const std::int64_t half = kInt64Max / 2 + 1;  // two of these overflow
    struct Case {
        const char* what;
        std::int64_t float_cents;
        std::vector<std::pair<std::string, std::int64_t>> movements;
        std::vector<std::int64_t> cash_payments;
        // A template: {shift} and {row} are filled in once the rows exist. The float case names
        // the shifts row, because there the float is the larger term.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"cash tenders",
         0,
         {},
         {half, half},
         "Stored row cannot be totalled: CASH payments total of shift {shift}; correct "
         "payments row {row} (amount_cents)"},
        {"pay-ins",
         0,
         {{"PAY_IN", half}, {"PAY_IN", half}},
         {},
         "Stored row cannot be totalled: PAY_IN movements total of shift {shift}; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"drops",
         0,
         {{"CASH_DROP", half}, {"CASH_DROP", half}},
         {},
         "Stored row cannot be totalled: CASH_DROP movements total of shift {shift}; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"returns",
         0,
         {{"CASH_RETURN", half}, {"CASH_RETURN", half}},
         {},
         "Stored row cannot be totalled: CASH_RETURN movements total of shift {shift}; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"pay-outs",
         0,
         {{"PAY_OUT_EXPENSE", half}, {"PAY_OUT_EXPENSE", half}},
         {},
         "Stored row cannot be totalled: PAY_OUT_EXPENSE movements total of shift {shift}; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"the float and the pay-ins",
         kInt64Max - 10,
         {{"PAY_IN", 11}},
         {},
         "Stored row cannot be totalled: Drawer cash inflow overflow; correct shifts row "
         "{shift} (opening_cash_cents)"},
        {"the three outflows",
         0,
         {{"CASH_DROP", half}, {"PAY_OUT_EXPENSE", half}},
         {},
         "Stored row cannot be totalled: Drawer cash outflow overflow; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
    };
    for (const auto& c : cases) {
        const auto id = shift(c.float_cents);
        // Where two amounts are equal, the earlier row is the one named, so only the first id is
        // kept.
        std::optional<std::int64_t> first_row;  // of the total, the row to correct
        for (const auto& [kind, cents] : c.movements) {
            insert_movement(*conn, id, cashier, kind, cents);
            if (!first_row) first_row = conn->last_insert_rowid();
        }
        for (const auto cents : c.cash_payments) {
            const auto order = insert_sale(*conn, id, cashier, "CREDIT_CARD", 1);
            // No pay-in matches these payments, yet the overflow is the expected message: the
            // payments must be totalled before they can be compared with the pay-ins. The row id
            // is read after this insert because the order's own card payment is a different row.
            test_support::insert_payment(*conn, order, id, "CASH", cents);
            if (!first_row) first_row = conn->last_insert_rowid();
        }
        EXPECT_EQ(error_text([&] { shifts::expected_drawer_cash(*conn, id); }),
                  fmt::format(fmt::runtime(c.text), fmt::arg("shift", id),
                              fmt::arg("row", first_row.value_or(0))))
            << c.what;
    }
}

TEST_F(DrawerCash, SumsTendersByMethod) {
    const auto id = shift(0);
    insert_sale(*conn, id, cashier, "CREDIT_CARD", 300);
    insert_sale(*conn, id, cashier, "CREDIT_CARD", 200);
    insert_sale(*conn, id, cashier, "BANK_TRANSFER", 90);
    insert_sale(*conn, id, cashier, "WALLET", 40);
    insert_movement(*conn, id, cashier, "PAY_OUT_EXPENSE", 12);
    insert_movement(*conn, id, cashier, "CASH_DROP", 7);
    // Card payments add up to 300 + 200. The transfer total below takes the 90 and leaves out the
    // wallet's 40, and a method with no payments gives 0 rather than an error.
    EXPECT_EQ(shifts::sum_card_payments(*conn, id), 500);
    EXPECT_EQ(shifts::sum_transfer_payments(*conn, id), 90);
    EXPECT_EQ(shifts::sum_payments_by_method(*conn, id, "WALLET"), 40);
    EXPECT_EQ(shifts::sum_payments_by_method(*conn, id, "INSTAPAY"), 0);
    EXPECT_EQ(shifts::sum_pay_out_expense(*conn, id), 12);
    EXPECT_EQ(shifts::sum_cash_drops(*conn, id), 7);
}

// Matching ignores neither case nor spaces, so "cash" and " CASH" count as non-cash: 300 + 200 + 1
// = 501. Every amount lands in exactly one of the two sums.
TEST(PaymentAmountSums, OnlyTheExactTextCashIsCash) {
    const std::vector<shifts::MethodAmount> amounts = {
        {"CASH", 500}, {"cash", 300}, {"CREDIT_CARD", 200}, {" CASH", 1}};
    EXPECT_EQ(shifts::sum_cash_payment_amounts(amounts), 500);
    EXPECT_EQ(shifts::sum_non_cash_payment_amounts(amounts), 501);
    EXPECT_EQ(shifts::sum_cash_payment_amounts({}), 0);
    EXPECT_EQ(shifts::sum_non_cash_payment_amounts({}), 0);
    // These amounts come from memory, so the refusal names no stored row to correct.
    const std::vector<shifts::MethodAmount> huge = {{"CASH", kInt64Max}, {"CASH", 1}};
    EXPECT_EQ(error_text([&] { shifts::sum_cash_payment_amounts(huge); }),
              "Arithmetic calculation overflow: Payment amounts total overflow");
}

}  // namespace
