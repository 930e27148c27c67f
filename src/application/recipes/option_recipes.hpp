#pragma once
// The raw materials a modifier option consumes on top of its product's recipe: at most one
// line per option and material. A removed line is switched off, and setting the pair again
// revives the same row with the new quantity.

#include <cstdint>
#include <vector>

#include "application/recipes/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace recipes {

// Screen "RECIPES", a quantity above 0; then one transaction checks the option (existing) and
// the material (existing, active), upserts the line and reads it back before COMMIT. Throws
// core::AppError::AccessDenied, InvalidQuantity, InvalidModifierOption (option, 0),
// RawMaterialNotFound, RawMaterialInactive, Database.
ModifierOptionRecipeDto set_modifier_option_recipe(db::Connection& conn,
                                                   const SetModifierOptionRecipeDto& input,
                                                   const auth::SessionUser& caller);

// The active lines of one option by material name (an unknown option has none); a row that
// cannot be read fails the list with core::AppError::Database.
std::vector<ModifierOptionRecipeDto> get_modifier_option_recipes(db::Connection& conn,
                                                                 std::int64_t modifier_option_id);

// Screen "RECIPES"; switches the pair's line off, if there is one. Throws
// core::AppError::AccessDenied, Database.
void remove_modifier_option_recipe(db::Connection& conn, std::int64_t modifier_option_id,
                                   std::int64_t raw_material_id, const auth::SessionUser& caller);

}  // namespace recipes
