#pragma once
// Add-on suggestions for the cart: up to three other products that the store's completed
// orders of the last 60 days often held together with the cart's products. Reads only.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace upsell {

using core::field;
using core::to_json;

struct UpsellSuggestionDto {
    std::int64_t product_id = 0;
    std::string name{};
    std::int64_t price_cents = 0;
    std::int64_t together = 0;  // distinct recent orders that held it with a cart product

    static constexpr auto fields =
        std::tuple{field("productId", &UpsellSuggestionDto::product_id),
                   field("name", &UpsellSuggestionDto::name),
                   field("priceCents", &UpsellSuggestionDto::price_cents),
                   field("together", &UpsellSuggestionDto::together)};
};

// Off only when the store setting "upsell_enabled" is exactly "0". core::AppError::Database.
bool upsell_enabled(db::Connection& conn);

// At most 3 suggestions, most often together first, then by name. core::AppError::Database.
std::vector<UpsellSuggestionDto> suggest_addons(db::Connection& conn,
                                                std::vector<std::int64_t> product_ids);

}  // namespace upsell
