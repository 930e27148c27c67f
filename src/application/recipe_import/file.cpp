#include "application/recipe_import/file.hpp"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "application/common/import_reader.hpp"
#include "application/recipes/material_codes.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"

namespace recipe_import {

namespace {

using import_reader::reject;

}  // namespace

RecipesImportFile parse_recipes_file(std::string_view text, std::size_t max_rows) {
    auto file = import_reader::read_file<RecipesImportFile>(text, "الملف مش مظبوط: {}");
    validate_recipes_file(file, max_rows);
    return file;
}

void validate_recipes_file(const RecipesImportFile& file, std::size_t max_rows) {
    if (file.format != kFormat) reject("نوع الملف لازم يكون {}.", kFormat);
    if (file.raw_materials.empty() && file.recipes.empty() && file.option_recipes.empty()) {
        reject("الملف فاضي.");
    }
    std::size_t rows = file.raw_materials.size() + file.recipes.size() + file.option_recipes.size();
    for (const auto& r : file.recipes) rows += r.items.size();
    for (const auto& o : file.option_recipes) rows += o.items.size();
    if (rows > max_rows) reject("الملف كبير أوي (أكتر من {} سطر).", max_rows);
    for (const auto& m : file.raw_materials) {
        if (!recipes::BaseUnit::parse(text::to_upper(m.unit))) {
            reject("وحدة «{}» لازم تكون G أو ML أو PCS.", m.name);
        }
        if (m.price_per_unit_egp &&
            !(std::isfinite(*m.price_per_unit_egp) && *m.price_per_unit_egp >= 0)) {
            reject("سعر «{}» مش مظبوط.", m.name);
        }
    }
    for (const auto& r : file.recipes) {
        if (r.items.empty()) reject("وصفة «{}» من غير مكونات.", r.product);
        for (const auto& line : r.items) {
            if (!(std::isfinite(line.quantity) && line.quantity > 0)) {
                reject("كمية «{}» في «{}» لازم تكون أكبر من صفر.", line.raw_material, r.product);
            }
        }
    }
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(file, [](const core::BoundTrail& at) {
        return import_reader::row_label(
            at,
            {{"rawMaterials", "الخامة"}, {"recipes", "الوصفة"}, {"optionRecipes", "وصفة الإضافة"}});
    });
}

}  // namespace recipe_import
