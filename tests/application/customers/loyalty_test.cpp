/*
 * Checks the stamp card: its settings, how an order's items become stamps, and how stamps are
 * spent or corrected. A balance is the sum of a customer's deltas in loyalty_ledger, so the tests
 * watch both that sum and the number of rows. The settings decide whether an order earns and which
 * categories count, and an order that has already earned must earn nothing more. A settings change
 * writes an audit row, whereas an adjustment records its user in the ledger row alone.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/auth/session_user.hpp"
#include "application/customers/loyalty.hpp"
#include "core/app_error.hpp"
#include "customers_fixture.hpp"

namespace {

using namespace customers_test;
using core::AppError;
using customers::LoyaltySettingsDto;

// Expected when a correction would leave the sum negative, including for an id with no ledger rows
// at all.
const std::string kBelowZero = "الرصيد مينفعش يبقى بالسالب.";

class StampCard : public CustomersDb {};

TEST_F(StampCard, SettingsReadTheirDefaultsAndTolerateABadCategoryText) {
    auto s = customers::get_loyalty_settings(*conn);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.reward_after, 9);
    EXPECT_TRUE(s.category_ids.empty());

    // Only a JSON array made up entirely of integers is accepted, with its order and duplicates
    // kept. One bad element drops the whole list, so [1,"2"] gives an empty list and not {1}. Bad
    // text is never an error when reading.
    const struct {
        const char* text;
        std::vector<std::int64_t> ids;
    } texts[] = {{" [3,3,1] ", {3, 3, 1}}, {"not json", {}}, {"{\"a\":1}", {}},
                 {"[1,\"2\"]", {}},        {"[1.5]", {}},    {"[1] x", {}}};
    for (const auto& t : texts) {
        set_card(true, 5, t.text);
        EXPECT_EQ(customers::get_loyalty_settings(*conn).category_ids, t.ids) << t.text;
    }

    // With the settings row gone, the same defaults have to come from the code.
    conn->exec("DELETE FROM loyalty_settings");
    s = customers::get_loyalty_settings(*conn);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.reward_after, 9);
}

TEST_F(StampCard, SetSettingsChecksTheRangeAndTheScreen) {
    const std::string kRange = "عدد المشتريات قبل المكافأة لازم يكون من 2 لـ 50.";
    const struct {
        std::int64_t reward_after;
        // Both ends of the range are inclusive: 2 and 50 pass, 1 and 51 are refused.
        std::string result;
    } cases[] = {{1, kRange}, {51, kRange}, {2, "no error"}, {50, "no error"}};
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      customers::set_loyalty_settings(*conn, {true, c.reward_after, {}}, clerk);
                  }),
                  c.result)
            << c.reward_after;
    }
    // Only the two accepted changes left audit rows. The caller was a cashier who has the screen,
    // so this setting depends on the screen and not on the rank.
    EXPECT_EQ(count("audit_logs"), 2);
    auto no_screen = caller_with_screens(add_user("m2", "MANAGER"), {"POS"});
    EXPECT_EQ(error_text([&] { customers::set_loyalty_settings(*conn, {}, no_screen); }),
              kScreenDenied);

    // Removing the row makes a refused change visible as a count of 0, and it also makes the
    // accepted change below create the row anew.
    conn->exec("DELETE FROM loyalty_settings");
    // An id that names no category is refused and nothing is stored.
    conn->exec("INSERT INTO categories (id, name) VALUES (1, 'مشروبات'), (3, 'حلويات')");
    // Category 3 exists and -1 does not, so a single unknown id refuses the whole list.
    for (const std::vector<std::int64_t>& ids :
         {std::vector<std::int64_t>{3, -1}, std::vector<std::int64_t>{9007199254740993}}) {
        EXPECT_EQ(error_text([&] {
                      customers::set_loyalty_settings(*conn, {true, 7, ids}, owner);
                  }),
                  "قسم من أقسام كارت الولاء غير موجود.");
    }
    EXPECT_EQ(count("loyalty_settings"), 0);
    // Duplicates and order survive in the returned settings, the stored text and the audit details
    // alike.
    const auto back = customers::set_loyalty_settings(*conn, {true, 7, {3, 3, 1}}, owner);
    EXPECT_EQ(back.category_ids, (std::vector<std::int64_t>{3, 3, 1}));
    EXPECT_EQ(text("SELECT category_ids FROM loyalty_settings"), "[3,3,1]");
    EXPECT_EQ(
        audits().back(),
        (test_support::AuditRow{owner.user_id, "LOYALTY_SETTINGS_CHANGED", "loyalty_settings", "1",
                                R"({"enabled":true,"rewardAfter":7,"categoryIds":[3,3,1]})"}));
}

TEST_F(StampCard, ASettingsChangeStandsOrFallsWithItsAuditRow) {
    conn->exec(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs "
        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
    EXPECT_EQ(error_text([&] {
                  customers::set_loyalty_settings(*conn, {true, 5, {}}, owner);
              }),
              "Database error: audit refused");
    // The card starts disabled, so reading it as disabled here shows that the refused change was
    // rolled back.
    EXPECT_FALSE(customers::get_loyalty_settings(*conn).enabled);
}

TEST_F(StampCard, QualifyingItemsFollowTheCategoryList) {
    // Each item pairs a category with a quantity, and the last has no category. An empty list
    // counts everything, 2 + 1 + 4 = 7. A list with 5 counts 2, even when 5 is repeated, and an
    // item without a category counts only when the list is empty.
    const std::vector<customers::StampItem> items{{5, 2}, {6, 1}, {std::nullopt, 4}};
    const struct {
        std::vector<std::int64_t> ids;
        std::int64_t stamps;
    } cases[] = {{{}, 7}, {{5}, 2}, {{5, 5}, 2}, {{5, 6}, 3}, {{9}, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(customers::count_qualifying_items(items, c.ids), c.stamps) << c.ids.size();
    }
    EXPECT_EQ(customers::count_qualifying_items({}, {}), 0);
    // The second item takes the sum one past the largest 64-bit value, which must raise an error
    // and not wrap to a negative count.
    const std::vector<customers::StampItem> huge{{1, std::numeric_limits<std::int64_t>::max()},
                                                 {1, 1}};
    EXPECT_EQ(error_kind([&] { customers::count_qualifying_items(huge, {}); }),
              AppError::Kind::ArithmeticOverflow);
}

TEST_F(StampCard, AnOrderEarnsOnceWhenItCompletes) {
    const auto customer = add_customer("01011111111");
    const auto in5 = add_product(5);
    const auto in6 = add_product(6);
    const auto order = add_order(customer);
    add_item(order, in5, 2);
    add_item(order, in6, 1);

    // While the card is off nothing is written, so the order is not marked as having earned and
    // can still earn once the card is on.
    set_card(false);
    EXPECT_EQ(customers::earn_stamps_for_order(*conn, order, clerk.user_id), 0);
    EXPECT_EQ(count("loyalty_ledger"), 0);

    set_card(true, 9, "[5]");
    // Only the two units from category 5 count. The repeated call finds that the order has earned
    // and adds no row.
    EXPECT_EQ(customers::earn_stamps_for_order(*conn, order, clerk.user_id), 2);
    EXPECT_EQ(customers::earn_stamps_for_order(*conn, order, clerk.user_id), 0);
    EXPECT_EQ(count("loyalty_ledger"), 1);
    EXPECT_EQ(value("SELECT created_by FROM loyalty_ledger"), clerk.user_id);
    EXPECT_EQ(customers::stamp_balance(*conn, customer), 2);

    set_card(true, 9, "[]");
    const auto other = add_order(customer);
    add_item(other, in5, 2);
    add_item(other, in6, 1);
    // With no category filter all 2 + 1 units count. The missing user is stored as NULL and the
    // given time is kept as it stands.
    EXPECT_EQ(customers::earn_stamps_for_order(*conn, other, std::nullopt,
                                               std::string("2024-05-01 12:00:00")),
              3);
    EXPECT_EQ(value("SELECT COUNT(*) FROM loyalty_ledger WHERE created_by IS NULL AND "
                    "created_at = '2024-05-01 12:00:00'"),
              1);
}

TEST_F(StampCard, NothingIsEarnedWithoutACustomerAQualifyingItemOrTwice) {
    set_card(true, 9, "[5]");
    const auto customer = add_customer("01011111111");
    const auto in6 = add_product(6);
    const auto in5 = add_product(5);

    const auto anonymous = add_order(std::nullopt);
    add_item(anonymous, in5, 3);
    const auto outside = add_order(customer);
    add_item(outside, in6, 3);
    const auto sold = add_order(customer);
    add_item(sold, in5, 3);
    add_stamps(customer, 3, sold, "EARNED");  // written by the counter sale

    // Each order fails for its own reason: no customer, no item in category 5, or an EARNED row
    // already present. The one ledger row left is the seeded one.
    for (auto order : {anonymous, outside, sold}) {
        EXPECT_EQ(customers::earn_stamps_for_order(*conn, order, clerk.user_id), 0) << order;
    }
    EXPECT_EQ(count("loyalty_ledger"), 1);
    // An order that does not exist is an error, unlike an order that merely earns nothing.
    EXPECT_EQ(error_kind([&] { customers::earn_stamps_for_order(*conn, 999, 1); }),
              AppError::Kind::Database);
}

TEST_F(StampCard, AdjustmentNeedsTheScreenAndAManager) {
    const auto customer = add_customer("01011111111");
    auto screenless_manager = caller_with_screens(add_user("m2", "MANAGER"), {"POS"});
    const struct {
        const char* who;
        // The table holds references, so the users must outlive it. They are fixture members or a
        // local declared before it.
        const auth::SessionUser& user;
        std::string result;
    } cases[] = {
        {"owner", owner, "no error"},
        {"manager with the screen", manager, "no error"},
        {"manager without it", screenless_manager, kScreenDenied},
        {"cashier with the screen", clerk,
         "Access denied: Manager privilege required for this operation"},
        {"cashier without it", cashier, kScreenDenied},
    };
    // The screen is checked before the rank: a cashier lacking both gets the screen message. Only
    // the two accepted calls add a stamp, hence the final balance of 2.
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, customer, 1, c.user); }),
                  c.result)
            << c.who;
    }
    EXPECT_EQ(customers::stamp_balance(*conn, customer), 2);
}

TEST_F(StampCard, AdjustmentNeverTakesTheBalanceBelowZero) {
    const auto customer = add_customer("01011111111");
    add_stamps(customer, 3);
    // A zero adjustment returns the current record and writes no ledger row.
    EXPECT_EQ(customers::adjust_stamps(*conn, customer, 0, manager).stamps, 3);
    EXPECT_EQ(count("loyalty_ledger"), 1);
    // 3 - 4 would end at -1 and is refused, while 3 - 3 ends at exactly 0 and is allowed.
    EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, customer, -4, manager); }),
              kBelowZero);
    EXPECT_EQ(customers::adjust_stamps(*conn, customer, -3, manager).stamps, 0);
    EXPECT_EQ(text("SELECT reason FROM loyalty_ledger ORDER BY id DESC LIMIT 1"), "ADJUSTED");
    EXPECT_EQ(value("SELECT COUNT(*) FROM loyalty_ledger WHERE order_id IS NULL AND created_by = " +
                    std::to_string(manager.user_id)),
              1);

    // A return reversed stamps already spent: a correction must still end at 0 or above.
    add_stamps(customer, -5);
    // The rule looks at the resulting balance, not at the direction of the change: -5 + 4 is still
    // -1 and is refused, while adding 5 reaches 0.
    EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, customer, 4, manager); }),
              kBelowZero);
    EXPECT_EQ(customers::adjust_stamps(*conn, customer, 5, manager).stamps, 0);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(StampCard, AdjustmentIsBoundedSoTheSumStaysReadable) {
    const auto customer = add_customer("01011111111");
    const std::string kBound = "عدد الأختام في التعديل مش مظبوط.";
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The bound is 10,000,000 either way, inclusive. The smallest 64-bit value has no positive
    // counterpart, so a check that negated the delta would overflow on it. The accepted increase
    // must come before the accepted decrease, which would otherwise take the balance below zero.
    const struct {
        std::int64_t delta;
        std::string result;
    } cases[] = {{10'000'001, kBound},  {kMax, kBound},           {kMin, kBound},
                 {-10'000'001, kBound}, {10'000'000, "no error"}, {-10'000'000, "no error"}};
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, customer, c.delta, owner); }),
                  c.result)
            << c.delta;
    }
    EXPECT_EQ(customers::stamp_balance(*conn, customer), 0);

    // A ledger already at the edge (rows written elsewhere) refuses rather than wraps.
    add_stamps(customer, kMax - 5);
    // The delta of 10 is within the bound, so it is the sum that has to be checked for overflow.
    // The refused call leaves the balance as it was.
    EXPECT_EQ(error_kind([&] { customers::adjust_stamps(*conn, customer, 10, owner); }),
              AppError::Kind::ArithmeticOverflow);
    EXPECT_EQ(customers::stamp_balance(*conn, customer), kMax - 5);
}

TEST_F(StampCard, AdjustingAStrangerFailsByTheRuleThatMeetsItFirst) {
    // An unknown id has a balance of 0, so -1 breaks the balance rule first. A delta of 0 passes
    // that rule and fails on the customer lookup, and 1 passes it but is refused by the database.
    EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, 77, -1, owner); }), kBelowZero);
    EXPECT_EQ(error_text([&] { customers::adjust_stamps(*conn, 77, 0, owner); }), kNoCustomer);
    EXPECT_EQ(error_kind([&] { customers::adjust_stamps(*conn, 77, 1, owner); }),
              AppError::Kind::Database);
    EXPECT_EQ(count("loyalty_ledger"), 0);
}

TEST_F(StampCard, ARewardSpendsStampsOnlyWhileTheyAreThere) {
    const auto customer = add_customer("01011111111");
    const auto order = add_order(customer);
    add_stamps(customer, 9);
    // Spending 9 of 9 stamps leaves 0, so a balance equal to the cost is enough.
    customers::redeem_reward(*conn, customer, order, 9, clerk.user_id, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(customers::stamp_balance(*conn, customer), 0);
    EXPECT_EQ(text("SELECT reason FROM loyalty_ledger ORDER BY id DESC LIMIT 1"), "REDEEMED");
    // The second redemption finds 0 stamps and is refused without writing: the two rows are the
    // seeded stamps and the first redemption.
    EXPECT_EQ(error_text(
                  [&] { customers::redeem_reward(*conn, customer, order, 9, clerk.user_id, "t"); }),
              "رصيد العميل اتغير، المكافأة مش متاحة دلوقتي.");
    EXPECT_EQ(count("loyalty_ledger"), 2);
}

}  // namespace
