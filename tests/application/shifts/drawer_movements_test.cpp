#include "application/shifts/drawer_movements.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/balance/ledger.hpp"
#include "application/checkout/sale_fixture.hpp"
#include "application/checkout/sale_service.hpp"
#include "application/shifts/close.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/manual_movements.hpp"
#include "support/fixture.hpp"
#include "support/source_tree.hpp"

namespace {

using test_support::error_text;

using test_support::kInt64Max;

// The sale counter's open shift, its drawer holding all but `room` cents of the 64-bit range.
class DrawerOverflow : public sale_test::SaleDb {
protected:
    void fill_drawer(std::int64_t room) {
        test_support::insert_movement(*conn, shift, cashier.user_id, "PAY_IN",
                                      kInt64Max - 50000 - room, "Manual Pay-In: float");
        fill_row = conn->last_insert_rowid();
    }

    // The refusal of what no longer fits: the stored row that filled the drawer is the one to
    // correct, the largest term of the figure.
    std::string overflow(std::string_view flow, std::int64_t row) const {
        return fmt::format(
            "Arithmetic calculation overflow: Drawer cash {} overflow; correct "
            "cash_drawer_movements row {} (amount_cents)",
            flow, row);
    }

    std::int64_t fill_row = 0;

    // What the drawer writers leave behind, but for the audit row a failed sale leaves.
    std::string written() {
        return fmt::format(
            "orders {}, payments {}, movements {}, ledger {}, audits {}", count("orders"),
            count("payments"), count("cash_drawer_movements"), count("customer_balance_ledger"),
            count("SELECT COUNT(*) FROM audit_logs WHERE action != 'CHECKOUT_FAILED'"));
    }
};

TEST_F(DrawerOverflow, EveryWriterThatAddsToTheDrawerIsRefusedOnceTheFigureWouldNotFit) {
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"a manual pay-in",
         [&] { shifts::record_pay_in(*conn, shift, 101, "change from the bank", cashier); }},
        {"a cash sale",
         [&] {
             checkout::complete_sale(*conn, cashier, {},
                                     request({croissants(1)}, {{"CASH", 2500}}, "req-cash"));
         }},
        {"a cash sale paid partly by card",
         [&] {
             checkout::complete_sale(
                 *conn, cashier, {},
                 request({croissants(2)}, {{"CREDIT_CARD", 4000}, {"CASH", 1000}}, "req-split"));
         }},
        {"a cash top-up of a prepaid balance",
         [&] { balance::top_up(*conn, customer, 500, "CASH", cashier); }},
    };
    fill_drawer(100);
    const auto before = written();
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(c.write), overflow("inflow", fill_row)) << c.what;
        EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift).expected_cash_cents, kInt64Max - 100)
            << c.what;
        EXPECT_FALSE(conn->in_transaction()) << c.what;
    }
    EXPECT_EQ(written(), before);

    // What still fits, and what takes cash out or none in, still goes through.
    shifts::record_pay_in(*conn, shift, 100, "exact fit", cashier);
    checkout::complete_sale(*conn, cashier, {},
                            request({croissants(1)}, {{"CREDIT_CARD", 2500}}, "req-card"));
    shifts::record_cash_drop(*conn, shift, 1000, "to the safe", cashier);
    balance::top_up(*conn, customer, 500, "INSTAPAY", cashier);

    // And the shift can still be closed.
    const auto closed = shifts::close_shift(*conn, shift, 0, std::nullopt, {}, owner);
    EXPECT_EQ(closed.expected_cash_cents, kInt64Max - 1000);
}

TEST_F(DrawerOverflow, AnOutflowTotalBeyondTheRangeIsRefusedToo) {
    // Drops and withdrawals are bounded by the drawer; refunds and pay-outs are not.
    test_support::insert_movement(*conn, shift, cashier.user_id, "PAY_OUT_EXPENSE",
                                  kInt64Max / 2 + 1);
    const auto stored = conn->last_insert_rowid();
    const auto before = written();
    EXPECT_EQ(error_text([&] {
                  db::Transaction tx(*conn);
                  shifts::insert_drawer_movement(
                      *conn, {.shift_id = shift,
                              .type = shifts::drawer::kOrderRefund.type,
                              .amount_cents = kInt64Max / 2 + 1,
                              .reason = shifts::reason_text(shifts::drawer::kOrderRefund, 1, "x"),
                              .authorized_by = cashier.user_id,
                              .created_at = "2026-03-01 10:00:00"});
                  tx.commit();
              }),
              overflow("outflow", stored));
    EXPECT_EQ(written(), before);
}

// Every writer that lowers a drawer asks the one shortfall check, and none raises the shortfall
// itself. The writers come from the drawer vocabulary (every kind but the pay-in takes cash
// out), with the removal of a booked pay-in (a sale's cash paid otherwise after all).
TEST(DrawerWriters, EveryWriterThatLowersADrawerAsksTheShortfallCheck) {
    const auto files = test_support::source_files("src");
    const std::string vocabulary = "src/application/shifts/drawer_movements.hpp";
    const std::string vocabulary_reasons = "src/application/shifts/drawer_movements.cpp";
    const std::string home = "src/application/shifts/drawer_cash.cpp";
    std::vector<std::string> lowering;
    for (const auto& f : files) {
        if (f.path != vocabulary) continue;
        const std::regex writer(R"(DrawerWriter (k\w+)\{DrawerMovementType::(\w+))");
        for (std::sregex_iterator m(f.text.begin(), f.text.end(), writer), end; m != end; ++m)
            if ((*m)[2] != "PayIn") lowering.push_back((*m)[1]);
    }
    ASSERT_FALSE(lowering.empty()) << "no drawer vocabulary under " << test_support::source_root();

    std::set<std::string> written;
    std::vector<std::string> lowering_files;
    for (const auto& f : files) {
        if (f.path == vocabulary || f.path == vocabulary_reasons || f.path == home) continue;
        bool lowers = f.text.find("DELETE FROM cash_drawer_movements") != std::string::npos;
        for (const auto& name : lowering) {
            if (!std::regex_search(f.text, std::regex("drawer::" + name + "\\b"))) continue;
            lowers = true;
            written.insert(name);
        }
        if (lowers) {
            lowering_files.push_back(f.path);
            EXPECT_NE(f.text.find("require_drawer_holds("), std::string::npos) << f.path;
        }
        EXPECT_EQ(f.text.find("InsufficientDrawerCash("), std::string::npos)
            << f.path << ": the shortfall is raised by the shared check alone";
    }
    for (const auto& name : lowering) EXPECT_TRUE(written.contains(name)) << name;
    // The payment change is among them: it takes a sale's pay-in back.
    EXPECT_NE(std::find(lowering_files.begin(), lowering_files.end(),
                        "src/application/common/order_payments.cpp"),
              lowering_files.end());
}

}  // namespace
