/*
 * Turns menu text into a MenuImportFile and refuses it at the first rule it breaks.
 * parse_menu_file reads and then validates, while validate_menu_file can also be called on a file
 * already in memory. The checks run from the file down to categories, products and sizes, and the
 * general field bounds come last.
 */
#include "application/menu_import/file.hpp"

#include <set>

#include <fmt/format.h>

#include "application/catalog/detail.hpp"
#include "application/common/helpers.hpp"
#include "application/common/import_reader.hpp"
#include "application/menu_import/texts.hpp"
#include "core/app_error.hpp"

namespace menu_import {

namespace {

using import_reader::reject;
using texts = core::texts::menu_import;

void check_product(const MenuImportProduct& p, const std::string& name) {
    // The catalog's own rule for a picture link holds for an imported one; a blank link is none.
    if (p.image_url && !helpers::trim_white_space(*p.image_url).empty()) {
        try {
            catalog::check_image_url(p.image_url);
        } catch (const core::AppError& e) {
            // Rewraps the catalog's message as an import rejection that names the product.
            reject(texts::kImageRefused, name, e.message());
        }
    }
    if (!p.sizes.empty()) {
        std::set<std::string, std::less<>> sizes;
        for (const auto& s : p.sizes) {
            const auto size = helpers::trim_white_space(s.name);
            // Names are compared after trimming but with case kept: "L" and " L " clash, "L" and
            // "l" do not.
            if (size.empty() || !sizes.emplace(size).second) {
                reject(texts::kSizesWrong, name);
            }
            if (s.price_cents <= 0) reject(texts::kSizePrice, size, name);
        }
    } else if (p.price_cents.value_or(0) <= 0) {
        // An absent price counts as 0, so both are refused; a product with sizes never gets here.
        reject(texts::kNoPrice, name);
    }
}

}  // namespace

MenuImportFile parse_menu_file(std::string_view text) {
    auto file = import_reader::read_file<MenuImportFile>(text, texts::kNotRead);
    validate_menu_file(file);
    return file;
}

void validate_menu_file(const MenuImportFile& file) {
    if (file.format != kFormat) reject(texts::kFormatWrong, kFormat);
    if (file.categories.empty()) reject(texts::kNoCategory);
    std::set<std::string, std::less<>> categories;
    std::size_t products = 0;
    for (const auto& c : file.categories) {
        const std::string category(helpers::trim_white_space(c.name));
        if (category.empty()) reject(texts::kCategoryUnnamed);
        if (!categories.insert(category).second) reject(texts::kCategoryTwice, category);
        // A fresh set for each category, so the same product name may appear in two categories.
        std::set<std::string, std::less<>> names;
        for (const auto& p : c.products) {
            const std::string name(helpers::trim_white_space(p.name));
            if (name.empty()) reject(texts::kProductUnnamed, category);
            if (!names.insert(name).second) reject(texts::kProductTwice, name, category);
            check_product(p, name);
        }
        products += c.products.size();
    }
    // The limit is on the whole file, not on a category: 2000 products pass, 2001 do not.
    if (products > kMaxProducts) reject(texts::kTooManyProducts, kMaxProducts);
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(
        file, [](const core::BoundTrail& at, const std::string& text) {
            // The trail holds zero-based positions, category first: 0 then 2 is reported as
            // product 3 of category 1. Anything deeper is reported at its product.
            if (at.size() > 1) {
                return core::AppError::ImportRejected(texts::kProductBound, at[1].second + 1,
                                                      at[0].second + 1, text);
            }
            return core::AppError::ImportRejected(texts::kCategoryBound, at[0].second + 1, text);
        });
}

}  // namespace menu_import
