#pragma once
// Steps that several recipes files share and no other code calls: the screen checks of the
// writes, the reading of a raw-material row, and the option-line query.

#include <string_view>

#include "application/recipes/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Statement;
}  // namespace db

namespace recipes {

// An owner passes; anyone else needs the screen. Throw core::AppError::AccessDenied.
void require_raw_materials_screen(const auth::SessionUser& user);
void require_recipes_screen(const auth::SessionUser& user);

// The eleven columns every raw-material read selects, in RawMaterialDto order; a WHERE and an
// ORDER follow.
inline constexpr std::string_view kRawMaterialSelect =
    "SELECT id, sku, name, category, base_unit, current_stock_milli, minimum_threshold_milli, "
    "cost_per_base_unit_milli_cents, is_active, created_at, updated_at FROM raw_materials ";

// Throws core::AppError::Database when a column breaks the reading rules.
RawMaterialDto map_raw_material_row(const db::Statement& row);

// The option-line columns with their option and material; a WHERE and an ORDER follow.
inline constexpr std::string_view kOptionLineSelect =
    "SELECT mor.id, mor.modifier_option_id, mo.name, mor.raw_material_id, rm.name, "
    "rm.base_unit, mor.quantity_milli, rm.cost_per_base_unit_milli_cents, mor.is_active "
    "FROM modifier_option_recipes mor "
    "JOIN modifier_options mo ON mo.id = mor.modifier_option_id "
    "JOIN raw_materials rm ON rm.id = mor.raw_material_id ";

// Throws core::AppError::Database when a column breaks the reading rules.
ModifierOptionRecipeDto map_option_line_row(const db::Statement& row);

}  // namespace recipes
