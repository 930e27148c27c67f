// Option lines: one row per option and material, upserted and switched off, never deleted.

#include "application/recipes/option_recipes.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"

namespace {

using namespace recipes_test;

// Sets, lists and removes the material lines of one option, checking that each pair of option and
// material keeps a single row throughout. Setting a line again overwrites its quantity, removing
// it clears the active flag, and setting it once more revives the same row. The list shows active
// lines sorted by material name, with a cost worked out from the material's current unit cost.
// Refused calls must leave the stored line untouched.
class OptionRecipes : public RecipesDb {
protected:
    OptionRecipes() {
        large = test_support::seed_option(*conn, "Large");
        milk = test_support::seed_material(
            *conn, {.sku = "RM-1", .name = "Milk", .cost_milli_cents = 40000});
        cups = test_support::seed_material(
            *conn, {.sku = "RM-2", .name = "Cups", .base_unit = "PCS", .cost_milli_cents = 500});
    }
    recipes::ModifierOptionRecipeDto set(std::int64_t material, std::int64_t quantity) {
        return recipes::set_modifier_option_recipe(*conn, {large, material, quantity}, keeper);
    }
    std::int64_t large = 0, milk = 0, cups = 0;
};

TEST_F(OptionRecipes, SettingAgainReplacesAndRemovingSwitchesOff) {
    const auto first = set(milk, 20000);
    EXPECT_EQ(first.modifier_option_name, "Large");
    // 20000 milli-units × 40000 milli-cents / 1,000,000 = 800 cents; the 18000 set below gives
    // 720.
    EXPECT_EQ(first.line_cost_cents, 800);
    // Backdated so that the check after the revival can tell a kept row from one inserted anew.
    db::run(*conn, "UPDATE modifier_option_recipes SET created_at = '2024-01-01 00:00:00'");
    const auto second = set(milk, 18000);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.quantity_milli, 18000);
    EXPECT_EQ(second.line_cost_cents, 720);
    set(cups, 1000);

    auto lines = recipes::get_modifier_option_recipes(*conn, large);
    ASSERT_EQ(lines.size(), 2u);
    // Cups come first by name, although milk was set earlier and has the lower id. Their cost of
    // 0.5 cents rounds up to 1.
    EXPECT_EQ(lines[0].raw_material_name, "Cups");
    EXPECT_EQ(lines[0].line_cost_cents, 1);

    recipes::remove_modifier_option_recipe(*conn, large, milk, keeper);
    recipes::remove_modifier_option_recipe(*conn, large, 99, keeper);  // never set: no error
    lines = recipes::get_modifier_option_recipes(*conn, large);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].raw_material_id, cups);

    const auto revived = set(milk, 7000);
    // The removed row comes back under its old id and creation time, so the table still holds two
    // rows.
    EXPECT_EQ(revived.id, first.id);
    EXPECT_TRUE(revived.is_active);
    EXPECT_EQ(text("SELECT created_at FROM modifier_option_recipes WHERE id = " +
                   std::to_string(first.id)),
              "2024-01-01 00:00:00");
    EXPECT_EQ(count("modifier_option_recipes"), 2);
    // An unknown option gives an empty list and no error.
    EXPECT_TRUE(recipes::get_modifier_option_recipes(*conn, 999).empty());
    // An inactive material's line is still listed.
    db::run(*conn, "UPDATE raw_materials SET is_active = 0 WHERE id = ?1", cups);
    EXPECT_EQ(recipes::get_modifier_option_recipes(*conn, large).size(), 2u);
}

TEST_F(OptionRecipes, RefusalsComeInTheirOrderAndKeepTheLine) {
    set(milk, 5000);
    // Switched off after its line was set, so the last case reaches the inactive check with every
    // earlier one satisfied.
    db::run(*conn, "UPDATE raw_materials SET is_active = 0 WHERE id = ?1", milk);
    struct Case {
        recipes::SetModifierOptionRecipeDto input;
        bool cashier;
        std::string text;
    };
    // Each input breaks its own rule and often later ones as well, which fixes the order: role,
    // quantity, option, material, active state. Option 42 with material 77 is reported for the
    // option, though neither exists. The inactive message quotes the material's id, not its name.
    const Case cases[] = {
        {{large, milk, 0}, true, kScreenDenied},
        {{large, milk, 0}, false, "Quantity must be greater than zero"},
        {{42, 77, 10}, false, "Modifier option 42 is invalid or does not belong to product 0"},
        {{large, 77, 10}, false, "Raw material with ID 77 was not found"},
        {{large, milk, 10}, false, "Raw material '1' is inactive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      recipes::set_modifier_option_recipe(*conn, c.input,
                                                          c.cashier ? cashier : keeper);
                  }),
                  c.text);
    }
    EXPECT_EQ(
        error_text([&] { recipes::remove_modifier_option_recipe(*conn, large, milk, cashier); }),
        kScreenDenied);
    // Still the 5000 set at the start: neither the refused quantities nor the cashier's removal
    // reached the row.
    EXPECT_EQ(text("SELECT quantity_milli || '|' || is_active FROM modifier_option_recipes"),
              "5000|1");
}

TEST_F(OptionRecipes, AListWithARowThatCannotBeReadFails) {
    set(milk, 5000);
    set(cups, 1000);
    // SQLite keeps text that is not a number even in an integer column, so this row exists but its
    // cost cannot be read. The milk line is still readable, yet the call must fail instead of
    // returning a shorter list.
    db::run(*conn, "UPDATE raw_materials SET cost_per_base_unit_milli_cents = 'x' WHERE id = ?1",
            cups);
    EXPECT_EQ(error_kind([&] { recipes::get_modifier_option_recipes(*conn, large); }),
              core::AppError::Kind::Database);
}

}  // namespace
