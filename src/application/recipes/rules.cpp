/*
 * Screen guards and row mappers for raw materials and recipes. Each guard hands a fixed screen
 * code to permissions::require_screen. The mappers read a statement's current row by column
 * position, so the SELECT behind each must list its columns in exactly this order; each then
 * derives one figure that is not a column.
 */
#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/detail.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

void require_raw_materials_screen(const auth::SessionUser& user) {
    permissions::require_screen(user, "RAW_MATERIALS");
}

void require_recipes_screen(const auth::SessionUser& user) {
    permissions::require_screen(user, "RECIPES");
}

RawMaterialDto map_raw_material_row(const db::Statement& row) {
    RawMaterialDto m{
        .id = db::column_int64(row, 0),
        .sku = db::column_text(row, 1),
        .name = db::column_text(row, 2),
        .category = db::column_text(row, 3),
        .base_unit = db::column_text(row, 4),
        .current_stock_milli = db::column_int64(row, 5),
        .minimum_threshold_milli = db::column_int64(row, 6),
        .cost_per_base_unit_milli_cents = db::column_int64(row, 7),
        .is_active = db::column_int64(row, 8) == 1,
        .created_at = db::column_text(row, 9),
        .updated_at = db::column_text(row, 10),
    };
    // Needs both numbers read first, hence the separate step. Equality counts: stock 0 with
    // threshold 0 is low.
    m.is_low_stock = m.current_stock_milli <= m.minimum_threshold_milli;
    return m;
}

ModifierOptionRecipeDto map_option_line_row(const db::Statement& row) {
    ModifierOptionRecipeDto line{
        .id = db::column_int64(row, 0),
        .modifier_option_id = db::column_int64(row, 1),
        .modifier_option_name = db::column_text(row, 2),
        .raw_material_id = db::column_int64(row, 3),
        .raw_material_name = db::column_text(row, 4),
        .base_unit = db::column_text(row, 5),
        .quantity_milli = db::column_int64(row, 6),
        .cost_per_base_unit_milli_cents = db::column_int64(row, 7),
        .is_active = db::column_int64(row, 8) == 1,
    };
    // Computed at each read from the quantity and unit cost in the same row, so a changed cost in
    // that row shows without rewriting the line.
    line.line_cost_cents = purchase_pricing::shown_line_cost_cents(
        line.quantity_milli, line.cost_per_base_unit_milli_cents);
    return line;
}

}  // namespace recipes
