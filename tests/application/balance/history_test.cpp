/*
 * Tests the two read-only views of customer balances: the history of one customer and the total
 * owed to all customers. Rows are written through the ledger's own calls where their fields matter
 * and directly where plain amounts are enough. The history adds the order number and the author's
 * name to the ledger rows, and both views refuse a caller without the customers screen.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "application/balance/history.hpp"
#include "application/balance/ledger.hpp"
#include "application/customers/customers_fixture.hpp"

namespace {

using namespace customers_test;

class BalanceReads : public CustomersDb {};

TEST_F(BalanceReads, HistoryShowsThe200NewestNewestFirst) {
    const auto customer = add_customer("01011111111");
    // The amount equals the insertion number, so the amounts show which rows were cut: the 200
    // newest of 250 run from 250 down to 51.
    for (int i = 1; i <= 250; ++i) add_balance(customer, i);
    const auto list = balance::balance_history(*conn, customer, clerk);
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front().delta_cents, 250);
    EXPECT_EQ(list.back().delta_cents, 51);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GT(list[i - 1].id, list[i].id);
    // An unknown customer gives an empty history, not an error.
    EXPECT_TRUE(balance::balance_history(*conn, customer + 1, clerk).empty());
    EXPECT_TRUE(balance::balance_history(*conn, 999, owner).empty());
}

TEST_F(BalanceReads, EntriesNameTheirOrderAndTheirAuthor) {
    const auto customer = add_customer("01011111111");
    open_shift(clerk.user_id);
    balance::top_up(*conn, customer, 10'000, "CASH", clerk);  // no bonus configured
    set_setting("balance_bonus_percent", "10");
    balance::top_up(*conn, customer, 5'000, "WALLET", clerk);
    const auto order = add_order(customer);
    balance::record_payment(*conn, customer, order, std::nullopt, 3'000, clerk.user_id);
    db::run(*conn,
            "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, order_id, "
            "created_by, created_at) VALUES (?1, 5, 'ADJUST', NULL, NULL, 't')",
            customer);

    const auto list = balance::balance_history(*conn, customer, owner);
    // Newest first: adjustment, payment, bonus, second top-up, first top-up. The bonus comes
    // before its top-up here because it is written after it.
    ASSERT_EQ(list.size(), 5u);
    const auto& adjust = list[0];
    EXPECT_EQ(adjust.by, std::nullopt);
    EXPECT_EQ(adjust.order_id, std::nullopt);
    EXPECT_EQ(adjust.order_number, std::nullopt);
    const auto& payment = list[1];
    EXPECT_EQ(payment.reason, "PAYMENT");
    EXPECT_EQ(payment.order_id, order);
    EXPECT_EQ(payment.order_number, "ORD-0001");
    EXPECT_EQ(payment.by, "Full clerk");
    EXPECT_EQ(payment.paid_method, std::nullopt);
    const auto& bonus = list[2];
    EXPECT_EQ(bonus.reason, "BONUS");
    // 10 percent of the 5,000 top-up. No money was received for it, hence no method and a paid
    // amount of zero.
    EXPECT_EQ(bonus.delta_cents, 500);
    EXPECT_EQ(bonus.paid_method, std::nullopt);
    EXPECT_EQ(bonus.paid_cents, 0);
    const auto& topup = list[3];
    EXPECT_EQ(topup.paid_method, "WALLET");
    EXPECT_EQ(topup.paid_cents, topup.delta_cents);

    // An order that is gone still shows its id.
    conn->exec("PRAGMA foreign_keys = OFF");
    db::run(*conn, "DELETE FROM orders WHERE id = ?1", order);
    const auto after = balance::balance_history(*conn, customer, owner);
    EXPECT_EQ(after[1].order_id, order);
    // The id is stored in the ledger row, while the number is looked up in the order, so deleting
    // the order loses just the number.
    EXPECT_EQ(after[1].order_number, std::nullopt);
}

TEST_F(BalanceReads, OutstandingIsTheSumOfEveryBalance) {
    EXPECT_EQ(balance::outstanding_total(*conn, clerk), 0);
    const auto a = add_customer("01011111111");
    const auto b = add_customer("01022222222");
    open_shift(clerk.user_id);
    set_setting("balance_bonus_percent", "10");
    balance::top_up(*conn, a, 10'000, "CASH", clerk);
    // Bonuses count as owed: 10,000 paid plus 1,000 given. The payment of 3,000 then leaves 8,000,
    // and the second customer adds 25.
    EXPECT_EQ(balance::outstanding_total(*conn, clerk), 11'000);
    balance::record_payment(*conn, a, add_order(a), std::nullopt, 3'000, clerk.user_id);
    EXPECT_EQ(balance::outstanding_total(*conn, clerk), 8'000);
    add_balance(b, 25);
    EXPECT_EQ(balance::outstanding_total(*conn, owner), 8'025);
}

TEST_F(BalanceReads, BothNeedTheCustomersScreen) {
    EXPECT_EQ(error_text([&] { balance::balance_history(*conn, 1, cashier); }), kScreenDenied);
    EXPECT_EQ(error_text([&] { balance::outstanding_total(*conn, cashier); }), kScreenDenied);
}

}  // namespace
