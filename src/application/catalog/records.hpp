/*
 * Plain value records for the catalog, each paired with a compile-time tuple that ties a key to a
 * member by pointer, so that one list describes the record's outside form. Records that report
 * stored rows give a key and a member only, while those that carry a request add bounds to their
 * ids, texts and numbers. The update records mark with kept_field the values that may already lie
 * outside a bound, and name in stored_in the table those values came from. A new member needs an
 * entry in the tuple as well, or it stays out of that form.
 */
#pragma once
// The records in which categories, products and modifiers travel between the counter screens
// and the catalog services.
//
// Each lists its fields once: the order of the JSON keys, of the positional array form of the
// argument records, and the keys themselves; every key is written, an absent value as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace catalog {

using core::field;
using core::kept_field;
using core::to_json;

// A category as reported to the screens. Its entries carry no bounds, so a stored value outside
// today's limits can still be shown.
struct CategoryDto {
    std::int64_t id = 0;
    std::string name{};
    std::int32_t sort_order = 0;
    bool is_active = true;
    bool is_available_online = true;

    // The list stands below the members because a static member's initializer sees only names
    // declared above it. Its entries are member pointers, so moving a member leaves the JSON
    // alone, while moving an entry changes the key order and the positional form.
    static constexpr auto fields = std::tuple{
        field("id", &CategoryDto::id), field("name", &CategoryDto::name),
        field("sortOrder", &CategoryDto::sort_order), field("isActive", &CategoryDto::is_active),
        field("isAvailableOnline", &CategoryDto::is_available_online)};
};

// The optional members keep "not given" apart from an explicit 0 or false, so the default is
// chosen by whoever reads the record and not by the record itself. There is no id and no active
// flag to send.
struct CreateCategoryDto {
    std::string name{};
    std::optional<std::int32_t> sort_order{};   // 0 when not given
    std::optional<bool> is_available_online{};  // true when not given

    static constexpr auto fields =
        std::tuple{field("name", &CreateCategoryDto::name, bounds::kName),
                   field("sortOrder", &CreateCategoryDto::sort_order, bounds::kCount),
                   field("isAvailableOnline", &CreateCategoryDto::is_available_online)};
};

// The category form's edit: its name and place come back as found (see UpdateProductDto).
struct UpdateCategoryDto {
    std::int64_t id = 0;
    std::string name{};
    std::int32_t sort_order = 0;
    bool is_active = true;
    bool is_available_online = true;

    // The last argument of kept_field is the column in the stored_in table, spelled as in the
    // database: the key "sortOrder" belongs to the column "sort_order". It is a plain string that
    // the compiler cannot check against the table, so a renamed column must be changed here too.
    static constexpr auto fields = std::tuple{
        field("id", &UpdateCategoryDto::id, bounds::kLookedUpId),
        kept_field("name", &UpdateCategoryDto::name, bounds::kName, "name"),
        kept_field("sortOrder", &UpdateCategoryDto::sort_order, bounds::kCount, "sort_order"),
        field("isActive", &UpdateCategoryDto::is_active),
        field("isAvailableOnline", &UpdateCategoryDto::is_available_online)};
    // The table that holds the columns named by the kept_field entries above; the two must stay in
    // step.
    static constexpr std::string_view stored_in = "categories";
};

// A product as reported to the screens, without bounds for the same reason as CategoryDto. It is
// the return type of create_product, so a caller gets the new id and the search token with the
// values it sent.
struct ProductDto {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    // Comes from the category and not from the product's own texts; the create and update records
    // carry only category_id.
    std::optional<std::string> category_name{};
    std::string name{};
    std::optional<std::string> barcode{};
    // Prices are whole hundredths of the currency unit, so 12.50 is 1250 and no rounding enters
    // the sums.
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t stock = 0;
    bool track_inventory = true;
    bool is_active = true;
    // Starts as false, unlike the same flag in CategoryDto, which starts as true.
    bool is_available_online = false;
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};
    // Derived on each write and therefore absent from CreateProductDto and UpdateProductDto: a
    // form can read it but has no way to set it.
    std::string search_token{};

    static constexpr auto fields =
        std::tuple{field("id", &ProductDto::id),
                   field("categoryId", &ProductDto::category_id),
                   field("categoryName", &ProductDto::category_name),
                   field("name", &ProductDto::name),
                   field("barcode", &ProductDto::barcode),
                   field("costPriceCents", &ProductDto::cost_price_cents),
                   field("sellingPriceCents", &ProductDto::selling_price_cents),
                   field("stock", &ProductDto::stock),
                   field("trackInventory", &ProductDto::track_inventory),
                   field("isActive", &ProductDto::is_active),
                   field("isAvailableOnline", &ProductDto::is_available_online),
                   field("onlineDescription", &ProductDto::online_description),
                   field("onlineImageUrl", &ProductDto::online_image_url),
                   field("searchToken", &ProductDto::search_token)};
};

// A new product has no stored value to fall back on, so its texts, prices and stock use plain
// field entries with bounds, where UpdateProductDto uses kept_field for the same keys.
struct CreateProductDto {
    std::int64_t category_id = 0;
    std::string name{};
    std::optional<std::string> barcode{};
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t stock = 0;
    std::optional<bool> track_inventory{};      // true when not given
    std::optional<bool> is_available_online{};  // false when not given
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};

    // The flags need no bound. An optional text has one, which can only matter when a text is
    // given.
    static constexpr auto fields = std::tuple{
        field("categoryId", &CreateProductDto::category_id, bounds::kLookedUpId),
        field("name", &CreateProductDto::name, bounds::kName),
        field("barcode", &CreateProductDto::barcode, bounds::kName),
        field("costPriceCents", &CreateProductDto::cost_price_cents, bounds::kPriceCents),
        field("sellingPriceCents", &CreateProductDto::selling_price_cents, bounds::kPriceCents),
        field("stock", &CreateProductDto::stock, bounds::kStockUnits),
        field("trackInventory", &CreateProductDto::track_inventory),
        field("isAvailableOnline", &CreateProductDto::is_available_online),
        field("onlineDescription", &CreateProductDto::online_description, bounds::kNote),
        field("onlineImageUrl", &CreateProductDto::online_image_url, bounds::kLink)};
};

// The product form's edit. Its texts, prices and stock come back as the form found them, which
// an older file or an import may hold beyond today's bounds: the service holds those bounds
// against the stored product, so that such a product can still be edited and corrected.
struct UpdateProductDto {
    std::int64_t id = 0;
    // Uses a plain bounded field although it is part of an edit: the allowance for old values
    // covers texts, prices and stock, not the ids that point at other rows.
    std::int64_t category_id = 0;
    std::string name{};
    std::optional<std::string> barcode{};  // not given clears the column
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    // The stock level itself, not a difference: a form that found 12 and sends 15 asks for three
    // more units, and one that sends 12 back asks for no change.
    std::int64_t stock = 0;
    // The flags are plain values here, not optional as in CreateProductDto: an edit sends the
    // whole state of the product, so there is no separate "not given" for the service to
    // interpret.
    bool track_inventory = true;
    bool is_active = true;
    bool is_available_online = false;
    std::optional<std::string> online_description{};
    std::optional<std::string> online_image_url{};

    // Each kept_field entry pairs the key with its own column, for example "costPriceCents" with
    // "cost_price_cents". Swapping two columns of the same type would still compile, yet the value
    // would then be held against the wrong stored one.
    static constexpr auto fields =
        std::tuple{field("id", &UpdateProductDto::id, bounds::kLookedUpId),
                   field("categoryId", &UpdateProductDto::category_id, bounds::kLookedUpId),
                   kept_field("name", &UpdateProductDto::name, bounds::kName, "name"),
                   kept_field("barcode", &UpdateProductDto::barcode, bounds::kName, "barcode"),
                   kept_field("costPriceCents", &UpdateProductDto::cost_price_cents,
                              bounds::kPriceCents, "cost_price_cents"),
                   kept_field("sellingPriceCents", &UpdateProductDto::selling_price_cents,
                              bounds::kPriceCents, "selling_price_cents"),
                   kept_field("stock", &UpdateProductDto::stock, bounds::kStockUnits, "stock"),
                   field("trackInventory", &UpdateProductDto::track_inventory),
                   field("isActive", &UpdateProductDto::is_active),
                   field("isAvailableOnline", &UpdateProductDto::is_available_online),
                   kept_field("onlineDescription", &UpdateProductDto::online_description,
                              bounds::kNote, "online_description"),
                   kept_field("onlineImageUrl", &UpdateProductDto::online_image_url, bounds::kLink,
                              "online_image_url")};
    static constexpr std::string_view stored_in = "products";
};

struct ModifierOptionDto {
    std::int64_t id = 0;
    std::int64_t group_id = 0;
    std::string name{};
    // Added to the product's base price at checkout, once for each time the option is listed on a
    // line, before the quantity is applied.
    std::int64_t price_delta_cents = 0;

    static constexpr auto fields = std::tuple{
        field("id", &ModifierOptionDto::id), field("groupId", &ModifierOptionDto::group_id),
        field("name", &ModifierOptionDto::name),
        field("priceDeltaCents", &ModifierOptionDto::price_delta_cents)};
};

// A group with its options nested inside, so one record is enough to draw the whole choice.
struct ModifierGroupDto {
    std::int64_t id = 0;
    std::string name{};
    bool is_required = false;
    bool allow_multiple = false;
    // An empty list is a valid state: CreateModifierGroupDto carries no options, and each option
    // is created by a request of its own that names the group.
    std::vector<ModifierOptionDto> options{};

    static constexpr auto fields =
        std::tuple{field("id", &ModifierGroupDto::id), field("name", &ModifierGroupDto::name),
                   field("isRequired", &ModifierGroupDto::is_required),
                   field("allowMultiple", &ModifierGroupDto::allow_multiple),
                   field("options", &ModifierGroupDto::options)};
};

struct CreateModifierGroupDto {
    std::string name{};
    bool is_required = false;
    bool allow_multiple = false;

    static constexpr auto fields =
        std::tuple{field("name", &CreateModifierGroupDto::name, bounds::kName),
                   field("isRequired", &CreateModifierGroupDto::is_required),
                   field("allowMultiple", &CreateModifierGroupDto::allow_multiple)};
};

// The group must exist first, since the option refers to it by id.
struct CreateModifierOptionDto {
    std::int64_t group_id = 0;
    std::string name{};
    std::int64_t price_delta_cents = 0;

    static constexpr auto fields = std::tuple{
        field("groupId", &CreateModifierOptionDto::group_id, bounds::kLookedUpId),
        field("name", &CreateModifierOptionDto::name, bounds::kName),
        field("priceDeltaCents", &CreateModifierOptionDto::price_delta_cents, bounds::kPriceCents)};
};

// An option's edit, read from the command's own arguments: its name and price come back as
// found (see UpdateProductDto).
struct UpdateModifierOptionDto {
    std::int64_t option_id = 0;
    std::string name{};
    std::int64_t price_delta_cents = 0;

    // The option's own id goes under the key "optionId", while the kept entries name columns of
    // the modifier_options table.
    static constexpr auto fields =
        std::tuple{field("optionId", &UpdateModifierOptionDto::option_id, bounds::kLookedUpId),
                   kept_field("name", &UpdateModifierOptionDto::name, bounds::kName, "name"),
                   kept_field("priceDeltaCents", &UpdateModifierOptionDto::price_delta_cents,
                              bounds::kPriceCents, "price_delta_cents")};
    static constexpr std::string_view stored_in = "modifier_options";
};

// Offers a group on a product. Checkout accepts an option only when such a link exists between its
// group and the product sold.
struct LinkProductModifierDto {
    std::int64_t product_id = 0;
    std::int64_t group_id = 0;

    static constexpr auto fields =
        std::tuple{field("productId", &LinkProductModifierDto::product_id, bounds::kLookedUpId),
                   field("groupId", &LinkProductModifierDto::group_id, bounds::kLookedUpId)};
};

}  // namespace catalog
