#pragma once
// Applying a checked recipes file in one transaction: raw materials found or created with
// their prices, a new recipe version per matched product with its cost and margin, the lines
// of every matched modifier option replaced; a dry run does all of it and rolls it back,
// answering the same.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "application/recipe_import/file.hpp"
#include "application/recipe_import/names.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace recipe_import {

using core::to_json;

struct RecipeImportCostDto {
    std::string product;
    std::int64_t price_cents = 0;
    std::int64_t cost_cents = 0;
    double margin_percent = 0;
    std::vector<std::string> unpriced;

    static constexpr auto fields =
        std::tuple{field("product", &RecipeImportCostDto::product),
                   field("priceCents", &RecipeImportCostDto::price_cents),
                   field("costCents", &RecipeImportCostDto::cost_cents),
                   field("marginPercent", &RecipeImportCostDto::margin_percent),
                   field("unpriced", &RecipeImportCostDto::unpriced)};
};

struct RecipesImportResultDto {
    bool dry_run = false;
    std::uint32_t raw_materials_created = 0;
    std::uint32_t prices_set = 0;
    std::uint32_t recipes_set = 0;
    std::uint32_t option_recipes_set = 0;
    std::vector<RecipeImportCostDto> costs;
    std::vector<std::string> missing_products;
    std::vector<std::string> missing_options;
    std::vector<std::string> warnings;

    static constexpr auto fields =
        std::tuple{field("dryRun", &RecipesImportResultDto::dry_run),
                   field("rawMaterialsCreated", &RecipesImportResultDto::raw_materials_created),
                   field("pricesSet", &RecipesImportResultDto::prices_set),
                   field("recipesSet", &RecipesImportResultDto::recipes_set),
                   field("optionRecipesSet", &RecipesImportResultDto::option_recipes_set),
                   field("costs", &RecipesImportResultDto::costs),
                   field("missingProducts", &RecipesImportResultDto::missing_products),
                   field("missingOptions", &RecipesImportResultDto::missing_options),
                   field("warnings", &RecipesImportResultDto::warnings)};
};

// The margin in percent with one decimal; 0 when the price is not above 0.
double margin_percent(std::int64_t price_cents, std::int64_t cost_cents) noexcept;

// Screen "RECIPES", then one BEGIN IMMEDIATE transaction. Throws core::AppError::AccessDenied,
// ImportRejected, ArithmeticOverflow, NegativeAmount, Database.
RecipesImportResultDto import_recipes(db::Connection& conn, const RecipesImportFile& file,
                                      bool dry_run, const auth::SessionUser& user);

// A file read and checked, with the stored materials read ahead of the lock
// (MaterialIndex::read_ahead): the transaction then holds the lock only for the import's writes.
struct PreparedRecipes {
    RecipesImportFile file;
    MaterialIndex materials;
};
// Throws what parse_recipes_file throws, and core::AppError::Database.
PreparedRecipes prepare_recipes(std::string_view text, const db::WithDb& with_db);
// As import_recipes, with the materials read ahead.
RecipesImportResultDto import_recipes(db::Connection& conn, PreparedRecipes& prepared, bool dry_run,
                                      const auth::SessionUser& user);

}  // namespace recipe_import
