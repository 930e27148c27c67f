// Recipe versions: a set supersedes the active version, one version stays active, the history
// comes newest first, and the lines are priced at the materials' current costs.

#include "application/recipes/product_recipes.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"
#include "support/held.hpp"

namespace {

using namespace recipes_test;
using recipes::RecipeItemInputDto;

// The base class is built first, so the connection, the category and the callers are ready when
// this constructor seeds. The expected texts lean on the order of seeding: the next product a test
// adds gets ID 2 and the next material ID 3.
class ProductRecipes : public RecipesDb {
protected:
    ProductRecipes() {
        latte = test_support::seed_product(*conn, category, {.name = "Latte"});
        milk = test_support::seed_material(
            *conn, {.sku = "RM-1", .name = "Milk", .cost_milli_cents = 500});
        beans = test_support::seed_material(
            *conn, {.sku = "RM-2", .name = "Beans", .base_unit = "G", .cost_milli_cents = 33333});
    }
    recipes::RecipeDto set(std::vector<RecipeItemInputDto> items) {
        return recipes::set_product_recipe(*conn, {latte, std::move(items)}, keeper);
    }
    std::int64_t latte = 0, milk = 0, beans = 0;
};

TEST_F(ProductRecipes, EachSetSupersedesTheActiveVersion) {
    // The flag left out on the milk line comes back as critical; only the explicit false on the
    // beans turns it off.
    const auto v1 = set({{milk, 1000, {}}, {beans, 7500, false}});
    EXPECT_EQ(v1.version, 1);
    EXPECT_TRUE(v1.is_active);
    EXPECT_FALSE(v1.superseded_at.has_value());
    ASSERT_EQ(v1.items.size(), 2u);
    EXPECT_EQ(v1.items[0].raw_material_name, "Beans");  // by name, whatever the input order
    EXPECT_FALSE(v1.items[0].is_critical);
    // A line costs quantity times unit cost over 1,000,000, as both are in thousandths: 7500 x
    // 33333 gives 249.9975 cents, rounded to 250.
    EXPECT_EQ(v1.items[0].line_cost_cents, 250);
    EXPECT_TRUE(v1.items[1].is_critical);
    // 1000 x 500 is exactly half a cent, and the half rounds up to 1. The total adds the rounded
    // lines, 250 + 1; rounding only the sum of 250.4975 would give 250.
    EXPECT_EQ(v1.items[1].line_cost_cents, 1);
    EXPECT_EQ(v1.total_cost_cents, 251);
    EXPECT_EQ(v1.product_name, "Latte");

    set({{milk, 1000, true}});
    const auto v3 = set({{milk, 1000, true}});  // the same lines still make a version
    EXPECT_EQ(v3.version, 3);
    EXPECT_EQ(value("SELECT COUNT(*) FROM product_recipes WHERE is_active = 1"), 1);

    const auto history = recipes::list_recipe_history(*conn, latte);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].version, 3);
    EXPECT_EQ(history[1].version, 2);
    EXPECT_EQ(history[2].version, 1);
    EXPECT_FALSE(history[2].is_active);
    // Version 2 ends at the same time that version 3 begins.
    EXPECT_EQ(history[1].superseded_at, v3.created_at);
    EXPECT_EQ(test_support::held(recipes::get_active_recipe_for_product(*conn, latte)).id, v3.id);

    // A new unit cost reprices every version, superseded ones too.
    db::run(*conn, "UPDATE raw_materials SET cost_per_base_unit_milli_cents = 1500 WHERE id = ?1",
            milk);
    // Milk now costs 1000 x 1500, or 1.5 cents, which rounds to 2; the beans stay at 250.
    EXPECT_EQ(recipes::get_recipe(*conn, v1.id).total_cost_cents, 252);
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(ProductRecipes, RefusalsComeInTheirOrderAndKeepTheActiveVersion) {
    const auto v1 = set({{milk, 1000, {}}});
    const auto off =
        test_support::seed_material(*conn, {.sku = "RM-9", .name = "Old", .is_active = false});
    const auto closed = test_support::seed_product(*conn, category, {.is_active = false});
    struct Case {
        std::int64_t product;
        std::vector<RecipeItemInputDto> items;
        bool cashier;
        std::string text;
    };
    // Several rows break more than one rule, so the text shows which check comes first. The
    // cashier's empty list gets the screen refusal, and in the third row the zero quantity wins
    // over the unknown product 404. The last text quotes the material's ID, not its name.
    const Case cases[] = {
        {latte, {}, true, kScreenDenied},
        {latte, {}, false, "Recipe must contain at least one valid raw material item"},
        {404, {{milk, 1, {}}, {milk, 0, {}}}, false, "Quantity must be greater than zero"},
        {404, {{milk, 1, {}}}, false, "Product with ID 404 was not found"},
        {closed, {{milk, 1, {}}}, false, "Product 2 is inactive and cannot be sold"},
        {latte, {{milk, 1, {}}, {77, 1, {}}}, false, "Raw material with ID 77 was not found"},
        {latte, {{off, 1, {}}}, false, "Raw material '3' is inactive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      recipes::set_product_recipe(*conn, {c.product, c.items},
                                                  c.cashier ? cashier : keeper);
                  }),
                  c.text)
            << c.text;
    }
    // One material on two lines is refused as a database error, without a text of its own, and the
    // count of 1 below shows that no version is left from it.
    EXPECT_EQ(error_kind([&] {
                  set({{milk, 1, {}}, {milk, 2, {}}});
              }),
              core::AppError::Kind::Database);
    EXPECT_EQ(count("product_recipes"), 1);
    const auto still = recipes::get_active_recipe_for_product(*conn, latte);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->id, v1.id);
    EXPECT_EQ(still->items.size(), 1u);
}

TEST_F(ProductRecipes, ReadsOfProductsWithoutRecipes) {
    // An unknown product reads like one without recipes, while an unknown recipe ID throws.
    EXPECT_TRUE(recipes::list_recipe_history(*conn, latte).empty());
    EXPECT_TRUE(recipes::list_recipe_history(*conn, 999).empty());
    EXPECT_FALSE(recipes::get_active_recipe_for_product(*conn, 999).has_value());
    EXPECT_EQ(error_text([&] { recipes::get_recipe(*conn, 5); }), "Recipe with ID 5 was not found");
    // A line whose cost leaves the range shows 0 and the read goes on.
    db::run(*conn, "UPDATE raw_materials SET cost_per_base_unit_milli_cents = 9000000000000000000");
    // The product of these two numbers is far beyond a 64-bit integer, yet the recipe is saved and
    // its line adds 0 to the total.
    const auto r = recipes::set_product_recipe(*conn, {latte, {{milk, 9000000000000, {}}}}, owner);
    EXPECT_EQ(r.items[0].line_cost_cents, 0);
    EXPECT_EQ(r.total_cost_cents, 0);
}

}  // namespace
