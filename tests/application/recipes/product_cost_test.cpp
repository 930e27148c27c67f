// A product's cost, gross profit and margin for its recipe with chosen options.

#include "application/recipes/product_cost.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"

namespace {

using namespace recipes_test;

// Computes what a product costs with chosen options and checks the totals, the margin and the
// ingredient list. The recipe's lines give the base cost, each chosen option adds its active
// lines, and profit and margin follow from the selling price. The seeded quantities come out as
// whole cents, so rounding plays a part only in the margin.
class ProductCost : public RecipesDb {
protected:
    ProductCost() {
        // Unit cost 1000 milli-cents: a line of q milli-units costs q / 1000 cents.
        const auto material = [&](std::string sku, std::string name) {
            return test_support::seed_material(
                *conn, {.sku = sku, .name = name, .cost_milli_cents = 1000});
        };
        beans = material("RM-1", "Beans");
        milk = material("RM-2", "Milk");
        syrup = material("RM-3", "Syrup");
        latte = test_support::seed_product(*conn, category, {.selling_price_cents = 4000});
        // Milk is seeded before beans, and syrup before milk in option A, so a list sorted by name
        // differs from the order of insertion.
        test_support::seed_recipe(*conn, latte, {{milk, 700'000}, {beans, 500'000}});
        a = test_support::seed_option(*conn, "A");
        b = test_support::seed_option(*conn, "B");
        test_support::seed_option_line(*conn, a, syrup, 200'000);
        test_support::seed_option_line(*conn, a, milk, 100'000);
        // An inactive line: choosing B adds nothing, where an active one would add 900 cents.
        test_support::seed_option_line(*conn, b, milk, 900'000, false);
    }
    std::int64_t beans = 0, milk = 0, syrup = 0, latte = 0, a = 0, b = 0;
};

TEST_F(ProductCost, RecipeWithOptionsGivesCostProfitAndMarginInBasisPoints) {
    const auto cost = recipes::calculate_product_cost(*conn, latte, {a, b});
    EXPECT_EQ(cost.product_name, "Latte");
    EXPECT_EQ(cost.selling_price_cents, 4000);
    EXPECT_EQ(cost.base_recipe_cost_cents, 1200);
    EXPECT_EQ(cost.modifier_costs_cents, 300);
    EXPECT_EQ(cost.total_cost_cents, 1500);
    EXPECT_EQ(cost.gross_profit_cents, 2500);
    // 2500 profit on a price of 4000 is 62.5 percent, or 6250 basis points.
    EXPECT_EQ(cost.margin_percentage_bp, 6250);
    std::vector<std::string> lines;
    for (const auto& l : cost.ingredients)
        lines.push_back(l.raw_material_name + ":" + std::to_string(l.line_cost_cents));
    // The recipe's lines by name, then A's by name; Milk twice, not merged.
    EXPECT_EQ(lines, (std::vector<std::string>{"Beans:500", "Milk:700", "Milk:100", "Syrup:200"}));

    // An option given twice is charged twice, 300 × 2, and the unknown 999 is skipped. The list
    // has the 2 recipe lines plus 2 × 2 option lines.
    const auto twice = recipes::calculate_product_cost(*conn, latte, {a, a, 999});
    EXPECT_EQ(twice.modifier_costs_cents, 600);
    EXPECT_EQ(twice.ingredients.size(), 6u);
}

TEST_F(ProductCost, MarginAtItsEdges) {
    // A product without a recipe costs nothing, so the whole price is profit and the margin is
    // 10000, or 100 percent.
    const auto bare = test_support::seed_product(*conn, category, {.selling_price_cents = 4000});
    const auto none = recipes::calculate_product_cost(*conn, bare, {});
    EXPECT_EQ(none.total_cost_cents, 0);
    EXPECT_EQ(none.gross_profit_cents, 4000);
    EXPECT_EQ(none.margin_percentage_bp, 10000);
    EXPECT_TRUE(none.ingredients.empty());

    struct Case {
        std::int64_t price;
        std::int64_t profit, margin;
    };
    // Recipe cost 1200 throughout; the margin is truncated toward zero.
    const Case cases[] = {{1000, -200, -2000}, {1201, 1, 8}, {1199, -1, -8}, {1, -1199, -11990000}};
    for (const auto& c : cases) {
        db::run(*conn, "UPDATE products SET selling_price_cents = ?1 WHERE id = ?2", c.price,
                latte);
        const auto cost = recipes::calculate_product_cost(*conn, latte, {});
        EXPECT_EQ(cost.gross_profit_cents, c.profit) << c.price;
        EXPECT_EQ(cost.margin_percentage_bp, c.margin) << c.price;
    }
    // An unknown product is an error, unlike an unknown option.
    EXPECT_EQ(test_support::error_text([&] { recipes::calculate_product_cost(*conn, 77, {}); }),
              "Product with ID 77 was not found");
}

}  // namespace
