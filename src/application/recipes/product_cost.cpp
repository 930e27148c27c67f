/*
 * Works out what a product costs to make with the chosen options and what profit that leaves. It
 * reads the product, takes the total and lines of its active recipe, adds the active lines of each
 * option, and then derives total, gross profit and margin in that order, since each figure needs
 * the one before. Sums are overflow-checked, so a figure that does not fit raises an error instead
 * of wrapping.
 */
#include "application/recipes/product_cost.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "application/recipes/option_recipes.hpp"
#include "application/recipes/product_recipes.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

// Signed overflow is undefined behaviour in C++, so the builtin detects it and the sum is used
// only when it fits.
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw core::AppError::ArithmeticOverflow(core::texts::recipes::kCostOverflow);
    }
    return sum;
}

// Selling at 1000 with a gross profit of 650 gives 650 * 10000 / 1000 = 6500. A loss of 100 on a
// price of 300 gives -3333, cut toward zero. The early return also prevents a division by zero.
std::int64_t margin_bp(std::int64_t gross_profit, std::int64_t selling_price) {
    if (selling_price <= 0) return 0;
    // The product with 10000 can exceed 64 bits even when the quotient fits, so it is computed in
    // 128 bits and the range is tested afterwards.
    const __int128 quotient = static_cast<__int128>(gross_profit) * 10000 / selling_price;
    if (quotient > std::numeric_limits<std::int64_t>::max() ||
        quotient < std::numeric_limits<std::int64_t>::min()) {
        throw core::AppError::ArithmeticOverflow(core::texts::recipes::kMarginOverflow);
    }
    return static_cast<std::int64_t>(quotient);
}

}  // namespace

ProductCostDto calculate_product_cost(db::Connection& conn, std::int64_t product_id,
                                      const std::vector<std::int64_t>& selected_option_ids) {
    ProductCostDto cost{.product_id = product_id};
    {
        auto st = conn.cached("SELECT name, selling_price_cents FROM products WHERE id = ?1");
        st.bind(1, product_id);
        if (!st.step()) throw core::AppError::ProductNotFound(product_id);
        cost.product_name = db::column_text(st, 0);
        cost.selling_price_cents = db::column_int64(st, 1);
    }
    // A product without an active recipe is no error: the base cost is left at its initial value
    // and only option lines are listed.
    if (const auto recipe = get_active_recipe_for_product(conn, product_id)) {
        cost.base_recipe_cost_cents = recipe->total_cost_cents;
        for (const auto& item : recipe->items) {
            cost.ingredients.push_back(CostLineDto{
                .raw_material_id = item.raw_material_id,
                .raw_material_name = item.raw_material_name,
                .quantity_milli = item.quantity_milli,
                .base_unit = item.base_unit,
                .cost_per_base_unit_milli_cents = item.cost_per_base_unit_milli_cents,
                .line_cost_cents = item.line_cost_cents,
            });
        }
    }
    // Lines are appended without merging, so a material used by both the recipe and an option
    // appears once for each use.
    for (const auto option_id : selected_option_ids) {
        for (const auto& line : get_modifier_option_recipes(conn, option_id)) {
            cost.modifier_costs_cents =
                checked_add(cost.modifier_costs_cents, line.line_cost_cents);
            cost.ingredients.push_back(CostLineDto{
                .raw_material_id = line.raw_material_id,
                .raw_material_name = line.raw_material_name,
                .quantity_milli = line.quantity_milli,
                .base_unit = line.base_unit,
                .cost_per_base_unit_milli_cents = line.cost_per_base_unit_milli_cents,
                .line_cost_cents = line.line_cost_cents,
            });
        }
    }
    cost.total_cost_cents = checked_add(cost.base_recipe_cost_cents, cost.modifier_costs_cents);
    // Gross profit may be negative when the cost exceeds the price; only a result outside 64 bits
    // is refused.
    if (__builtin_sub_overflow(cost.selling_price_cents, cost.total_cost_cents,
                               &cost.gross_profit_cents)) {
        throw core::AppError::ArithmeticOverflow(core::texts::recipes::kCostOverflow);
    }
    cost.margin_percentage_bp = margin_bp(cost.gross_profit_cents, cost.selling_price_cents);
    return cost;
}

}  // namespace recipes
