/*
 * Checks which add-on products upsell::suggest_addons offers for a basket, judged by how often
 * they were bought together. The fixture fills a migrated database with six products, order() adds
 * past orders of a chosen age and status, and names() turns the answer into "name:count" texts.
 * Each test builds its order history first and then asks, since the suggestions are counted from
 * the stored orders.
 */
#include "application/upsell/suggestions.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

class Suggestions : public test_support::MigratedFile {
protected:
    Suggestions() {
        conn->exec("INSERT INTO categories (name) VALUES ('c')");
        // The constants below rely on this order of inserts: Latte gets id 1 and Old id 6.
        for (const char* name : {"Latte", "Cake", "Cookie", "Brownie", "Muffin", "Old"}) {
            db::run(*conn,
                    "INSERT INTO products (category_id, name, selling_price_cents, search_token) "
                    "VALUES (1, ?1, 1000, ?1)",
                    std::string(name));
        }
        conn->exec("UPDATE products SET is_active = 0 WHERE name = 'Old'");
    }

    // One order holding the products, `age` days old.
    void order(const std::vector<std::int64_t>& products, int age = 1,
               const std::string& status = "COMPLETED", std::int64_t gift_line = 0) {
        db::run(*conn,
                "INSERT INTO orders (order_number, order_status, subtotal_cents, total_cents, "
                "created_at) VALUES (?1, ?2, 0, 0, datetime('now', ?3))",
                fmt::format("ORD-{}", ++orders_), status, fmt::format("-{} days", age));
        // Read before the lines are inserted, as each insert changes the last row id.
        const auto id = conn->last_insert_rowid();
        for (auto p : products) {
            db::run(*conn,
                    "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                    "line_total_cents, gift_promotion_id) VALUES (?1, ?2, 1000, 1, 1000, ?3)",
                    id, p, p == gift_line ? std::optional<std::int64_t>(7) : std::nullopt);
        }
    }

    std::vector<std::string> names(std::vector<std::int64_t> ids) {
        std::vector<std::string> out;
        for (const auto& s : upsell::suggest_addons(*conn, std::move(ids))) {
            out.push_back(fmt::format("{}:{}", s.name, s.together));
        }
        return out;
    }

    int orders_ = 0;
};

constexpr std::int64_t kLatte = 1, kCake = 2, kCookie = 3, kBrownie = 4, kMuffin = 5, kOld = 6;

TEST_F(Suggestions, ThreeRecentCompletedOrdersMakeASuggestion) {
    for (int i = 0; i < 3; ++i) order({kLatte, kCake});
    for (int i = 0; i < 2; ++i) order({kLatte, kCookie});
    for (int i = 0; i < 3; ++i) order({kLatte, kBrownie, kMuffin});
    // None of these count: not completed, too old, a gift line, inactive.
    order({kLatte, kCookie}, 1, "CANCELLED");
    order({kLatte, kCookie}, 61);
    // Cookie stays at the two orders above, short of three, so Latte does not bring it up. Asked
    // the other way round, this order counts: Latte stands in 2 + 1 = 3 baskets of Cookie.
    order({kLatte, kCookie}, 1, "COMPLETED", kCookie);
    for (int i = 0; i < 3; ++i) order({kLatte, kOld});
    // Equal counts come back by name, not by id: Brownie (4) stands before Cake (2).
    EXPECT_EQ(names({kLatte}), (std::vector<std::string>{"Brownie:3", "Cake:3", "Muffin:3"}));
    // Latte given twice counts once, and Muffin, bought with both Latte and Brownie, has 3 and not
    // 6.
    EXPECT_EQ(names({kLatte, kLatte, kBrownie}), (std::vector<std::string>{"Cake:3", "Muffin:3"}));
    // A gift line still makes its order a basket of the product.
    EXPECT_EQ(names({kCookie}), (std::vector<std::string>{"Latte:3"}));
    EXPECT_TRUE(names({}).empty());
}

TEST_F(Suggestions, TheStoreSettingSwitchesThemOff) {
    for (int i = 0; i < 3; ++i) order({kLatte, kCake});
    conn->exec("INSERT OR REPLACE INTO store_settings (key, value) VALUES ('upsell_enabled', '0')");
    EXPECT_TRUE(names({kLatte}).empty());
    // The trailing space makes the value something other than '0', so the suggestions stay on.
    conn->exec("UPDATE store_settings SET value = '0 ' WHERE key = 'upsell_enabled'");
    EXPECT_EQ(names({kLatte}), (std::vector<std::string>{"Cake:3"}));
}

TEST_F(Suggestions, OnlyTheThirtySmallestIdsAreAsked) {
    for (int i = 0; i < 3; ++i) order({kLatte, kCake});
    std::vector<std::int64_t> ids;
    // Latte is added last, at place 41, but the thirty smallest ids are 1 and 100 to 128, so it is
    // still asked.
    for (std::int64_t id = 100; id < 140; ++id) ids.push_back(id);
    ids.push_back(kLatte);
    EXPECT_EQ(names(ids), (std::vector<std::string>{"Cake:3"}));
    ids.back() = 1000;  // beyond the first thirty
    EXPECT_TRUE(names(ids).empty());
}

}  // namespace
