#pragma once
// The records of the closing counts: what the cashier types in, what the close dialog asks
// for, and one counted material as the close answers it and the shift report reads it back.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace shift_counts {

using core::field;
using core::to_json;

// One element of a close's counts; also read as the array [rawMaterialId, countedMilli].
struct MaterialCountInputDto {
    std::int64_t raw_material_id = 0;
    std::int64_t counted_milli = 0;

    static constexpr auto fields = std::tuple{
        field("rawMaterialId", &MaterialCountInputDto::raw_material_id, bounds::kLookedUpId),
        field("countedMilli", &MaterialCountInputDto::counted_milli, bounds::kMilli)};
};

struct MaterialToCountDto {
    std::int64_t raw_material_id = 0;
    std::string name{};
    std::string base_unit{};
    std::int64_t system_milli = 0;

    static constexpr auto fields = std::tuple{
        field("rawMaterialId", &MaterialToCountDto::raw_material_id),
        field("name", &MaterialToCountDto::name), field("baseUnit", &MaterialToCountDto::base_unit),
        field("systemMilli", &MaterialToCountDto::system_milli)};
};

struct MaterialCountDto {
    std::int64_t raw_material_id = 0;
    std::string name{};
    std::string base_unit{};
    std::int64_t system_milli = 0;
    std::int64_t counted_milli = 0;
    std::int64_t diff_milli = 0;  // counted - system: below 0 for a shortage
    std::int64_t diff_cost_cents = 0;
    // The sales value a piece shortage would have brought; never filled when read back.
    std::optional<std::int64_t> est_unrecorded_sales_cents{};

    static constexpr auto fields =
        std::tuple{field("rawMaterialId", &MaterialCountDto::raw_material_id),
                   field("name", &MaterialCountDto::name),
                   field("baseUnit", &MaterialCountDto::base_unit),
                   field("systemMilli", &MaterialCountDto::system_milli),
                   field("countedMilli", &MaterialCountDto::counted_milli),
                   field("diffMilli", &MaterialCountDto::diff_milli),
                   field("diffCostCents", &MaterialCountDto::diff_cost_cents),
                   field("estUnrecordedSalesCents", &MaterialCountDto::est_unrecorded_sales_cents)};
};

}  // namespace shift_counts
