// The stock list and the movement history: flags, filters in both stored time forms, limits.

#include "application/inventory/stock_reads.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using inventory::InventoryMovementFilterDto;
using test_support::SeedProduct;

class StockReads : public test_support::MigratedFile {
protected:
    StockReads() : user(add_user("owner", "OWNER")) {
        drinks = test_support::seed_category(*conn, "Drinks");
        food = test_support::seed_category(*conn, "Food");
        empty = test_support::seed_category(*conn, "Empty");
    }

    // Rows go in directly so that a test can choose the stored time text, which may be in either
    // form. Notes are left out and stay NULL, and the ids follow the order of the calls, starting
    // at 1.
    void movement(std::int64_t product, std::string type, std::int64_t delta, std::string at) {
        db::run(*conn,
                "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
                "balance_after, unit_cost_cents, reference_type, reference_id, user_id, "
                "created_at) VALUES (?1, ?2, ?3, 0, 0, 'MANUAL_ADJUSTMENT', 'x', ?4, ?5)",
                product, type, delta, user, at);
    }

    // Joins the ids in the order returned, so one string checks both which rows matched and how
    // they were sorted.
    std::string ids(const InventoryMovementFilterDto& filter) {
        std::string out;
        for (const auto& m : inventory::get_movement_history(*conn, filter)) {
            out += (out.empty() ? "" : ",") + std::to_string(m.id);
        }
        return out;
    }

    std::int64_t user = 0, drinks = 0, food = 0, empty = 0;
};

TEST_F(StockReads, StockListFlagsLowStockOnlyForTrackedProducts) {
    using P = SeedProduct;
    // A product is low when its stock is at or below its threshold: 5 against the seed's default
    // of 5 is low, 6 is not, and 0 against a threshold of 0 is.
    test_support::seed_product(*conn, drinks, P{.name = "at threshold", .stock = 5});
    test_support::seed_product(*conn, drinks, P{.name = "above", .stock = 6});
    test_support::seed_product(*conn, food,
                               P{.name = "zero threshold", .stock = 0, .low_stock_threshold = 0});
    test_support::seed_product(*conn, food, P{.name = "untracked", .track_inventory = false});
    test_support::seed_product(*conn, food, P{.name = "inactive", .stock = 1, .is_active = false});

    // Without a category and without the low-stock restriction, inactive and untracked products
    // are listed too.
    const auto all = inventory::get_inventory_status(*conn, std::nullopt, false);
    ASSERT_EQ(all.size(), 5u);
    const bool low[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].product_id, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(all[i].is_low_stock, low[i]) << all[i].product_name;
    }
    EXPECT_FALSE(all[3].track_inventory);
    EXPECT_FALSE(all[4].is_active);
    EXPECT_EQ(all[2].category_name, "Food");

    std::vector<std::string> names;
    // The low-stock restriction drops the untracked product but keeps the inactive one, because
    // being inactive does not clear the flag.
    for (const auto& s : inventory::get_inventory_status(*conn, food, true))
        names.push_back(s.product_name);
    EXPECT_EQ(names, (std::vector<std::string>{"zero threshold", "inactive"}));
    // A category without products and a category id that does not exist both give an empty list,
    // not an error.
    EXPECT_TRUE(inventory::get_inventory_status(*conn, empty, false).empty());
    EXPECT_TRUE(inventory::get_inventory_status(*conn, 99, false).empty());
}

TEST_F(StockReads, HistoryFiltersCompareTimesWhicheverFormTheRowHolds) {
    const auto a = test_support::seed_product(*conn, drinks, {.name = "A"});
    const auto b = test_support::seed_product(*conn, drinks, {.name = "B"});
    // The numbers at the line ends are the row ids the cases below refer to. The rows mix the
    // blank-separated form with the T form and sit on both sides of midnight.
    movement(a, "SALE", -1, "2025-02-28 23:59:59");                 // 1
    movement(a, "ADJUSTMENT", 2, "2025-03-01T00:00:00+00:00");      // 2
    movement(b, "SALE", -1, "2025-03-01 08:30:05");                 // 3
    movement(b, "ADJUSTMENT", 1, "2025-03-01T23:59:59.250+00:00");  // 4
    movement(a, "SALE", -1, "2025-03-02 00:00:00");                 // 5
    // Renamed after its movements were written, so the history has to show the product's present
    // name and not one kept with the row.
    db::run(*conn, "UPDATE products SET name = 'A renamed' WHERE id = ?1", a);

    struct Case {
        InventoryMovementFilterDto filter;
        std::string ids;
        std::string what;
    };
    // As plain text a blank sorts before "T", so row 2, at midnight in the T form, would wrongly
    // fall after an end of "2025-03-01 23:59:59". Both bounds are inclusive: row 3 matches a start
    // equal to its own time, and row 2 matches an end at its midnight. Row 4, a quarter second
    // past 23:59:59, still falls within that end. The year 9999 rows guard against a bound being
    // moved past the last four-digit year.
    const Case cases[] = {
        {{}, "5,4,3,2,1", "no filter, newest id first"},
        {{.product_id = a}, "5,2,1", "one product"},
        {{.movement_type = " SALE "}, "5,3,1", "type trimmed"},
        {{.movement_type = "  "}, "5,4,3,2,1", "a blank type filters nothing"},
        {{.movement_type = "WASTE"}, "", "a raw-material type matches nothing"},
        {{.start_date = "2025-03-01"}, "5,4,3,2", "start at midnight takes the T form too"},
        {{.end_date = "2025-03-01 23:59:59"}, "4,3,2,1", "end compares times, not texts"},
        {{.start_date = "2025-03-01", .end_date = "2025-03-02"}, "5,4,3,2", "both bounds"},
        {{.end_date = "2025-03-01"}, "2,1", "a bare end date is its midnight"},
        {{.end_date = "9999-12-31"}, "5,4,3,2,1", "the last day a date can name"},
        {{.end_date = "9999-12-31 23:59:59"}, "5,4,3,2,1", "the last time a date can name"},
        {{.product_id = b, .start_date = "2025-03-01T08:30:05+00:00"}, "4,3", "T-form bound"},
        {{.limit = 2}, "5,4", "limit"},
        {{.limit = 0}, "", "limit 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.ids) << c.what;

    const auto rows = inventory::get_movement_history(*conn, {.product_id = a, .limit = 1});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].product_name, "A renamed");
    EXPECT_EQ(rows[0].user_name, "Full owner");
    // The time is handed back as stored, not turned into the T form.
    EXPECT_EQ(rows[0].created_at, "2025-03-02 00:00:00");
    EXPECT_FALSE(rows[0].notes.has_value());
}

TEST_F(StockReads, ARowThatCannotBeReadFailsTheWholeList) {
    const auto a = test_support::seed_product(*conn, drinks, {.name = "A"});
    movement(a, "SALE", -1, "2025-03-01 08:00:00");
    movement(a, "SALE", -1, "2025-03-01 09:00:00");
    // SQLite keeps text that it cannot convert even in an integer column, so the damage shows up
    // only when the row is read. Row 2 stays readable, yet the call must fail and not return a
    // shortened list.
    db::run(*conn, "UPDATE inventory_movements SET unit_cost_cents = 'abc' WHERE id = 1");
    EXPECT_EQ(test_support::error_kind([&] { inventory::get_movement_history(*conn, {}); }),
              core::AppError::Kind::Database);
    // The stock list is held to the same rule, here with its sole product damaged.
    db::run(*conn, "UPDATE products SET stock = 'x'");
    EXPECT_EQ(test_support::error_kind(
                  [&] { inventory::get_inventory_status(*conn, std::nullopt, false); }),
              core::AppError::Kind::Database);
}

}  // namespace
