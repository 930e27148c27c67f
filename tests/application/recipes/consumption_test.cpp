// What an order takes out of stock: recipe and option demand in milli-units, once per order,
// shortages of raw materials clamped with their note, finished goods in whole units.

#include "application/recipes/consumption.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"

namespace {

using namespace recipes_test;
using test_support::SeedLine;

// Runs the stock consumption of an order against a seeded database and compares the ledgers it
// leaves behind. The fixture seeds a latte with a recipe and a cookie sold from its own stock;
// each test seeds an order, passes it to consume, then reads both movement tables and the stock
// columns back as single strings. Raw materials may run short: the movement takes what is there
// and its note ends in this suffix. Finished goods may not: a shortage there throws and leaves no
// movement and no consumption stamp.
const std::string kShort = " (الكمية في البرنامج كانت أقل من الوصفة)";

class Consumption : public RecipesDb {
protected:
    // The order of seeding matters, because the expected strings hold literal ids: milk is
    // material 1 and beans 2, latte is product 1 and cookie 2. A seed added in between would shift
    // them.
    Consumption() {
        milk = test_support::seed_material(
            *conn,
            {.sku = "RM-1", .name = "Milk", .stock_milli = 5000, .cost_milli_cents = 100000});
        beans = test_support::seed_material(*conn, {.sku = "RM-2",
                                                    .name = "Beans",
                                                    .base_unit = "G",
                                                    .stock_milli = 200,
                                                    .cost_milli_cents = 100000});
        latte = test_support::seed_product(*conn, category, {.name = "Latte", .stock = 9});
        recipe = test_support::seed_recipe(*conn, latte, {{milk, 1000}, {beans, 100}});
        large = test_support::seed_option(*conn, "Large");
        test_support::seed_option_line(*conn, large, milk, 250);
        cookie = test_support::seed_product(
            *conn, category, {.name = "Cookie", .cost_price_cents = 120, .stock = 2});
        // Backdates both materials, so a row that consumption touches can be told from one it
        // leaves alone.
        db::run(*conn, "UPDATE raw_materials SET updated_at = '2000-01-01 00:00:00'");
    }

    // As the sale does: one transaction around the order's consumption.
    void consume(std::int64_t order, const std::string& number = "1001") {
        db::Transaction tx(*conn);
        recipes::consume_order_stock(tx, order, number, keeper.user_id);
        // Not reached when the consumption throws, so a failed order is never committed.
        tx.commit();
    }
    // One entry per movement, as material:recipe:product:delta:balance:cost:notes. The inner ORDER
    // BY gives the concatenation its order. A missing recipe id becomes '-', because joining a
    // NULL with || makes the whole line NULL and group_concat would drop it silently.
    std::string material_rows() {
        return text(
            "SELECT IFNULL(group_concat(line, ' / '), '') FROM (SELECT raw_material_id || ':' || "
            "IFNULL(recipe_id, '-') || ':' || product_id || ':' || quantity_delta_milli || ':' "
            "|| balance_after_milli || ':' || total_cost_cents || ':' || notes AS line "
            "FROM raw_material_movements ORDER BY id)");
    }
    // Entries read product:type:delta:balance:unit cost:reference type:reference id:notes:user. A
    // row with a NULL in one of these columns would vanish from the result.
    std::string product_rows() {
        return text(
            "SELECT IFNULL(group_concat(line, ' / '), '') FROM (SELECT product_id || ':' || "
            "movement_type || ':' || quantity_delta || ':' || balance_after || ':' || "
            "unit_cost_cents || ':' || reference_type || ':' || reference_id || ':' || notes "
            "|| ':' || user_id AS line FROM inventory_movements ORDER BY id)");
    }
    // Material balances, then product stocks, each in id order and with inactive rows included.
    std::string stocks() {
        return text(
            "SELECT (SELECT group_concat(current_stock_milli) FROM "
            "(SELECT current_stock_milli FROM raw_materials ORDER BY id)) || ' | ' || "
            "(SELECT group_concat(stock) FROM (SELECT stock FROM products ORDER BY id))");
    }

    std::int64_t milk = 0, beans = 0, latte = 0, recipe = 0, large = 0, cookie = 0;
};

TEST_F(Consumption, RecipeOptionsAndFinishedGoodsAreConsumedOncePerOrder) {
    // Per line: milk 1000×2, then (1000 + 250)×1; beans 100×2 (the 200 in stock), then 100
    // that are not there.
    const auto order = test_support::seed_order(
        *conn, "1001", {{latte, 2, {}}, {latte, 1, {large}}, {cookie, 2, {}}});
    consume(order);

    // Cost is milli-units times milli-cents divided by 1,000,000: 2000 × 100000 gives 200 cents,
    // 1250 gives 125. The last row takes 0 beans yet costs 10 cents, so cost follows the 100
    // demanded and not the amount taken.
    EXPECT_EQ(material_rows(),
              "1:1:1:-2000:3000:200:Sale #1001 / 2:1:1:-200:0:20:Sale #1001 / "
              "1:1:1:-1250:1750:125:Sale #1001 / "
              "2:1:1:0:0:10:Sale #1001 — ناقص في المخزن 0.1" +
                  kShort);
    EXPECT_EQ(text("SELECT group_concat(order_item_id - (SELECT MIN(id) FROM order_items)) FROM "
                   "(SELECT order_item_id FROM raw_material_movements ORDER BY id)"),
              "0,0,1,1")
        << "each row names the line that took it";
    // Only the cookie line writes here: 2 sold from a stock of 2 leaves 0, at the product's cost
    // price of 120.
    EXPECT_EQ(product_rows(), "2:SALE:-2:0:120:ORDER:1:Sale #1001:2");
    // The latte has a recipe: its own stock stays.
    EXPECT_EQ(stocks(), "1750,0 | 9,0");
    const std::string stamp = text("SELECT inventory_consumed_at FROM orders");
    // DISTINCT folds equal times into one value, so a row with another time would add a comma and
    // break the match. Order, movements and materials thus share one timestamp.
    EXPECT_EQ(text("SELECT group_concat(DISTINCT created_at) FROM raw_material_movements"), stamp);
    EXPECT_EQ(text("SELECT group_concat(DISTINCT updated_at) FROM raw_materials"), stamp);
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(log_lines().empty());

    consume(order);  // a second call finds the order consumed
    EXPECT_EQ(count("raw_material_movements"), 4);
    EXPECT_EQ(count("inventory_movements"), 1);
    EXPECT_EQ(stocks(), "1750,0 | 9,0");
}

// Either mark is enough to stop consumption. The hand-written ledger row names the order in
// reference_id, so the call adds no movement, leaves the cookie stock at 2 and does not fill in
// the missing stamp.
TEST_F(Consumption, AnOrderWithALedgerRowButNoStampCountsAsConsumed) {
    const auto order = test_support::seed_order(*conn, "7", {{cookie, 1, {}}});
    db::run(*conn,
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, user_id) "
            "VALUES (?1, 'SALE', -1, 1, 0, 'ORDER', ?2, ?3)",
            cookie, std::to_string(order), keeper.user_id);
    consume(order);
    EXPECT_EQ(count("inventory_movements"), 1);
    EXPECT_EQ(text("SELECT IFNULL(inventory_consumed_at, 'none') FROM orders"), "none");
    EXPECT_EQ(stocks(), "5000,200 | 9,2");

    // An order without lines has nothing to take but is still stamped.
    const auto empty = test_support::seed_order(*conn, "8", {});
    consume(empty);
    EXPECT_NE(text("SELECT IFNULL(inventory_consumed_at, 'none') FROM orders WHERE id = " +
                   std::to_string(empty)),
              "none");
}

TEST_F(Consumption, WhatCountsAndWhatIsLeftAlone) {
    const auto tea = test_support::seed_product(*conn, category, {.name = "Tea", .stock = 4});
    const auto water = test_support::seed_product(
        *conn, category, {.name = "Water", .stock = 0, .track_inventory = false});
    // Inactive and empty, yet the option that uses it still produces movements below.
    const auto cups = test_support::seed_material(*conn, {.sku = "RM-3",
                                                          .name = "Cups",
                                                          .base_unit = "PCS",
                                                          .stock_milli = 0,
                                                          .cost_milli_cents = 100000});
    const auto lid = test_support::seed_option(*conn, "Lid");
    test_support::seed_option_line(*conn, lid, cups, 500);
    test_support::seed_option_line(*conn, lid, beans, 50, false);  // removed line
    // A superseded version of the tea's recipe is ignored.
    const auto old = test_support::seed_recipe(*conn, tea, {{milk, 999}});
    db::run(*conn, "UPDATE product_recipes SET is_active = 0 WHERE id = ?1", old);
    db::run(*conn,
            "UPDATE raw_materials SET is_active = 0, updated_at = '2000-01-01 00:00:00' "
            "WHERE id = ?1",
            cups);

    const auto order =
        test_support::seed_order(*conn, "42", {{water, 3, {lid}}, {tea, 1, {lid}}, {latte, 1, {}}});
    consume(order, "42");
    // Options on products without a recipe: no recipe id, one line per product; an empty cup
    // stock takes nothing and notes the whole demand; milk is one line for the latte.
    EXPECT_EQ(material_rows(), "3:-:4:0:0:150:Sale #42 — ناقص في المخزن 1.5" + kShort +
                                   " / 3:-:3:0:0:50:Sale #42 — ناقص في المخزن 0.5" + kShort +
                                   " / 1:1:1:-1000:4000:100:Sale #42 / 2:1:1:-100:100:10:Sale #42");
    // Only the tea appears: its sole recipe is inactive, so it is sold from its own stock, 4 down
    // to 3. Water does not track inventory, and the latte is taken through its recipe.
    EXPECT_EQ(product_rows(), "3:SALE:-1:3:0:ORDER:1:Sale #42:2");
    // Movements that took nothing leave the material's row unwritten, so the backdated time
    // survives.
    EXPECT_EQ(text("SELECT updated_at FROM raw_materials WHERE id = " + std::to_string(cups)),
              "2000-01-01 00:00:00");
    EXPECT_EQ(stocks(), "4000,100,0 | 9,2,3,0");
}

// Milk is drawn by both products and is not merged into one row. The balance runs on between them:
// 5000 − 1000 = 4000 for the latte, then 400 × 2 = 800 for the flat whites leaves 3200.
TEST_F(Consumption, TwoProductsOfOneMaterialGetAMovementEach) {
    const auto flat = test_support::seed_product(*conn, category, {.name = "Flat white"});
    const auto flat_recipe = test_support::seed_recipe(*conn, flat, {{milk, 400}});
    const auto order = test_support::seed_order(*conn, "9", {{latte, 1, {}}, {flat, 2, {}}});
    consume(order, "9");
    EXPECT_EQ(material_rows(), "1:1:1:-1000:4000:100:Sale #9 / 2:1:1:-100:100:10:Sale #9 / 1:" +
                                   std::to_string(flat_recipe) + ":3:-800:3200:80:Sale #9");
}

TEST_F(Consumption, AFailureLeavesTheCallersRollbackNothingToUndo) {
    const auto huge = test_support::seed_product(*conn, category, {.name = "Huge"});
    // This quantity is 2^62: it fits a signed 64-bit integer once, but two of them make 2^63, one
    // past the maximum.
    test_support::seed_recipe(*conn, huge, {{milk, 4'611'686'018'427'387'904}});
    const auto off =
        test_support::seed_product(*conn, category, {.name = "Off", .is_active = false});
    const auto heavy = test_support::seed_option(*conn, "Heavy");
    test_support::seed_option_line(*conn, heavy, milk, 4'611'686'018'427'387'904);
    // At this cost a demand of 2^62 still fits, but its value, ten times that number in cents,
    // does not. A quantity of 1 therefore gets past the demand check and fails on the cost.
    const auto gold = test_support::seed_material(
        *conn, {.sku = "RM-9", .name = "Gold", .cost_milli_cents = 10'000'000});
    const auto pricey = test_support::seed_product(*conn, category, {.name = "Pricey"});
    test_support::seed_recipe(*conn, pricey, {{gold, 4'611'686'018'427'387'904}});
    struct Case {
        std::vector<SeedLine> lines;
        std::string text;
    };
    // Cookies on separate lines are summed before the stock check, so 1 + 2 is refused like 3. The
    // same sum has to fit 32 bits: 2,200,000,000 fits alone, but twice that exceeds 4,294,967,295.
    // Where a latte comes first, its materials must also be unchanged afterwards.
    const Case cases[] = {
        {{{latte, 1, {}}, {cookie, 3, {}}},
         "Insufficient stock for 'Cookie' (ID " + std::to_string(cookie) +
             "): available 2, requested 3"},
        {{{latte, 1, {}}, {cookie, 1, {}}, {cookie, 2, {}}},
         "Insufficient stock for 'Cookie' (ID " + std::to_string(cookie) +
             "): available 2, requested 3"},
        {{{latte, 1, {}}, {off, 1, {}}}, "Product 4 is inactive and cannot be sold"},
        {{{huge, 2, {}}}, "Arithmetic calculation overflow: Demand calculation overflow"},
        {{{latte, 2, {heavy}}},
         "Arithmetic calculation overflow: Modifier demand calculation overflow"},
        {{{cookie, 2'200'000'000, {}}, {cookie, 2'200'000'000, {}}},
         "Arithmetic calculation overflow: Finished goods quantity overflow"},
        {{{pricey, 1, {}}}, "Arithmetic calculation overflow: Result exceeds i64 bounds"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto order = test_support::seed_order(*conn, "F" + std::to_string(++n), c.lines);
        EXPECT_EQ(error_text([&] { consume(order); }), c.text) << n;
        // The trailing zeros are gold and the three products seeded in this test, none of which
        // has stock.
        EXPECT_EQ(stocks(), "5000,200,0 | 9,2,0,0,0") << n;
        EXPECT_EQ(count("raw_material_movements") + count("inventory_movements"), 0) << n;
        // Failed orders stay in the table from case to case, so this covers the earlier ones too.
        EXPECT_EQ(value("SELECT COUNT(*) FROM orders WHERE inventory_consumed_at IS NOT NULL"), 0);
    }
    const auto broken = test_support::seed_order(*conn, "B", {{cookie, 1, {}}});
    // Beyond the unsigned 32-bit range, so reading the line already fails, and as a database error
    // instead of an arithmetic one.
    db::run(*conn, "UPDATE order_items SET quantity = 5000000000 WHERE order_id = ?1", broken);
    EXPECT_EQ(error_text([&] { consume(broken); }),
              "Database error: Order item deserialization failed: quantity 5000000000 is not an "
              "unsigned 32-bit count");
}

}  // namespace
