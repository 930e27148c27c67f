// The raw-material stock correction and the activation switch.

#include "application/recipes/material_stock.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"

namespace {

using namespace recipes_test;

// Corrects the stock of one seeded material and switches it on and off, checking the result
// through the returned values, the material's row and its latest movement. An adjustment passes
// its checks in a fixed order, then changes the balance and writes a movement typed by the reason.
// Refused calls must leave both the balance and the ledger as they were. The switch depends on
// other tables: an active recipe line or option line that uses the material blocks turning it off.
class MaterialStock : public RecipesDb {
protected:
    MaterialStock() {
        milk = test_support::seed_material(
            *conn,
            {.sku = "RM-1", .name = "Milk", .stock_milli = 1500, .cost_milli_cents = 100000});
    }
    // The delta is in milli-units and applies to the seeded milk; a negative one takes stock out.
    recipes::RawMaterialDto adjust(std::int64_t delta, std::string reason,
                                   std::optional<std::string> notes = std::nullopt) {
        return recipes::adjust_raw_material_stock(*conn, keeper, {milk, delta, reason, notes});
    }
    // Picks the newest row by id, since rows written within the same second can share a
    // created_at.
    std::string last_movement() {
        return text(
            "SELECT movement_type || '|' || quantity_delta_milli || '|' || balance_after_milli "
            "|| '|' || unit_cost_milli_cents || '|' || total_cost_cents || '|' || reference_type "
            "|| '|' || reference_id || '|' || notes FROM raw_material_movements "
            "ORDER BY id DESC LIMIT 1");
    }
    std::int64_t milk = 0;
};

TEST_F(MaterialStock, AdjustmentRefusalsComeInTheirOrderAndChangeNothing) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::string invalid = "Invalid inventory adjustment: ";
    struct Case {
        std::int64_t id, delta;
        std::string reason;
        bool cashier;
        std::string text;
    };
    // Inputs that break several rules show which check comes first: the cashier's call also has a
    // zero delta and no reason, and the next one has a zero delta with a blank reason. Asking for
    // 1501 of 1500 is refused by a single milli-unit. The minimum 64-bit delta has a magnitude of
    // 2^63, which no signed 64-bit integer holds, so the message needs it computed without a plain
    // negation.
    const Case cases[] = {
        {milk, 0, "", true, kScreenDenied},
        {milk, 0, "  ", false, invalid + "Quantity delta cannot be zero"},
        {milk, 5, " ", false, invalid + "Adjustment reason required"},
        {42, 5, "count", false, "Raw material with ID 42 was not found"},
        {milk, -1501, "count", false,
         "Insufficient raw material stock for 'Milk' (ID 1): available 1500 milli-units, "
         "requested 1501 milli-units"},
        {milk, kMin, "count", false,
         "Insufficient raw material stock for 'Milk' (ID 1): available 1500 milli-units, "
         "requested 9223372036854775808 milli-units"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      recipes::adjust_raw_material_stock(*conn, c.cashier ? cashier : keeper,
                                                         {c.id, c.delta, c.reason, {}});
                  }),
                  c.text)
            << c.delta;
    }
    EXPECT_EQ(value("SELECT current_stock_milli FROM raw_materials"), 1500);
    EXPECT_EQ(count("raw_material_movements"), 0);
}

TEST_F(MaterialStock, AdjustmentIsTypedByItsReasonAndValuedAtTheMaterialCost) {
    auto m = adjust(-1500, "  spilt WASTE  ");
    EXPECT_EQ(m.current_stock_milli, 0);
    EXPECT_TRUE(m.is_low_stock);
    // Without notes the trimmed reason is stored in their place. The cost is positive although
    // stock leaves: 1500 × 100000 / 1,000,000 = 150 cents.
    EXPECT_EQ(last_movement(), "WASTE|-1500|0|100000|150|MANUAL_ADJUSTMENT|1|spilt WASTE");
    adjust(10, "waste");
    // A reason of waste does not make an increase WASTE; it is typed ADJUSTMENT.
    EXPECT_EQ(last_movement(), "ADJUSTMENT|10|10|100000|1|MANUAL_ADJUSTMENT|1|waste");
    adjust(-5, "فرق جرد", "");
    // Empty notes count as given and are not replaced by the reason. Five milli-units are worth
    // 0.5 cents, which rounds up to 1.
    EXPECT_EQ(last_movement(), "STOCKTAKE|-5|5|100000|1|MANUAL_ADJUSTMENT|1|");
    adjust(5, "جرد", " كما هي ");
    // A stocktake reason keeps its type in both directions, and notes, unlike the reason, are
    // stored untrimmed.
    EXPECT_EQ(last_movement(), "STOCKTAKE|5|10|100000|1|MANUAL_ADJUSTMENT|1| كما هي ");

    // An inactive material can still be adjusted. At this cost one milli-unit is worth 0.499999
    // cents, just under the half, so the value rounds to 0.
    db::run(*conn,
            "UPDATE raw_materials SET is_active = 0, cost_per_base_unit_milli_cents = "
            "499999");
    m = adjust(1, "found");
    EXPECT_FALSE(m.is_active);
    EXPECT_EQ(last_movement(), "ADJUSTMENT|1|11|499999|0|MANUAL_ADJUSTMENT|1|found");
    // The material and its movement carry the same time.
    EXPECT_EQ(text("SELECT updated_at FROM raw_materials"),
              text("SELECT created_at FROM raw_material_movements ORDER BY id DESC LIMIT 1"));
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(MaterialStock, SwitchingOffIsRefusedOnlyWhileActiveLinesUseTheMaterial) {
    const auto product = test_support::seed_product(*conn, category, {});
    const auto option = test_support::seed_option(*conn);
    const auto old_recipe = test_support::seed_recipe(*conn, product, {{milk, 100}});

    EXPECT_EQ(error_text([&] { recipes::toggle_raw_material_active(*conn, keeper, milk); }),
              "Raw material 1 cannot be deleted or deactivated: referenced by active recipes");
    // With the recipe version off, the option line added next is the only use left, so the second
    // refusal comes from that line alone.
    db::run(*conn, "UPDATE product_recipes SET is_active = 0 WHERE id = ?1", old_recipe);
    test_support::seed_option_line(*conn, option, milk, 20);
    EXPECT_EQ(error_kind([&] { recipes::toggle_raw_material_active(*conn, keeper, milk); }),
              core::AppError::Kind::RawMaterialInUse);
    EXPECT_EQ(value("SELECT is_active FROM raw_materials"), 1);

    db::run(*conn, "UPDATE modifier_option_recipes SET is_active = 0");
    // Backdated before each switch, so that a fresh time shows both directions update the row.
    db::run(*conn, "UPDATE raw_materials SET updated_at = '2000-01-01 00:00:00'");
    // The return value is the new state: false once switched off, true when back on.
    EXPECT_FALSE(recipes::toggle_raw_material_active(*conn, keeper, milk));
    EXPECT_NE(text("SELECT updated_at FROM raw_materials"), "2000-01-01 00:00:00");
    db::run(*conn, "UPDATE raw_materials SET updated_at = '2000-01-01 00:00:00'");
    EXPECT_TRUE(recipes::toggle_raw_material_active(*conn, owner, milk));
    EXPECT_NE(text("SELECT updated_at FROM raw_materials"), "2000-01-01 00:00:00");

    EXPECT_EQ(error_text([&] { recipes::toggle_raw_material_active(*conn, keeper, 9); }),
              "Raw material with ID 9 was not found");
    EXPECT_EQ(error_text([&] { recipes::toggle_raw_material_active(*conn, cashier, milk); }),
              kScreenDenied);
}

}  // namespace
