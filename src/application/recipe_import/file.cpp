/*
 * Turns the text of a recipes file into typed rows, or refuses it at the first failing check.
 * Parsing ends in the same validation that can be called alone on a file already read. The checks
 * run from the whole file down to its materials and recipe lines, and no database is involved.
 */
#include "application/recipe_import/file.hpp"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "application/common/import_reader.hpp"
#include "application/recipe_import/texts.hpp"
#include "application/recipes/material_codes.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"

namespace recipe_import {

namespace {

using import_reader::reject;
using texts = core::texts::recipe_import;

}  // namespace

RecipesImportFile parse_recipes_file(std::string_view text, std::size_t max_rows) {
    auto file = import_reader::read_file<RecipesImportFile>(text, texts::kNotRead);
    validate_recipes_file(file, max_rows);
    return file;
}

void validate_recipes_file(const RecipesImportFile& file, std::size_t max_rows) {
    if (file.format != kFormat) reject(texts::kFormatWrong, kFormat);
    if (file.raw_materials.empty() && file.recipes.empty() && file.option_recipes.empty()) {
        reject(texts::kFileEmpty);
    }
    // Headers and lines both count: 3 materials and 2 recipes of 4 lines each make 3 + 2 + 8 = 13
    // rows. A file of exactly max_rows passes.
    std::size_t rows = file.raw_materials.size() + file.recipes.size() + file.option_recipes.size();
    for (const auto& r : file.recipes) rows += r.items.size();
    for (const auto& o : file.option_recipes) rows += o.items.size();
    if (rows > max_rows) reject(texts::kFileTooLarge, max_rows);
    for (const auto& m : file.raw_materials) {
        // Tested in upper case, the form in which the import compares units with the stored ones.
        if (!recipes::BaseUnit::parse(text::to_upper(m.unit))) {
            reject(texts::kUnitWrong, m.name);
        }
        // A missing price is allowed and so is zero; a negative, infinite or NaN price is refused.
        if (m.price_per_unit_egp &&
            !(std::isfinite(*m.price_per_unit_egp) && *m.price_per_unit_egp >= 0)) {
            reject(texts::kPriceWrong, m.name);
        }
    }
    for (const auto& r : file.recipes) {
        if (r.items.empty()) reject(texts::kRecipeEmpty, r.product);
        for (const auto& line : r.items) {
            // Written as a negated condition so that NaN, which fails every comparison, is refused
            // together with zero and negative quantities.
            if (!(std::isfinite(line.quantity) && line.quantity > 0)) {
                reject(texts::kQuantityNone, line.raw_material, r.product);
            }
        }
    }
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(
        file, [](const core::BoundTrail& at, const std::string& text) {
            return import_reader::row_refusal(at, text,
                                              {{"rawMaterials", texts::kMaterialBound},
                                               {"recipes", texts::kRecipeBound},
                                               {"optionRecipes", texts::kOptionRecipeBound}});
        });
}

}  // namespace recipe_import
