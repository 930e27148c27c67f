#pragma once
// A plausibility check of a purchase invoice's prices, to catch a price typed for the wrong
// unit (per gram instead of per kilo, per box instead of per piece): each line against the
// material's average cost, or against fixed bounds while it has none. Warnings block nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace purchase_pricing {

using core::field;
using core::to_json;

struct PriceWarningDto {
    std::int64_t raw_material_id = 0;
    std::string material{};
    std::string unit{};  // "كيلو", "لتر" or "قطعة"
    double price_egp = 0;
    std::optional<double> average_egp{};  // none while the material has no cost
    std::string message{};

    static constexpr auto fields =
        std::tuple{field("rawMaterialId", &PriceWarningDto::raw_material_id),
                   field("material", &PriceWarningDto::material),
                   field("unit", &PriceWarningDto::unit),
                   field("priceEgp", &PriceWarningDto::price_egp),
                   field("averageEgp", &PriceWarningDto::average_egp),
                   field("message", &PriceWarningDto::message)};
};

// The warning sentence of one line, or none. Costs are thousandths of a cent per base unit.
std::optional<std::string> price_warning_for_line(std::string_view material,
                                                  std::string_view base_unit,
                                                  std::int64_t line_cost_milli_cents,
                                                  std::int64_t current_cost_milli_cents);

// The invoice's warnings in line order; an unknown invoice has none. Runs on the caller's
// connection or open transaction. Throws core::AppError::Database.
std::vector<PriceWarningDto> price_warnings(db::Connection& conn, std::int64_t invoice_id);

}  // namespace purchase_pricing
