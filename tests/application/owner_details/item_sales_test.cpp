/*
 * Checks item_sales, which turns the lines of completed orders into one entry per product, with
 * totals by variant label and by add-on. The orders are chosen either by shift or by a time
 * window, and each way has its own test. Sales are inserted as rows, and the result is compared as
 * JSON.
 */
#include "application/owner_details/item_sales.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;
using owner_details::CompletedOrdersBetween;
using owner_details::CompletedOrdersOfShift;
using test_support::insert_sale;
using test_support::insert_sale_line;

// The member initializers run in declaration order, so cashier must stay above shift and category
// above its use in product().
class ItemSales : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    std::int64_t other_shift =
        test_support::insert_shift(*conn, {.cashier_id = add_user("d", "CASHIER")});
    std::int64_t category = test_support::seed_category(*conn);

    std::int64_t product(const std::string& name) {
        return test_support::seed_product(*conn, category, {.name = name});
    }
    // An option line on a sale line, its delta as recorded (null: none recorded).
    void option(std::int64_t line, std::int64_t option_id, std::optional<std::int64_t> delta) {
        db::run(*conn,
                "INSERT INTO order_item_modifiers (order_item_id, modifier_option_id, "
                "price_delta_cents) VALUES (?1, ?2, ?3)",
                line, option_id, delta);
    }
    json sold(const owner_details::OrderSelection& orders) {
        return json(owner_details::item_sales(*conn, orders));
    }
};

TEST_F(ItemSales, SumsVariantsAndAddOnsOfTheChosenOrders) {
    const auto latte = product("Latte");
    const auto tea = product("Tea");
    const auto gone = product("Gone");
    const auto large = test_support::seed_option(*conn, "Large");
    const auto oat = test_support::seed_option(*conn, "Oat");
    // Sets the current delta of Oat, which counts only where a sale line recorded none.
    db::run(*conn, "UPDATE modifier_options SET price_delta_cents = 700 WHERE id = ?1", oat);

    const auto order = insert_sale(*conn, shift, cashier, "CASH", 10000);
    insert_sale_line(*conn, order, latte, 1, 4000);
    const auto big = insert_sale_line(*conn, order, latte, 2, 9000, "Large, Oat");
    // Add-on sales are delta times line quantity: 500 x 2 = 1000 for Large, and 700 x 2 = 1400 for
    // Oat below. They are reported beside the variant's 9000, not taken out of it.
    option(big, large, 500);
    option(big, oat, std::nullopt);  // the option's current delta
    const auto tea_line = insert_sale_line(*conn, order, tea, 3, 3000, "Large");
    option(tea_line, large, 500);
    insert_sale_line(*conn, order, gone, 1, 100);
    db::run(*conn, "PRAGMA foreign_keys = OFF");
    db::run(*conn, "DELETE FROM products WHERE id = ?1", gone);
    db::run(*conn,
            "DELETE FROM modifier_groups WHERE id = (SELECT group_id FROM "
            "modifier_options WHERE id = ?1)",
            oat);
    db::run(*conn, "PRAGMA foreign_keys = ON");

    // Not chosen: another shift's sale, and a cancelled one of this shift.
    insert_sale_line(*conn, insert_sale(*conn, other_shift, cashier, "CASH", 1), latte, 9, 1);
    // The quantity of 9 on both unwanted sales would show up at once in the totals.
    const auto cancelled = insert_sale(*conn, shift, cashier, "CREDIT_CARD", 1);
    db::run(*conn, "UPDATE orders SET order_status = 'CANCELLED' WHERE id = ?1", cancelled);
    insert_sale_line(*conn, cancelled, tea, 9, 1);

    // Doubled braces are fmt's escape for literal ones. The deleted product is named "#" plus its
    // ID, which is why gone is passed twice, and the add-on without a group gets an empty group
    // name. Latte and Tea both sold 3 units; Latte, with 13000 cents against 3000, comes first.
    const json want = json::parse(fmt::format(
        R"([{{"addons":[{{"group":"","name":"Oat","quantity":2,"salesCents":1400}},)"
        R"({{"group":"group of Large","name":"Large","quantity":2,"salesCents":1000}}],)"
        R"("name":"Latte","productId":{},"variants":[)"
        R"({{"label":"Large, Oat","quantity":2,"salesCents":9000}},)"
        R"({{"label":"","quantity":1,"salesCents":4000}}]}},)"
        R"({{"addons":[{{"group":"group of Large","name":"Large","quantity":3,"salesCents":1500}}],)"
        R"("name":"Tea","productId":{},"variants":[{{"label":"Large","quantity":3,"salesCents":3000}}]}},)"
        R"({{"addons":[],"name":"#{}","productId":{},"variants":[)"
        R"({{"label":"","quantity":1,"salesCents":100}}]}}])",
        latte, tea, gone, gone));
    const auto got = sold(CompletedOrdersOfShift{shift});
    // Two add-ons with the same units may come in either order.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["variants"], want[0]["variants"]);
    // The size together with the search for each expected add-on proves the same set without
    // fixing its order.
    EXPECT_EQ(got[0]["addons"].size(), 2u);
    for (const auto& addon : want[0]["addons"])
        EXPECT_NE(std::find(got[0]["addons"].begin(), got[0]["addons"].end(), addon),
                  got[0]["addons"].end())
            << addon.dump();
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2], want[2]);
    // A shift with no sales gives an empty array, not null.
    EXPECT_EQ(sold(CompletedOrdersOfShift{shift + 100}), json::array());
}

TEST_F(ItemSales, ChoosesCompletedOrdersByTheirTime) {
    const auto latte = product("Latte");
    // Each call makes a separate order; the quantity doubles as the line total.
    const auto at = [&](const char* created_at, std::int64_t quantity) {
        const auto order = insert_sale(*conn, shift, cashier, "CASH", 1);
        db::run(*conn, "UPDATE orders SET created_at = ?1 WHERE id = ?2", created_at, order);
        insert_sale_line(*conn, order, latte, quantity, quantity);
    };
    at("2026-03-01 21:59:59", 1);
    at("2026-03-01T22:00:00+00:00", 2);  // the sale's own form of a time
    at("2026-03-02 21:59:59", 4);
    at("2026-03-02 22:00:00", 8);
    // The quantities are powers of two, so the sum tells which orders were taken: 6 is 2 + 4. The
    // start of the window is included and its end is not.
    const auto got = sold(CompletedOrdersBetween{"2026-03-01 22:00:00", "2026-03-02 22:00:00"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["variants"][0]["quantity"], 6);
}

}  // namespace
