/*
 * Checks that a shift's top-ups are summed from the customer balance ledger by payment method and
 * returned with the largest total first. The fixture supplies a cashier, a shift and a customer,
 * and the test mixes in ledger rows that must not count.
 */
#include "application/balance/topups.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using Totals = std::vector<std::pair<std::string, std::int64_t>>;

class ShiftTopUps : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");
    // Members initialise in declaration order, so cashier must stay above shift, which uses its
    // id.
    std::int64_t shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    std::int64_t customer = [this] {
        db::run(
            *conn,
            "INSERT INTO customers (name, phone, created_at, updated_at) VALUES ('Mona', '0100', datetime('now'), datetime('now'))");
        return conn->last_insert_rowid();
    }();

    // A null method is stored as SQL NULL, as the bonus and payment rows need.
    void entry(std::int64_t on_shift, const char* reason, const char* method, std::int64_t paid,
               std::int64_t delta) {
        db::run(*conn,
                "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, shift_id, "
                "paid_method, paid_cents, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                "datetime('now'))",
                customer, delta, reason, on_shift,
                method ? std::optional<std::string>(method) : std::nullopt, paid);
    }
};

TEST_F(ShiftTopUps, TotalsTheShiftsTopUpsByMethodLargestFirst) {
    EXPECT_EQ(balance::topups_by_method_for_shift(*conn, shift), Totals{});
    entry(shift, "TOPUP", "CASH", 500, 500);
    entry(shift, "TOPUP", "CASH", 300, 300);
    entry(shift, "TOPUP", "WALLET", 1000, 1000);
    entry(shift, "BONUS", nullptr, 0, 100);
    entry(shift, "PAYMENT", nullptr, 0, -200);
    entry(shift, "CASH_OUT", "CASH", 50, -50);
    const auto other = test_support::insert_shift(*conn, {.cashier_id = add_user("d", "CASHIER")});
    entry(other, "TOPUP", "CASH", 9999, 9999);
    // CASH is 500 + 300 = 800. The bonus, the payment, the cash-out and the other shift's 9999 are
    // left out.
    EXPECT_EQ(balance::topups_by_method_for_shift(*conn, shift),
              (Totals{{"WALLET", 1000}, {"CASH", 800}}));
}

}  // namespace
