/*
 * Plain records carry raw materials, recipes and costs between the screens and the services, each
 * pairing its members with a constexpr tuple that binds a JSON key to a member pointer. In the
 * records a screen sends, text and integer fields also carry a bound, while flags and the nested
 * item list carry none; the records sent back carry no bounds. The using-declaration of
 * core::to_json lets argument-dependent lookup find it for these types. A member left out of its
 * tuple still compiles but has no key there, so the two lists change together.
 */
#pragma once
// The records of raw materials, product and option recipes and product cost, as the raw
// materials and recipes screens send and receive them. Quantities are thousandths of the base
// unit (_milli), unit costs thousandths of a cent per base unit (_milli_cents).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace recipes {

using core::field;
using core::kept_field;
using core::to_json;

// What a material looks like when read. map_raw_material_row fills it by designated initializers,
// which C++ requires in declaration order, so moving a member here means moving it there too.
struct RawMaterialDto {
    std::int64_t id = 0;
    std::string sku{};
    std::string name{};
    std::string category{};
    std::string base_unit{};
    // Scaled integers keep fractions exact to three decimals: 2500 here is 2.5 base units, and a
    // threshold of 2500 would then already mark the material as low.
    std::int64_t current_stock_milli = 0;
    std::int64_t minimum_threshold_milli = 0;
    // A thousandth of a cent is the step, so 1500 is 1.5 cents for one whole base unit, not for
    // one thousandth of it.
    std::int64_t cost_per_base_unit_milli_cents = 0;
    // Derived after the row is read rather than taken from a column, so code that builds this
    // record another way must set it itself; it otherwise stays false.
    bool is_low_stock = false;  // stock at or below the threshold
    bool is_active = false;
    std::string created_at{};
    std::string updated_at{};

    static constexpr auto fields = std::tuple{
        field("id", &RawMaterialDto::id),
        field("sku", &RawMaterialDto::sku),
        field("name", &RawMaterialDto::name),
        field("category", &RawMaterialDto::category),
        field("baseUnit", &RawMaterialDto::base_unit),
        field("currentStockMilli", &RawMaterialDto::current_stock_milli),
        field("minimumThresholdMilli", &RawMaterialDto::minimum_threshold_milli),
        field("costPerBaseUnitMilliCents", &RawMaterialDto::cost_per_base_unit_milli_cents),
        field("isLowStock", &RawMaterialDto::is_low_stock),
        field("isActive", &RawMaterialDto::is_active),
        field("createdAt", &RawMaterialDto::created_at),
        field("updatedAt", &RawMaterialDto::updated_at)};
};

// The three numbers are optional, so a request that leaves one out can be told from one that sends
// 0. An opening stock above 0 also makes create_raw_material write a movement.
struct CreateRawMaterialDto {
    std::string sku{};
    std::string name{};
    std::string category{};
    std::string base_unit{};
    std::optional<std::int64_t> initial_stock_milli{};  // 0 when not given
    std::optional<std::int64_t> minimum_threshold_milli{};
    std::optional<std::int64_t> cost_per_base_unit_milli_cents{};

    static constexpr auto fields = std::tuple{
        field("sku", &CreateRawMaterialDto::sku, bounds::kName),
        field("name", &CreateRawMaterialDto::name, bounds::kName),
        field("category", &CreateRawMaterialDto::category, bounds::kName),
        field("baseUnit", &CreateRawMaterialDto::base_unit, bounds::kName),
        field("initialStockMilli", &CreateRawMaterialDto::initial_stock_milli, bounds::kMilli),
        field("minimumThresholdMilli", &CreateRawMaterialDto::minimum_threshold_milli,
              bounds::kMilli),
        field("costPerBaseUnitMilliCents", &CreateRawMaterialDto::cost_per_base_unit_milli_cents,
              bounds::kUnitCostMilliCents)};
};

// No stock field: an update never changes the stock. Its code, name and numbers come back as
// the form found them, which an older file may hold beyond today's bounds: the service holds
// those against the stored material, so that it can still be edited and corrected.
struct UpdateRawMaterialDto {
    std::int64_t id = 0;
    std::string sku{};
    std::string name{};
    std::string category{};
    std::string base_unit{};
    std::int64_t minimum_threshold_milli = 0;
    std::int64_t cost_per_base_unit_milli_cents = 0;

    // The four kept fields name their bound and then the column that holds the stored value, since
    // the old value must be found to compare with it. Category and base unit use plain field and
    // get no such leniency.
    static constexpr auto fields = std::tuple{
        field("id", &UpdateRawMaterialDto::id, bounds::kLookedUpId),
        kept_field("sku", &UpdateRawMaterialDto::sku, bounds::kName, "sku"),
        kept_field("name", &UpdateRawMaterialDto::name, bounds::kName, "name"),
        field("category", &UpdateRawMaterialDto::category, bounds::kName),
        field("baseUnit", &UpdateRawMaterialDto::base_unit, bounds::kName),
        kept_field("minimumThresholdMilli", &UpdateRawMaterialDto::minimum_threshold_milli,
                   bounds::kMilli, "minimum_threshold_milli"),
        kept_field("costPerBaseUnitMilliCents",
                   &UpdateRawMaterialDto::cost_per_base_unit_milli_cents,
                   bounds::kUnitCostMilliCents, "cost_per_base_unit_milli_cents")};
    // Table that holds the columns named in the kept_field entries; renaming the table or one of
    // those columns in the schema means changing the strings here, which the compiler cannot
    // check.
    static constexpr std::string_view stored_in = "raw_materials";
};

// Every field optional; a flag not given counts as false.
struct RawMaterialListFilterDto {
    // Optional keeps a filter that was not sent apart from one sent as an empty string; the flags
    // need no such distinction, as absent and false mean the same.
    std::optional<std::string> category{};
    std::optional<bool> only_low_stock{};
    std::optional<std::string> search_query{};
    std::optional<bool> only_active{};

    static constexpr auto fields =
        std::tuple{field("category", &RawMaterialListFilterDto::category, bounds::kFixedChoice),
                   field("onlyLowStock", &RawMaterialListFilterDto::only_low_stock),
                   field("searchQuery", &RawMaterialListFilterDto::search_query, bounds::kName),
                   field("onlyActive", &RawMaterialListFilterDto::only_active)};
};

// Carries a change, not a new level: with the stock at 5000, a delta of -1500 describes 3500. The
// delta has its own bound, kMilliDelta, where the quantities elsewhere use kMilli.
struct RawMaterialStockAdjustmentDto {
    std::int64_t raw_material_id = 0;
    std::int64_t quantity_delta_milli = 0;
    std::string reason{};
    std::optional<std::string> notes{};  // stored instead of the reason when given

    static constexpr auto fields =
        std::tuple{field("rawMaterialId", &RawMaterialStockAdjustmentDto::raw_material_id,
                         bounds::kLookedUpId),
                   field("quantityDeltaMilli", &RawMaterialStockAdjustmentDto::quantity_delta_milli,
                         bounds::kMilliDelta),
                   field("reason", &RawMaterialStockAdjustmentDto::reason, bounds::kNote),
                   field("notes", &RawMaterialStockAdjustmentDto::notes, bounds::kNote)};
};

// One line of a product recipe as sent. It names the material by id alone; name, unit and cost
// appear only in RecipeItemDto, so a screen cannot supply its own cost.
struct RecipeItemInputDto {
    std::int64_t raw_material_id = 0;
    std::int64_t quantity_milli = 0;
    std::optional<bool> is_critical{};  // true when not given

    static constexpr auto fields = std::tuple{
        field("rawMaterialId", &RecipeItemInputDto::raw_material_id, bounds::kLookedUpId),
        field("quantityMilli", &RecipeItemInputDto::quantity_milli, bounds::kMilli),
        field("isCritical", &RecipeItemInputDto::is_critical)};
};

struct SetProductRecipeDto {
    std::int64_t product_id = 0;
    std::vector<RecipeItemInputDto> items{};

    static constexpr auto fields =
        std::tuple{field("productId", &SetProductRecipeDto::product_id, bounds::kLookedUpId),
                   field("items", &SetProductRecipeDto::items)};
};

struct RecipeItemDto {
    std::int64_t id = 0;
    std::int64_t recipe_id = 0;
    std::int64_t raw_material_id = 0;
    std::string raw_material_sku{};
    std::string raw_material_name{};
    std::string base_unit{};
    std::int64_t quantity_milli = 0;
    std::int64_t cost_per_base_unit_milli_cents = 0;
    // Whole cents, while both factors are in thousandths, so their product is scaled down by
    // 1000000: 1500 milli at 2000 milli-cents is 1.5 units at 2 cents, or 3 cents.
    std::int64_t line_cost_cents = 0;
    bool is_critical = true;

    static constexpr auto fields = std::tuple{
        field("id", &RecipeItemDto::id),
        field("recipeId", &RecipeItemDto::recipe_id),
        field("rawMaterialId", &RecipeItemDto::raw_material_id),
        field("rawMaterialSku", &RecipeItemDto::raw_material_sku),
        field("rawMaterialName", &RecipeItemDto::raw_material_name),
        field("baseUnit", &RecipeItemDto::base_unit),
        field("quantityMilli", &RecipeItemDto::quantity_milli),
        field("costPerBaseUnitMilliCents", &RecipeItemDto::cost_per_base_unit_milli_cents),
        field("lineCostCents", &RecipeItemDto::line_cost_cents),
        field("isCritical", &RecipeItemDto::is_critical)};
};

struct RecipeDto {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int32_t version = 0;
    bool is_active = false;
    std::int64_t total_cost_cents = 0;
    std::string created_at{};
    // Optional because a recipe that nothing has replaced has no such time, while created_at is a
    // plain string that each recipe carries.
    std::optional<std::string> superseded_at{};
    std::vector<RecipeItemDto> items{};  // by raw-material name

    static constexpr auto fields = std::tuple{field("id", &RecipeDto::id),
                                              field("productId", &RecipeDto::product_id),
                                              field("productName", &RecipeDto::product_name),
                                              field("version", &RecipeDto::version),
                                              field("isActive", &RecipeDto::is_active),
                                              field("totalCostCents", &RecipeDto::total_cost_cents),
                                              field("createdAt", &RecipeDto::created_at),
                                              field("supersededAt", &RecipeDto::superseded_at),
                                              field("items", &RecipeDto::items)};
};

// Unlike SetProductRecipeDto it holds a single material and quantity, with no list and no critical
// flag, so one request describes one line.
struct SetModifierOptionRecipeDto {
    std::int64_t modifier_option_id = 0;
    std::int64_t raw_material_id = 0;
    std::int64_t quantity_milli = 0;

    static constexpr auto fields = std::tuple{
        field("modifierOptionId", &SetModifierOptionRecipeDto::modifier_option_id,
              bounds::kLookedUpId),
        field("rawMaterialId", &SetModifierOptionRecipeDto::raw_material_id, bounds::kLookedUpId),
        field("quantityMilli", &SetModifierOptionRecipeDto::quantity_milli, bounds::kMilli)};
};

// Filled by map_option_line_row, which reads nine columns and computes line_cost_cents; as with a
// raw material, the initializer there depends on the order of members here.
struct ModifierOptionRecipeDto {
    std::int64_t id = 0;
    std::int64_t modifier_option_id = 0;
    std::string modifier_option_name{};
    std::int64_t raw_material_id = 0;
    std::string raw_material_name{};
    std::string base_unit{};
    std::int64_t quantity_milli = 0;
    std::int64_t cost_per_base_unit_milli_cents = 0;
    std::int64_t line_cost_cents = 0;
    bool is_active = false;

    static constexpr auto fields =
        std::tuple{field("id", &ModifierOptionRecipeDto::id),
                   field("modifierOptionId", &ModifierOptionRecipeDto::modifier_option_id),
                   field("modifierOptionName", &ModifierOptionRecipeDto::modifier_option_name),
                   field("rawMaterialId", &ModifierOptionRecipeDto::raw_material_id),
                   field("rawMaterialName", &ModifierOptionRecipeDto::raw_material_name),
                   field("baseUnit", &ModifierOptionRecipeDto::base_unit),
                   field("quantityMilli", &ModifierOptionRecipeDto::quantity_milli),
                   field("costPerBaseUnitMilliCents",
                         &ModifierOptionRecipeDto::cost_per_base_unit_milli_cents),
                   field("lineCostCents", &ModifierOptionRecipeDto::line_cost_cents),
                   field("isActive", &ModifierOptionRecipeDto::is_active)};
};

// Shared by recipe lines and option lines. Nothing in a line tells which of the two it came from;
// only its position in ProductCostDto::ingredients hints at that, so reordering the list loses it.
struct CostLineDto {
    std::int64_t raw_material_id = 0;
    std::string raw_material_name{};
    std::int64_t quantity_milli = 0;
    std::string base_unit{};
    std::int64_t cost_per_base_unit_milli_cents = 0;
    std::int64_t line_cost_cents = 0;

    static constexpr auto fields =
        std::tuple{field("rawMaterialId", &CostLineDto::raw_material_id),
                   field("rawMaterialName", &CostLineDto::raw_material_name),
                   field("quantityMilli", &CostLineDto::quantity_milli),
                   field("baseUnit", &CostLineDto::base_unit),
                   field("costPerBaseUnitMilliCents", &CostLineDto::cost_per_base_unit_milli_cents),
                   field("lineCostCents", &CostLineDto::line_cost_cents)};
};

// Money amounts are whole cents, and the recipe's share and the options' share stay separate
// beside the total. The signed type leaves room for a loss, where cost exceeds the price.
struct ProductCostDto {
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int64_t selling_price_cents = 0;
    std::int64_t base_recipe_cost_cents = 0;
    std::int64_t modifier_costs_cents = 0;
    std::int64_t total_cost_cents = 0;
    std::int64_t gross_profit_cents = 0;
    // On that scale 7000 is 70 % and 1 is a hundredth of a percent, which keeps two decimals
    // without a floating-point number.
    std::int64_t margin_percentage_bp = 0;   // 10000 = 100 %
    std::vector<CostLineDto> ingredients{};  // the recipe's lines, then each option's

    static constexpr auto fields =
        std::tuple{field("productId", &ProductCostDto::product_id),
                   field("productName", &ProductCostDto::product_name),
                   field("sellingPriceCents", &ProductCostDto::selling_price_cents),
                   field("baseRecipeCostCents", &ProductCostDto::base_recipe_cost_cents),
                   field("modifierCostsCents", &ProductCostDto::modifier_costs_cents),
                   field("totalCostCents", &ProductCostDto::total_cost_cents),
                   field("grossProfitCents", &ProductCostDto::gross_profit_cents),
                   field("marginPercentageBp", &ProductCostDto::margin_percentage_bp),
                   field("ingredients", &ProductCostDto::ingredients)};
};

}  // namespace recipes
