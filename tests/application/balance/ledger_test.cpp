/*
 * Tests the operations that change a customer's balance: top-up, cash-out, adjustment, payment and
 * refund. The balance is the sum of the customer's ledger rows, so the tests check both that sum
 * and the rows behind it. Cash top-ups and cash-outs also write a drawer movement on a shift, and
 * the two tables have to agree. Most tests first run the refusals, confirm that nothing was
 * written, and then make the call that is just allowed.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/session_user.hpp"
#include "application/balance/ledger.hpp"
#include "application/customers/customers_fixture.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/manual_movements.hpp"
#include "core/app_error.hpp"

namespace {

using namespace customers_test;
using core::AppError;

const std::string kBadTopUp = "مبلغ الشحن مش مظبوط.";
const std::string kBadMethod = "طريقة دفع الشحن مش معروفة.";
// Given both when no shift is open at all and when a cashier has none of their own.
const std::string kNoShift = "Active shift required for operation";

// Starts each test with one customer who has no ledger rows. Shifts, settings and amounts are set
// up by the tests themselves, because several refusals depend on their absence.
class BalanceLedger : public CustomersDb {
protected:
    BalanceLedger() : customer(add_customer("01011111111", "Mona")) {}

    // This method doesn't hide the namespace of the same name: a name followed by :: is looked up
    // among namespaces, types and templates only, so balance:: keeps working inside the fixture.
    std::int64_t balance() { return balance::current_balance(*conn, customer); }
    // The reason is pasted into the SQL text, so pass just the plain codes such as TOPUP or BONUS.
    std::int64_t rows(const std::string& reason) {
        return value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = '" + reason +
                     "'");
    }

    // Return 1 of the order, refunded to the balance, as the return writes it before the credit.
    void add_balance_return(std::int64_t order, std::int64_t shift) {
        // The fixed id 1 is the return id that the refund tests pass to record_refund.
        db::run(*conn,
                "INSERT INTO returns (id, order_id, shift_id, cashier_id, total_refunded_cents, "
                "refund_method, reason) VALUES (1, ?1, ?2, ?3, 300, 'BALANCE', 'cold')",
                order, shift, clerk.user_id);
    }

    std::int64_t customer;
};

TEST_F(BalanceLedger, ACustomerWithoutRowsHasNothing) {
    EXPECT_EQ(balance(), 0);
    // A customer id that doesn't exist has no rows either and reads as zero, without an error.
    EXPECT_EQ(balance::current_balance(*conn, 999), 0);
}

TEST_F(BalanceLedger, TopUpChecksAmountMethodCustomerAndShiftInThatOrder) {
    // No shift is open in this test, so each refusal but the last shows a check that runs before
    // the shift check. Methods are compared exactly: lower case and a leading space are both
    // refused, and so are BALANCE and ONLINE_PAID, which are no ways to pay for a top-up.
    const struct {
        const char* what;
        std::int64_t customer_id;
        std::int64_t amount;
        std::string method;
        std::string result;
    } cases[] = {
        {"zero", customer, 0, "CASH", kBadTopUp},
        {"above the cap", customer, 10'000'001, "CASH", kBadTopUp},
        {"lower-case method", customer, 100, "cash", kBadMethod},
        {"balance as method", customer, 100, "BALANCE", kBadMethod},
        {"online paid", customer, 100, "ONLINE_PAID", kBadMethod},
        {"padded method", customer, 100, " CASH", kBadMethod},
        {"no customer", customer + 5, 100, "CASH", kNoCustomer},
        {"no shift", customer, 100, "CASH", kNoShift},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            error_text([&] { balance::top_up(*conn, c.customer_id, c.amount, c.method, clerk); }),
            c.result)
            << c.what;
    }
    // The right to the CUSTOMERS screen alone is not enough for a top-up, even for a manager.
    auto no_pos = caller_with_screens(add_user("m2", "MANAGER"), {"CUSTOMERS"});
    EXPECT_EQ(error_text([&] { balance::top_up(*conn, customer, 100, "CASH", no_pos); }),
              kScreenDenied);
    EXPECT_EQ(count("customer_balance_ledger"), 0);
}

TEST_F(BalanceLedger, ACashTopUpWithBonusPaysTheAmountIntoTheDrawer) {
    const auto shift = open_shift(clerk.user_id);
    set_setting("balance_bonus_percent", "10");
    set_setting("balance_bonus_min_cents", "5000");

    // 10,000 is above the 5,000 minimum, so 10 percent gives a bonus of 1,000 and a balance of
    // 11,000.
    const auto r = balance::top_up(*conn, customer, 10'000, "CASH", clerk);
    EXPECT_EQ(r.paid_cents, 10'000);
    EXPECT_EQ(r.bonus_cents, 1'000);
    EXPECT_EQ(r.balance_cents, 11'000);
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'TOPUP' AND "
                    "delta_cents = 10000 AND paid_cents = 10000 AND paid_method = 'CASH' AND "
                    "shift_id = " +
                    std::to_string(shift)),
              1);
    // The bonus is a row of its own with nothing paid and no method, so sums over paid amounts
    // show the money received and not the gift.
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'BONUS' AND "
                    "delta_cents = 1000 AND paid_cents = 0 AND paid_method IS NULL AND "
                    "shift_id = " +
                    std::to_string(shift)),
              1);
    // The drawer gets the 10,000 that was handed over, not the 11,000 that was credited.
    EXPECT_EQ(text("SELECT movement_type || ' ' || amount_cents || ' ' || reason || ' ' || "
                   "authorized_by FROM cash_drawer_movements"),
              "PAY_IN 10000 شحن رصيد عميل #" + std::to_string(customer) + " " +
                  std::to_string(clerk.user_id));
    // One operation, one moment.
    EXPECT_EQ(value("SELECT COUNT(DISTINCT created_at) FROM (SELECT created_at FROM "
                    "customer_balance_ledger UNION ALL SELECT created_at FROM "
                    "cash_drawer_movements)"),
              1);
}

TEST_F(BalanceLedger, TheBonusStartsExactlyAtTheMinimum) {
    open_shift(clerk.user_id);
    set_setting("balance_bonus_percent", "10");
    set_setting("balance_bonus_min_cents", "5000");
    // The minimum itself earns the bonus, and one cent less earns nothing. Fractions of a cent are
    // dropped: 10 percent of 12,345 is 1,234.5 and gives 1,234.
    const struct {
        std::int64_t amount;
        std::int64_t bonus;
    } cases[] = {{4'999, 0}, {5'000, 500}, {12'345, 1'234}};
    for (const auto& c : cases) {
        EXPECT_EQ(balance::top_up(*conn, customer, c.amount, "WALLET", clerk).bonus_cents, c.bonus)
            << c.amount;
    }
    // Three top-ups but two bonus rows: a bonus of zero writes no row.
    EXPECT_EQ(rows("BONUS"), 2);
    EXPECT_EQ(rows("TOPUP"), 3);
    // WALLET money never passes through the drawer.
    EXPECT_EQ(count("cash_drawer_movements"), 0);
}

TEST_F(BalanceLedger, WithoutSettingsThereIsNoBonus) {
    open_shift(clerk.user_id);
    // This is the largest amount accepted; one cent more is refused in the check table above.
    const auto r = balance::top_up(*conn, customer, 10'000'000, "INSTAPAY", clerk);
    EXPECT_EQ(r.bonus_cents, 0);
    EXPECT_EQ(r.balance_cents, 10'000'000);
    EXPECT_EQ(rows("BONUS"), 0);
}

TEST_F(BalanceLedger, OwnerAndManagerBookOnTheDeviceShiftACashierOnlyOnTheirOwn) {
    // With no shift open on the device even the owner is refused, so a role doesn't replace a
    // shift.
    EXPECT_EQ(error_text([&] { balance::top_up(*conn, customer, 100, "CASH", owner); }), kNoShift);
    const auto other = add_user("other", "CASHIER");
    // The one open shift belongs to another cashier. The clerk has none of their own and is
    // refused, while manager and owner are booked on this one.
    const auto device = open_shift(other);
    EXPECT_EQ(error_text([&] { balance::top_up(*conn, customer, 100, "CASH", clerk); }), kNoShift);
    balance::top_up(*conn, customer, 100, "CASH", manager);
    balance::top_up(*conn, customer, 100, "CASH", owner);
    // No bonus is configured, so each of the two accepted top-ups wrote one ledger row and one
    // drawer movement.
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE shift_id = " +
                    std::to_string(device)),
              2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM cash_drawer_movements WHERE shift_id = " +
                    std::to_string(device)),
              2);
}

TEST_F(BalanceLedger, TheOwnerCashesOutUpToTheBalanceFromTheDrawer) {
    const auto shift = open_shift(owner.user_id);
    // A cash-out is limited by the drawer as well as by the balance. 350 in the drawer covers
    // exactly the 150 and 200 paid out below, and add_balance puts no cash there.
    db::run(*conn, "UPDATE shifts SET opening_cash_cents = 350");
    add_balance(customer, 350);

    // The balance in the last message is shown in whole units with two decimals: 350 cents as
    // 3.50. For a whole amount the decimals are dropped, so 300 cents reads as 3 further down.
    const struct {
        const char* who;
        const auth::SessionUser& user;
        std::int64_t amount;
        std::string result;
    } refusals[] = {
        {"manager", manager, 100, "Access denied: Owner privilege required for this operation"},
        {"negative", owner, -1, "Financial amount cannot be negative"},
        {"zero", owner, 0, "مبلغ الرد لازم يكون أكبر من صفر."},
        {"one cent more", owner, 351, "رصيد العميل 3.50 بس."},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(error_text([&] { balance::cash_out(*conn, customer, c.amount, "", c.user); }),
                  c.result)
            << c.who;
    }
    EXPECT_EQ(count("cash_drawer_movements"), 0);

    // The result is the balance that remains: 350 less 150, then 200 less 200. A note of blanks is
    // stored as NULL, and other notes are trimmed.
    EXPECT_EQ(balance::cash_out(*conn, customer, 150, "  ", owner), 200);
    EXPECT_EQ(balance::cash_out(*conn, customer, 200, " moving away ", owner), 0);
    EXPECT_EQ(text("SELECT group_concat(COALESCE(note, 'NULL'), '|') FROM customer_balance_ledger "
                   "WHERE reason = 'CASH_OUT'"),
              "NULL|moving away");
    // The balance change is negative while the paid amount is the same sum as a positive number.
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'CASH_OUT' AND "
                    "paid_method = 'CASH' AND paid_cents = -delta_cents AND shift_id = " +
                    std::to_string(shift)),
              2);
    EXPECT_EQ(
        text("SELECT group_concat(movement_type || ' ' || amount_cents || ' ' || reason, '|') "
             "FROM cash_drawer_movements"),
        "CASH_RETURN 150 رد رصيد عميل #" + std::to_string(customer) +
            "|CASH_RETURN 200 رد رصيد عميل #" + std::to_string(customer));

    add_balance(customer, 300);
    EXPECT_EQ(error_text([&] { balance::cash_out(*conn, customer, 301, "", owner); }),
              "رصيد العميل 3 بس.");
}

// The cash of a cash-out leaves the drawer: never more than the drawer holds, checked before
// anything is written.
TEST_F(BalanceLedger, ACashOutNeverTakesTheDrawerBelowZero) {
    const auto shift = open_shift(owner.user_id);
    // The top-up brings 5,000 into both the balance and the drawer, and the cash drop then empties
    // the drawer. The customer still has 5,000 to their name, so the refusals below can come only
    // from the missing cash.
    balance::top_up(*conn, customer, 5000, "CASH", owner);
    shifts::record_cash_drop(*conn, shift, 5000, "to the safe", owner);
    const auto drawer = [&] {
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    };
    // Packs both row counts into one number, so a single comparison covers both tables: one ledger
    // row and two movements would read 1002. This works while there are fewer than 1000 movements.
    const auto written = [&] {
        return value(
            "SELECT (SELECT COUNT(*) FROM customer_balance_ledger) * 1000 + "
            "(SELECT COUNT(*) FROM cash_drawer_movements)");
    };
    // The cases build on each other. The second puts 2,500 into the drawer and asks for one cent
    // more; the third adds nothing and takes the 2,500 that the refusal left there.
    const struct {
        const char* what;
        std::int64_t pay_in;  // put into the drawer first
        std::int64_t amount;
        std::string result;
    } cases[] = {
        {"an empty drawer", 0, 5000,
         "Insufficient cash in drawer: available 0 cents, requested 5000 cents"},
        {"one cent beyond the drawer", 2500, 2501,
         "Insufficient cash in drawer: available 2500 cents, requested 2501 cents"},
        {"exactly the drawer", 0, 2500, "no error"},
    };
    for (const auto& c : cases) {
        // Must come before the rows are counted, or the pay-in itself would look like something
        // the refused cash-out had written.
        if (c.pay_in > 0) shifts::record_pay_in(*conn, shift, c.pay_in, "change", owner);
        const auto before = written();
        const auto balance_before = balance();
        EXPECT_EQ(error_text([&] { balance::cash_out(*conn, customer, c.amount, "", owner); }),
                  c.result)
            << c.what;
        if (c.result != "no error") {
            EXPECT_EQ(written(), before) << c.what << ": nothing written";
            EXPECT_EQ(balance(), balance_before) << c.what;
        }
    }
    // The last case took the 2,500 from the drawer and from the balance, which falls from 5,000 to
    // 2,500.
    EXPECT_EQ(drawer(), 0);
    EXPECT_EQ(balance(), 2500);
    EXPECT_EQ(rows("CASH_OUT"), 1);
}

TEST_F(BalanceLedger, AManagerAdjustsWithAReasonNeverBelowZero) {
    add_balance(customer, 500);
    const std::string kBadDelta = "مبلغ التعديل مش مظبوط.";
    // The bound of 10,000,000 holds in both directions. The most negative value has no positive
    // counterpart in 64 bits, so a check that simply negated the amount would overflow on it. The
    // blank note includes a no-break space, which counts as blank too. The last case asks for 501
    // from a balance of 500.
    const struct {
        const char* what;
        const auth::SessionUser& user;
        std::int64_t delta;
        std::string note;
        std::string result;
    } cases[] = {
        {"cashier", clerk, 100, "gift",
         "Access denied: Manager privilege required for this operation"},
        {"zero", manager, 0, "gift", kBadDelta},
        {"above the bound", manager, 10'000'001, "gift", kBadDelta},
        {"below the bound", manager, -10'000'001, "gift", kBadDelta},
        {"most negative", manager, std::numeric_limits<std::int64_t>::min(), "gift", kBadDelta},
        {"blank note", manager, 100, " \u00a0 ", "اكتب سبب التعديل."},
        {"stranger", manager, 100, "gift", kNoCustomer},
        {"one cent too far", manager, -501, "fix", "الرصيد مينفعش يبقى بالسالب."},
    };
    for (const auto& c : cases) {
        // The case that needs an unknown customer is picked by its label, so renaming "stranger"
        // in the table changes what that row tests.
        const auto id = std::string(c.what) == "stranger" ? customer + 9 : customer;
        EXPECT_EQ(error_text([&] { balance::adjust_balance(*conn, id, c.delta, c.note, c.user); }),
                  c.result)
            << c.what;
    }
    // Taking exactly the whole balance is allowed and leaves zero.
    EXPECT_EQ(balance::adjust_balance(*conn, customer, -500, " wrong top-up ", manager), 0);
    EXPECT_EQ(balance::adjust_balance(*conn, customer, 10'000'000, "promo", owner), 10'000'000);
    // The first ADJUST row is the 500 booked by add_balance at the start, so the offset of 1
    // reaches the first real adjustment. The same row is why the next count is three and not two.
    EXPECT_EQ(text("SELECT note FROM customer_balance_ledger WHERE reason = 'ADJUST' ORDER BY id "
                   "LIMIT 1 OFFSET 1"),
              "wrong top-up");
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'ADJUST' AND "
                    "shift_id IS NULL"),
              3);
    // An adjustment moves no cash: it belongs to no shift and leaves the drawer alone.
    EXPECT_EQ(count("cash_drawer_movements"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(BalanceLedger, APaymentMustBeCoveredAndPositive) {
    const auto order = add_order(customer);
    add_balance(customer, 1'000);
    // Zero and negative amounts are refused, since a negative payment would raise the balance. For
    // the first case the message shows the balance of 1,000 cents as 10.
    const struct {
        std::int64_t amount;
        std::string result;
    } cases[] = {{1'001, "رصيد العميل 10 بس، مش مكفي. ادفع الباقي بطريقة تانية."},
                 {0, "المبلغ لازم يكون أكبر من صفر."},
                 {-5, "المبلغ لازم يكون أكبر من صفر."}};
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      balance::record_payment(*conn, customer, order, std::nullopt, c.amount,
                                              clerk.user_id);
                  }),
                  c.result)
            << c.amount;
    }
    // The full balance may be spent. It is stored as a negative change linked to the order.
    balance::record_payment(*conn, customer, order, std::nullopt, 1'000, clerk.user_id);
    EXPECT_EQ(balance(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'PAYMENT' AND "
                    "delta_cents = -1000 AND order_id = " +
                    std::to_string(order)),
              1);
}

// The sale books its own rows first in the same transaction; the payment sees them.
TEST_F(BalanceLedger, APaymentCountsRowsEarlierInTheCallersTransaction) {
    const auto order = add_order(customer);
    // The credit of 250 isn't committed when the payment runs. The payment passes because it reads
    // through the same connection; measured against committed rows alone, the balance would be 0
    // and it would be refused.
    db::Transaction tx(*conn);
    add_balance(customer, 250, "REFUND");
    balance::record_payment(*conn, customer, order, std::nullopt, 250, clerk.user_id);
    tx.commit();
    EXPECT_EQ(balance(), 0);
}

TEST_F(BalanceLedger, ARefundCreditsAndRefusesNothingToCredit) {
    const auto order = add_order(customer);
    const auto shift = open_shift(clerk.user_id);
    // The return has to exist first, because the ledger row written by the refund refers to it.
    add_balance_return(order, shift);
    EXPECT_EQ(error_text([&] {
                  balance::record_refund(*conn, customer, order, 1, std::nullopt, 0, clerk.user_id);
              }),
              "المبلغ لازم يكون أكبر من صفر.");
    balance::record_refund(*conn, customer, order, 1, shift, 300, clerk.user_id);
    EXPECT_EQ(balance(), 300);
    // The credit keeps the id of its return, so it can be traced back.
    EXPECT_EQ(value("SELECT return_id FROM customer_balance_ledger WHERE reason = 'REFUND'"), 1);
}

TEST_F(BalanceLedger, ABalanceTotalNeverPasses64Bits) {
    const auto order = add_order(customer);
    const auto shift = open_shift(clerk.user_id);
    // The return row says 300, but record_refund takes the amount it is given, which lets this
    // test bring the balance close to the limit in one step.
    add_balance_return(order, shift);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Leaves room for exactly 5 more cents, so adding 6 passes the limit by one.
    balance::record_refund(*conn, customer, order, 1, std::nullopt, kMax - 5, clerk.user_id);
    const std::string overflow = "Arithmetic calculation overflow: balance";
    EXPECT_EQ(error_text([&] {
                  balance::record_refund(*conn, customer, order, 1, std::nullopt, 6, clerk.user_id);
              }),
              overflow);
    // The shift opened above lets the top-up get past the shift check and fail on the sum.
    EXPECT_EQ(error_text([&] { balance::top_up(*conn, customer, 6, "CASH", clerk); }), overflow);
    EXPECT_EQ(count("customer_balance_ledger"), 1);
    // The refused cash top-up left no pay-in behind, so drawer and ledger still agree.
    EXPECT_EQ(count("cash_drawer_movements"), 0);
    // Up to the last cent it still adds.
    balance::record_refund(*conn, customer, order, 1, std::nullopt, 5, clerk.user_id);
    EXPECT_EQ(balance(), kMax);
}

}  // namespace
