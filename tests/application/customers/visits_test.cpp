// A customer's visits and favourites, read from the orders the sale and the order flow leave.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/customers/customers.hpp"
#include "application/customers/visits.hpp"
#include "customers_fixture.hpp"

namespace {

using namespace customers_test;

// Builds products, options and order lines on top of the customer helpers. The helpers write
// straight to the tables, so a test can give an order any status, time or set of options without
// going through a sale.
class CustomerHistory : public CustomersDb {
protected:
    std::int64_t product(const std::string& name, std::int64_t price = 500) {
        const auto id = add_product(1);
        db::run(*conn, "UPDATE products SET name = ?2, selling_price_cents = ?3 WHERE id = ?1", id,
                name, price);
        return id;
    }

    // An option in a group of its own, offered on `product_id` unless told otherwise.
    std::int64_t option(const std::string& name, std::int64_t delta, std::int64_t product_id) {
        // The group is made first because the option row needs its id. With one group per option,
        // removing a group's link later takes away just that option.
        db::run(*conn, "INSERT INTO modifier_groups (name) VALUES (?1)", name + " group");
        const auto group = conn->last_insert_rowid();
        db::run(*conn,
                "INSERT INTO modifier_options (group_id, name, price_delta_cents) "
                "VALUES (?1, ?2, ?3)",
                group, name, delta);
        // Read before the link is inserted, since another insert may replace the connection's last
        // row id.
        const auto id = conn->last_insert_rowid();
        db::run(*conn, "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)",
                product_id, group);
        return id;
    }

    // A line with its chosen options, in the order given.
    void line(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity,
              const std::vector<std::int64_t>& options = {}) {
        add_item(order_id, product_id, quantity);
        // Relies on the order item being the last row add_item inserts; the options below hang on
        // this id.
        const auto item = conn->last_insert_rowid();
        for (const auto o : options) {
            db::run(*conn,
                    "INSERT INTO order_item_modifiers (order_item_id, modifier_option_id) "
                    "VALUES (?1, ?2)",
                    item, o);
        }
    }
};

// Visits come newest first, so the order of 2 March is at index 0 and the sale of 1 March at index
// 1.
TEST_F(CustomerHistory, VisitsListCompletedOrdersWithTheirItemsAndNetStamps) {
    const auto mona = add_customer("01011111111", "Mona");
    const auto latte = product("Latte");
    const auto cake = product("Cake");
    const auto sale = add_order(mona, "COMPLETED", 1350, "2024-03-01 10:00:00");
    line(sale, latte, 2);
    line(sale, cake, 1);
    add_stamps(mona, 2, sale, "EARNED");
    add_stamps(mona, -9, sale, "REDEEMED");
    add_stamps(mona, 5);  // by hand: no order, no visit changes
    // An order without lines or stamps is still a visit, with empty items and a zero stamp change.
    const auto bare = add_order(mona, "COMPLETED", 700, "2024-03-02 10:00:00");
    // These orders are dated after both completed ones, so one that slipped through the status
    // filter would head the list and break the size check too.
    for (const char* status :
         {"PENDING", "ACCEPTED", "PREPARING", "READY", "CANCELLED", "REJECTED"}) {
        add_order(mona, status, 100, "2024-03-09 10:00:00");
    }
    // The rename comes after the sale, and the visit must show the new name: item names are read
    // from the catalog, not kept from the time of the order.
    db::run(*conn, "UPDATE products SET name = 'Cafe Latte' WHERE id = ?1", latte);

    const auto visits = customers::customer_visits(*conn, mona, clerk);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].order_id, bare);
    EXPECT_EQ(visits[0].items, "");
    EXPECT_EQ(visits[0].stamps_delta, 0);
    EXPECT_EQ(visits[1].order_id, sale);
    EXPECT_EQ(visits[1].order_number, "ORD-0001");
    EXPECT_EQ(visits[1].created_at, "2024-03-01 10:00:00");
    EXPECT_EQ(visits[1].total_cents, 1350);
    EXPECT_EQ(visits[1].items, "2 × Cafe Latte، 1 × Cake");
    // Earned and redeemed stamps of the same order are summed: 2 - 9 = -7. The 5 added by hand
    // belong to no order and stay out.
    EXPECT_EQ(visits[1].stamps_delta, -7);

    // An unknown customer gives an empty list, not an error. The clerk could read the visits
    // above, while the cashier is refused.
    EXPECT_TRUE(customers::customer_visits(*conn, mona + 100, owner).empty());
    EXPECT_EQ(error_text([&] { customers::customer_visits(*conn, mona, cashier); }), kScreenDenied);
}

// Checks the sort on real time and the cap together, as the cap must cut the oldest visits by
// time.
TEST_F(CustomerHistory, VisitsAreNewestFirstAcrossBothTimeFormsAndCappedAt100) {
    const auto id = add_customer("01011111111");
    // Same day: the RFC 3339 text sorts after the SQL one as text, but is earlier in time.
    const auto morning = add_order(id, "COMPLETED", 100, "2024-05-01T08:00:00+00:00");
    const auto noon = add_order(id, "COMPLETED", 100, "2024-05-01 12:00:00");
    auto visits = customers::customer_visits(*conn, id, owner);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].order_id, noon);
    EXPECT_EQ(visits[1].order_id, morning);

    // Gives 120 orders one second apart, from 00:00:00 to 00:01:59, all older than the two from
    // 2024.
    for (int i = 0; i < 120; ++i) {
        add_order(id, "COMPLETED", 100, fmt::format("2023-01-01 00:{:02}:{:02}", i / 60, i % 60));
    }
    visits = customers::customer_visits(*conn, id, owner);
    ASSERT_EQ(visits.size(), 100u);
    EXPECT_EQ(visits[0].order_id, noon);
    // Noon and morning take two of the 100 places, which leaves 98 for the 2023 orders: seconds
    // 119 down to 22. The 22 orders at seconds 0 to 21 drop out.
    EXPECT_EQ(visits[99].created_at, "2023-01-01 00:00:22");  // the 20 oldest are left out
}

// In a plain text comparison 'T' sorts after a space, so the 08:00 order would win over the 12:00
// one. The time must be compared as a time, yet it is returned in the form it was stored in.
TEST_F(CustomerHistory, TheLastVisitIsTheLatestByTimeNotByText) {
    const auto id = add_customer("01011111111");
    add_order(id, "COMPLETED", 100, "2024-05-01T08:00:00+00:00");
    add_order(id, "COMPLETED", 100, "2024-05-01 12:00:00");
    EXPECT_EQ(customers::get_customer(*conn, id).last_visit_at, "2024-05-01 12:00:00");
}

// A favourite is a product together with its set of options, so Latte appears twice. The number of
// orders outranks units: Large and Oat with 2 orders and 2 units comes before the plain Latte with
// 1 order and 3 units.
TEST_F(CustomerHistory, FavouritesRankByOrdersThenQuantityThenLastTime) {
    const auto id = add_customer("01011111111");
    const auto latte = product("Latte", 4000);
    const auto tea = product("Tea", 2000);
    const auto cake = product("Cake", 3000);
    const auto large = option("Large", 500, latte);
    const auto oat = option("Oat", 300, latte);
    // Latte large+oat in two orders (options picked in either order), Latte plain in one with
    // quantity 3 over two lines, Tea and Cake once each with the same quantity.
    const auto o1 = add_order(id, "COMPLETED", 1, "2024-01-01 10:00:00");
    // The options go in as Oat, Large here and as Large, Oat in the second order; both must fall
    // into one favourite.
    line(o1, latte, 1, {oat, large});
    line(o1, latte, 1);
    line(o1, latte, 2);
    const auto o2 = add_order(id, "COMPLETED", 1, "2024-01-02T10:00:00+00:00");
    line(o2, latte, 1, {large, oat});
    line(o2, tea, 1);
    const auto o3 = add_order(id, "COMPLETED", 1, "2024-01-02 11:00:00");
    line(o3, cake, 1);
    // Only completed orders count. With these nine units Tea would have two orders and ten units,
    // and would lead the list.
    const auto pending = add_order(id, "PENDING", 1, "2024-02-01 10:00:00");
    line(pending, tea, 9);

    const auto favs = customers::customer_favorites(*conn, id, 6);
    ASSERT_EQ(favs.size(), 4u);
    EXPECT_EQ(favs[0].product_name, "Latte");
    EXPECT_EQ(favs[0].times, 2);
    EXPECT_EQ(favs[0].quantity, 2);
    EXPECT_EQ(favs[0].options_summary, "Large، Oat");
    ASSERT_EQ(favs[0].options.size(), 2u);
    EXPECT_EQ(favs[0].options[0].option_id, large);
    EXPECT_EQ(favs[0].options[1].option_id, oat);
    // Product price plus both options: 4000 + 500 + 300 = 4800.
    EXPECT_EQ(favs[0].unit_price_cents, 4800);
    EXPECT_EQ(favs[0].last_ordered_at, "2024-01-02T10:00:00+00:00");
    EXPECT_EQ(favs[1].product_name, "Latte");  // one order, but three units
    EXPECT_EQ(favs[1].times, 1);
    EXPECT_EQ(favs[1].quantity, 3);
    EXPECT_EQ(favs[1].options_summary, "");
    // Tea and Cake tie on orders and units: the later one (by time, not text) first.
    EXPECT_EQ(favs[2].product_name, "Cake");
    EXPECT_EQ(favs[3].product_name, "Tea");
    EXPECT_EQ(customers::customer_favorites(*conn, id, 1).size(), 1u);
    EXPECT_TRUE(customers::customer_favorites(*conn, id + 50, 6).empty());
}

// The order history stays the same throughout; only the catalog changes, and the favourites are
// expected to follow it at each read.
TEST_F(CustomerHistory, FavouritesFollowTheCatalogAsItIsNow) {
    const auto id = add_customer("01011111111");
    const auto latte = product("Latte", 4000);
    const auto cake = product("Cake", 3000);
    const auto large = option("Large", 500, latte);
    const auto syrup = option("Syrup", 200, latte);
    const auto o = add_order(id, "COMPLETED", 1, "2024-01-01 10:00:00");
    line(o, latte, 1, {large, syrup, large});
    line(o, cake, 1);

    db::run(*conn, "UPDATE products SET selling_price_cents = 4100 WHERE id = ?1", latte);
    db::run(*conn, "UPDATE products SET is_active = 0 WHERE id = ?1", cake);
    // Syrup keeps its option row but is no longer offered on Latte. The favourite must survive
    // without it instead of disappearing.
    db::run(*conn,
            "DELETE FROM product_modifier_links WHERE group_id = "
            "(SELECT group_id FROM modifier_options WHERE id = ?1)",
            syrup);
    auto favs = customers::customer_favorites(*conn, id, 6);
    ASSERT_EQ(favs.size(), 1u);
    EXPECT_EQ(favs[0].options_summary, "Large، Large");  // an option chosen twice counts twice
    // Today's price with Large counted twice and Syrup left out: 4100 + 2 * 500 = 5100.
    EXPECT_EQ(favs[0].unit_price_cents, 5100);

    // Cake was only hidden while inactive, so it returns with its old order. It ties with Latte on
    // orders, units and time, so its second place comes from something beyond those three.
    db::run(*conn, "UPDATE products SET is_active = 1 WHERE id = ?1", cake);
    favs = customers::customer_favorites(*conn, id, 6);
    ASSERT_EQ(favs.size(), 2u);
    EXPECT_EQ(favs[1].product_name, "Cake");
}

}  // namespace
