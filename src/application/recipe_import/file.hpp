#pragma once
// The recipes file "talvik-recipes/v1": raw materials with their prices, product recipes and
// modifier-option recipes, and the reading and checks every file passes before anything is
// looked up or written. Pure: the text alone decides.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace recipe_import {

using core::defaulted_field;
using core::field;

inline constexpr std::string_view kFormat = "talvik-recipes/v1";

struct RecipeRawMaterial {
    std::string name;
    std::optional<std::string> category;
    std::string unit;
    std::optional<double> price_per_unit_egp;
    bool replace_price = false;
    std::optional<std::string> price_source;  // read and not used

    static constexpr auto fields = std::tuple{
        field("name", &RecipeRawMaterial::name, bounds::kName),
        field("category", &RecipeRawMaterial::category, bounds::kFixedChoice),
        field("unit", &RecipeRawMaterial::unit, bounds::kFixedChoice),
        field("pricePerUnitEgp", &RecipeRawMaterial::price_per_unit_egp, bounds::kImportUnitPrice),
        defaulted_field("replacePrice", &RecipeRawMaterial::replace_price),
        field("priceSource", &RecipeRawMaterial::price_source, bounds::kName)};
};

struct RecipeLine {
    std::string raw_material;
    double quantity = 0;

    static constexpr auto fields =
        std::tuple{field("rawMaterial", &RecipeLine::raw_material, bounds::kName),
                   field("quantity", &RecipeLine::quantity, bounds::kImportUnits)};
};

struct ProductRecipeInput {
    std::string product;
    std::optional<std::string> category;
    std::vector<RecipeLine> items;

    static constexpr auto fields =
        std::tuple{field("product", &ProductRecipeInput::product, bounds::kName),
                   field("category", &ProductRecipeInput::category, bounds::kName),
                   field("items", &ProductRecipeInput::items)};
};

struct OptionRecipeInput {
    std::string option;
    std::optional<std::string> group;
    std::vector<RecipeLine> items;

    static constexpr auto fields =
        std::tuple{field("option", &OptionRecipeInput::option, bounds::kName),
                   field("group", &OptionRecipeInput::group, bounds::kName),
                   field("items", &OptionRecipeInput::items)};
};

struct RecipesImportFile {
    std::string format;
    std::vector<RecipeRawMaterial> raw_materials;
    std::vector<ProductRecipeInput> recipes;
    std::vector<OptionRecipeInput> option_recipes;

    static constexpr auto fields =
        std::tuple{field("format", &RecipesImportFile::format, bounds::kFixedChoice),
                   defaulted_field("rawMaterials", &RecipesImportFile::raw_materials),
                   defaulted_field("recipes", &RecipesImportFile::recipes),
                   defaulted_field("optionRecipes", &RecipesImportFile::option_recipes)};
};

// The most rows (raw materials, recipes, option recipes and every line of each) a file may
// hold. The import re-reads the material list for each raw material while it holds the
// database lock, so its time grows with the square of the file: at this bound a file of new
// materials holds the lock about as long as a purchases file at its 5,000 rows, a second or
// two (bench_import: BM_RecipesImportAtTheBound* beside BM_PurchasesImportDryRun).
inline constexpr std::size_t kMaxRows = 2000;

// Reads the whole text and checks it. Throws core::AppError::ImportRejected: "الملف مش
// مظبوط: …" with the reader's description and position, or the first failing check.
RecipesImportFile parse_recipes_file(std::string_view text, std::size_t max_rows = kMaxRows);

// The checks in their order; the first failing one throws core::AppError::ImportRejected.
void validate_recipes_file(const RecipesImportFile& file, std::size_t max_rows = kMaxRows);

}  // namespace recipe_import
