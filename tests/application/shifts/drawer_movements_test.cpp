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
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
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
            "Stored row cannot be totalled: Drawer cash {} overflow; correct "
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

// ---- the running totals behind the check ----

constexpr shifts::DrawerMovementType kKinds[] = {
    shifts::DrawerMovementType::PayIn, shifts::DrawerMovementType::CashReturn,
    shifts::DrawerMovementType::PayOutExpense, shifts::DrawerMovementType::CashDrop};

class RunningTotals : public DrawerOverflow {
protected:
    std::int64_t closed_shift(std::int64_t float_cents = 50000) {
        return test_support::insert_shift(
            *conn,
            {.cashier_id = cashier.user_id, .opening_cash_cents = float_cents, .status = "CLOSED"});
    }

    // Through the one shared insert, in the caller's transaction; returns the row id.
    std::int64_t book(std::int64_t shift_id, shifts::DrawerMovementType type, std::int64_t cents) {
        return shifts::insert_drawer_movement(*conn, {.shift_id = shift_id,
                                                      .type = type,
                                                      .amount_cents = cents,
                                                      .reason = "test",
                                                      .authorized_by = cashier.user_id,
                                                      .created_at = "2026-03-01 10:00:00"});
    }

    // The kept total of one kind: its value when an integer, else its storage class.
    std::string running(std::int64_t shift_id, shifts::DrawerMovementType type) {
        return db::query_value<std::string>(
                   *conn,
                   "SELECT CASE typeof(total_cents) WHEN 'integer' THEN CAST(total_cents AS TEXT) "
                   "ELSE typeof(total_cents) END FROM drawer_movement_totals "
                   "WHERE shift_id = ?1 AND movement_type = ?2",
                   shift_id, shifts::movement_type_text(type))
            .value_or("0");
    }

    // Where a kept total that is an integer differs from what the rows add up to, or one that
    // is not stands for a total that fits; empty when every kind agrees. `exact`: each kept
    // total must be an integer, so the check never had to add up the rows.
    std::string disagreements(std::int64_t shift_id, bool exact) {
        std::string out;
        for (const auto type : kKinds) {
            std::string summed = "refused";
            try {
                summed = std::to_string(shifts::sum_movements(*conn, shift_id, type));
            } catch (const core::AppError&) {
            }
            const auto kept = running(shift_id, type);
            const bool integer = kept != "real" && kept != "null";
            if (integer ? kept != summed : exact) {
                out += fmt::format("{} of shift {}: kept {}, rows {}; ",
                                   shifts::movement_type_text(type), shift_id, kept, summed);
            }
        }
        return out;
    }
};

TEST_F(RunningTotals, FollowEveryWriteOfTheMovementsTable) {
    using T = shifts::DrawerMovementType;
    struct Case {
        const char* what;
        std::function<void(std::int64_t shift, std::int64_t other)> write;
        bool exact = true;  // every kept total stays an integer
    };
    const std::vector<Case> cases = {
        {"every kind through the shared insert",
         [&](std::int64_t s, std::int64_t) {
             db::Transaction tx(*conn);
             for (int i = 1; i <= 40; ++i) book(s, kKinds[i % 4], 100 * i);
             tx.commit();
         }},
        {"rows written straight into the table",
         [&](std::int64_t s, std::int64_t) {
             test_support::insert_movement(*conn, s, cashier.user_id, "PAY_IN", 700);
             test_support::insert_movement(*conn, s, cashier.user_id, "CASH_DROP", 300);
             test_support::insert_movement(*conn, s, cashier.user_id, "PAY_IN", 5);
         }},
        {"a sale's pay-in taken back",
         [&](std::int64_t s, std::int64_t) {
             test_support::insert_sale(*conn, s, cashier.user_id, "CASH", 2500);
             test_support::insert_sale(*conn, s, cashier.user_id, "CASH", 1200);
             db::run(
                 *conn,
                 "DELETE FROM cash_drawer_movements WHERE shift_id = ?1 AND amount_cents = 2500",
                 s);
         }},
        {"a row moved to another kind, another shift and another amount",
         [&](std::int64_t s, std::int64_t other) {
             const auto a = book(s, T::PayIn, 900);
             const auto b = book(s, T::CashDrop, 400);
             const auto c = book(s, T::CashReturn, 60);
             db::run(
                 *conn,
                 "UPDATE cash_drawer_movements SET movement_type = 'PAY_OUT_EXPENSE' WHERE id = ?1",
                 a);
             db::run(*conn, "UPDATE cash_drawer_movements SET shift_id = ?1 WHERE id = ?2", other,
                     b);
             db::run(*conn, "UPDATE cash_drawer_movements SET amount_cents = 61 WHERE id = ?1", c);
             db::run(*conn, "UPDATE cash_drawer_movements SET reason = 'only words' WHERE id = ?1",
                     c);
         }},
        {"a write rolled back",
         [&](std::int64_t s, std::int64_t) {
             book(s, T::PayIn, 800);
             db::Transaction tx(*conn);
             book(s, T::PayIn, 5000);
             book(s, T::CashDrop, 500);
         }},
        {"a kind past 64 bits, then its rows taken back",
         [&](std::int64_t s, std::int64_t) {
             test_support::insert_movement(*conn, s, cashier.user_id, "CASH_RETURN",
                                           kInt64Max / 2 + 1);
             test_support::insert_movement(*conn, s, cashier.user_id, "CASH_RETURN",
                                           kInt64Max / 2 + 1);
             EXPECT_EQ(running(s, T::CashReturn), "real");
             db::run(*conn, "DELETE FROM cash_drawer_movements WHERE shift_id = ?1", s);
             book(s, T::CashReturn, 10);
         },
         false},
    };
    for (const auto& c : cases) {
        const auto s = closed_shift();
        const auto other = closed_shift();
        c.write(s, other);
        EXPECT_EQ(disagreements(s, c.exact), "") << c.what;
        EXPECT_EQ(disagreements(other, c.exact), "") << c.what;
    }
}

// A busy shift: the check after each of its movements must still see the whole shift, so the
// movement that takes the figure past 64 bits is refused as the rows name it, however many
// came before, and the caller's transaction leaves nothing behind.
TEST_F(RunningTotals, AMovementPastTheRangeIsRefusedAfterManyMovements) {
    using T = shifts::DrawerMovementType;
    constexpr int kMany = 1000;
    constexpr std::int64_t kEach = 100;
    struct Case {
        const char* what;
        const char* fill_kind;  // the stored row that takes the shift to the edge
        std::int64_t fill_cents;
        T push;
        std::int64_t push_cents;
        const char* refusal;  // {shift} and {row}: the fill row
    };
    // The many movements: kMany pay-ins, one in ten a drop instead.
    const std::int64_t in = kEach * (kMany - kMany / 10);
    const std::int64_t out = kEach * (kMany / 10);
    const std::vector<Case> cases = {
        {"the inflow", "PAY_IN", kInt64Max - 50000 - in - 1, T::PayIn, 1,
         "Stored row cannot be totalled: Drawer cash inflow overflow; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"the outflow", "PAY_OUT_EXPENSE", kInt64Max - out, T::CashReturn, 1,
         "Stored row cannot be totalled: Drawer cash outflow overflow; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
        {"one kind's own total", "PAY_OUT_EXPENSE", kInt64Max / 2 + 1, T::PayOutExpense,
         kInt64Max / 2 + 1,
         "Stored row cannot be totalled: PAY_OUT_EXPENSE movements total of shift {shift}; "
         "correct cash_drawer_movements row {row} (amount_cents)"},
        {"a stored amount that is no integer", "PAY_IN", 0, T::PayIn, 1,
         "Stored row cannot be totalled: PAY_IN movements total of shift {shift}; correct "
         "cash_drawer_movements row {row} (amount_cents)"},
    };
    for (const auto& c : cases) {
        const auto s = closed_shift();
        {
            db::Transaction tx(*conn);
            for (int i = 0; i < kMany; ++i) book(s, i % 10 == 9 ? T::CashDrop : T::PayIn, kEach);
            tx.commit();
        }
        if (c.fill_cents > 0) {
            test_support::insert_movement(*conn, s, cashier.user_id, c.fill_kind, c.fill_cents);
        } else {
            // Written before the bounds existed: a real where the amount belongs.
            db::run(*conn,
                    "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, "
                    "reason, authorized_by) VALUES (?1, ?2, 1e19, 'old', ?3)",
                    s, c.fill_kind, cashier.user_id);
        }
        const auto fill = conn->last_insert_rowid();
        const auto rows = count("cash_drawer_movements");
        const auto kept = disagreements(s, false);
        EXPECT_EQ(error_text([&] {
                      db::Transaction tx(*conn);
                      book(s, T::PayIn, 1);
                      book(s, c.push, c.push_cents);
                      tx.commit();
                  }),
                  fmt::format(fmt::runtime(c.refusal), fmt::arg("shift", s), fmt::arg("row", fill)))
            << c.what;
        EXPECT_FALSE(conn->in_transaction()) << c.what;
        EXPECT_EQ(count("cash_drawer_movements"), rows) << c.what;
        EXPECT_EQ(disagreements(s, false), kept) << c.what;
        EXPECT_EQ(kept, "") << c.what;
    }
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
