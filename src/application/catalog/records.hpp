#pragma once
// The records in which categories, products and modifiers travel between the counter screens
// and the catalog services. Field order is the order of the JSON keys (and of the positional
// array form of the argument records).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace catalog {

struct CategoryDto {
    std::int64_t id = 0;
    std::string name{};
    std::int32_t sort_order = 0;
    bool is_active = true;
    bool is_available_online = true;
};

struct CreateCategoryDto {
    std::string name{};
    std::optional<std::int32_t> sort_order{};        // 0 when not given
    std::optional<bool> is_available_online{};       // true when not given
};

struct UpdateCategoryDto {
    std::int64_t id = 0;
    std::string name{};
    std::int32_t sort_order = 0;
    bool is_active = true;
    bool is_available_online = true;
};

struct ProductDto {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    std::optional<std::string> category_name{};
    std::string name{};
    std::optional<std::string> barcode{};
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t stock = 0;
    bool track_inventory = true;
    bool is_active = true;
    bool is_available_online = false;
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};
    std::string search_token{};
};

struct CreateProductDto {
    std::int64_t category_id = 0;
    std::string name{};
    std::optional<std::string> barcode{};
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t stock = 0;
    std::optional<bool> track_inventory{};           // true when not given
    std::optional<bool> is_available_online{};       // false when not given
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};
};

struct UpdateProductDto {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    std::string name{};
    std::optional<std::string> barcode{};            // not given clears the column
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t stock = 0;
    bool track_inventory = true;
    bool is_active = true;
    bool is_available_online = false;
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};
};

struct ModifierOptionDto {
    std::int64_t id = 0;
    std::int64_t group_id = 0;
    std::string name{};
    std::int64_t price_delta_cents = 0;
};

struct ModifierGroupDto {
    std::int64_t id = 0;
    std::string name{};
    bool is_required = false;
    bool allow_multiple = false;
    std::vector<ModifierOptionDto> options{};
};

struct CreateModifierGroupDto {
    std::string name{};
    bool is_required = false;
    bool allow_multiple = false;
};

struct CreateModifierOptionDto {
    std::int64_t group_id = 0;
    std::string name{};
    std::int64_t price_delta_cents = 0;
};

struct LinkProductModifierDto {
    std::int64_t product_id = 0;
    std::int64_t group_id = 0;
};

}  // namespace catalog
