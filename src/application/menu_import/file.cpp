#include "application/menu_import/file.hpp"

#include <set>

#include <fmt/format.h>

#include "application/catalog/detail.hpp"
#include "application/common/helpers.hpp"
#include "application/common/import_reader.hpp"
#include "core/app_error.hpp"

namespace menu_import {

namespace {

using import_reader::reject;

void check_product(const MenuImportProduct& p, const std::string& name) {
    // The catalog's own rule for a picture link holds for an imported one; a blank link is none.
    if (p.image_url && !helpers::trim_white_space(*p.image_url).empty()) {
        try {
            catalog::check_image_url(p.image_url);
        } catch (const core::AppError& e) {
            reject("صورة الصنف «{}»: {}", name, e.message());
        }
    }
    if (!p.sizes.empty()) {
        std::set<std::string, std::less<>> sizes;
        for (const auto& s : p.sizes) {
            const auto size = helpers::trim_white_space(s.name);
            if (size.empty() || !sizes.emplace(size).second) {
                reject("أحجام الصنف «{}» غير صحيحة (اسم فارغ أو مكرر).", name);
            }
            if (s.price_cents <= 0) reject("سعر الحجم «{}» للصنف «{}» غير صحيح.", size, name);
        }
    } else if (p.price_cents.value_or(0) <= 0) {
        reject("الصنف «{}» ليس له سعر.", name);
    }
}

}  // namespace

MenuImportFile parse_menu_file(std::string_view text) {
    auto file = import_reader::read_file<MenuImportFile>(text, "ملف المنيو غير صالح: {}");
    validate_menu_file(file);
    return file;
}

void validate_menu_file(const MenuImportFile& file) {
    if (file.format != kFormat) reject("صيغة الملف يجب أن تكون {}.", kFormat);
    if (file.categories.empty()) reject("الملف لا يحتوي على أي قسم.");
    std::set<std::string, std::less<>> categories;
    std::size_t products = 0;
    for (const auto& c : file.categories) {
        const std::string category(helpers::trim_white_space(c.name));
        if (category.empty()) reject("يوجد قسم بدون اسم.");
        if (!categories.insert(category).second) reject("القسم «{}» مكرر.", category);
        std::set<std::string, std::less<>> names;
        for (const auto& p : c.products) {
            const std::string name(helpers::trim_white_space(p.name));
            if (name.empty()) reject("يوجد صنف بدون اسم في قسم «{}».", category);
            if (!names.insert(name).second) reject("الصنف «{}» مكرر في قسم «{}».", name, category);
            check_product(p, name);
        }
        products += c.products.size();
    }
    if (products > kMaxProducts) reject("عدد الأصناف أكبر من الحد المسموح ({}).", kMaxProducts);
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(file, [](const core::BoundTrail& at) {
        if (at.size() > 1) {
            return fmt::format("الصنف رقم {} في القسم رقم {}", at[1].second + 1, at[0].second + 1);
        }
        return fmt::format("القسم رقم {} في الملف", at[0].second + 1);
    });
}

}  // namespace menu_import
