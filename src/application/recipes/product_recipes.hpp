#pragma once
// A product's recipe as numbered versions: a set supersedes the active version and writes the
// next one with a whole new set of lines; the reads price every line at the raw materials'
// current unit costs (0 for a line whose cost cannot be computed).

#include <cstdint>
#include <optional>
#include <vector>

#include "application/recipes/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace recipes {

// Screen "RECIPES", at least one line, every quantity at least 1; then one transaction checks
// the product and each material (existing, active), supersedes the active version, writes the
// new one and reads it back before COMMIT. Throws core::AppError::AccessDenied, EmptyRecipe,
// InvalidQuantity, ProductNotFound, ProductInactive, RawMaterialNotFound, RawMaterialInactive,
// Database (a material named twice).
RecipeDto set_product_recipe(db::Connection& conn, const SetProductRecipeDto& input,
                             const auth::SessionUser& caller);

// Throws core::AppError::RecipeNotFound, Database.
RecipeDto get_recipe(db::Connection& conn, std::int64_t recipe_id);

// Every version of the product, newest first; empty for a product without one.
std::vector<RecipeDto> list_recipe_history(db::Connection& conn, std::int64_t product_id);

// The active version, or nothing (also for an unknown product).
std::optional<RecipeDto> get_active_recipe_for_product(db::Connection& conn,
                                                       std::int64_t product_id);

}  // namespace recipes
