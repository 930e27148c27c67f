#pragma once
// The menu file "talvik-menu/v1": categories in display order, their products with prices,
// online texts and sizes, and the reading and checks every file passes before anything is
// looked up or written. Pure: the text alone decides.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace menu_import {

using core::defaulted_field;
using core::field;

inline constexpr std::string_view kFormat = "talvik-menu/v1";
inline constexpr std::size_t kMaxProducts = 2000;

struct MenuImportSize {
    std::string name;
    std::int64_t price_cents = 0;  // the whole price in this size, not a surcharge

    static constexpr auto fields =
        std::tuple{field("name", &MenuImportSize::name, bounds::kName),
                   field("priceCents", &MenuImportSize::price_cents, bounds::kPriceCents)};
};

struct MenuImportProduct {
    std::string name;
    std::optional<std::int64_t> price_cents;  // not looked at when the product has sizes
    std::optional<std::string> description;
    std::optional<std::string> image_url;
    std::vector<MenuImportSize> sizes;
    bool available_online = true;
    std::optional<bool> track_inventory;

    static constexpr auto fields =
        std::tuple{field("name", &MenuImportProduct::name, bounds::kName),
                   field("priceCents", &MenuImportProduct::price_cents, bounds::kPriceCents),
                   field("description", &MenuImportProduct::description, bounds::kNote),
                   field("imageUrl", &MenuImportProduct::image_url, bounds::kLink),
                   defaulted_field("sizes", &MenuImportProduct::sizes),
                   defaulted_field("availableOnline", &MenuImportProduct::available_online),
                   field("trackInventory", &MenuImportProduct::track_inventory)};
};

struct MenuImportCategory {
    std::string name;
    std::vector<MenuImportProduct> products;

    static constexpr auto fields =
        std::tuple{field("name", &MenuImportCategory::name, bounds::kName),
                   defaulted_field("products", &MenuImportCategory::products)};
};

struct MenuImportFile {
    std::string format;
    std::vector<MenuImportCategory> categories;

    static constexpr auto fields =
        std::tuple{field("format", &MenuImportFile::format, bounds::kFixedChoice),
                   field("categories", &MenuImportFile::categories)};
};

// Reads the whole text and checks it. Throws core::AppError::ImportRejected: "ملف المنيو غير
// صالح: …" with the reader's description and position, or the first failing check.
MenuImportFile parse_menu_file(std::string_view text);

// The checks in their order; the first failing one throws core::AppError::ImportRejected.
void validate_menu_file(const MenuImportFile& file);

}  // namespace menu_import
