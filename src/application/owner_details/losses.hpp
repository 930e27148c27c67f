#pragma once
// What was counted and what was lost, for the owner-details push: the committed product
// stocktakes and the raw-material stocktake corrections grouped by day, user and notes, and the
// waste of products and raw materials, over a UTC window. Read-only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/common/sums.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

struct StocktakeLineDetailDto {
    std::string name;
    std::string unit;
    std::int64_t expected_milli = 0;
    std::int64_t actual_milli = 0;
    std::int64_t variance_cents = 0;

    using D = StocktakeLineDetailDto;
    static constexpr auto fields = std::tuple{field("name", &D::name), field("unit", &D::unit),
                                              field("expectedMilli", &D::expected_milli),
                                              field("actualMilli", &D::actual_milli),
                                              field("varianceCents", &D::variance_cents)};
};

struct StocktakeDetailDto {
    std::string id;  // "P-" and the session id, or "R-" and the group's first movement id
    std::string date;
    std::string at;
    std::string by;
    std::string kind;  // "products" or "raw_materials"
    std::optional<std::string> notes;
    std::vector<StocktakeLineDetailDto> lines;
    std::int64_t shortage_cents = 0;

    using D = StocktakeDetailDto;
    static constexpr auto fields =
        std::tuple{field("id", &D::id),       field("date", &D::date),
                   field("at", &D::at),       field("by", &D::by),
                   field("kind", &D::kind),   field("notes", &D::notes),
                   field("lines", &D::lines), field("shortageCents", &D::shortage_cents)};
};

struct WasteDetailDto {
    std::string id;  // "P-" or "R-" and the movement id
    std::string date;
    std::string at;
    std::string item;
    std::int64_t quantity_milli = 0;
    std::string unit;
    std::int64_t value_cents = 0;
    std::string reason;
    std::string by;

    using D = WasteDetailDto;
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("date", &D::date),
                                              field("at", &D::at),
                                              field("item", &D::item),
                                              field("quantityMilli", &D::quantity_milli),
                                              field("unit", &D::unit),
                                              field("valueCents", &D::value_cents),
                                              field("reason", &D::reason),
                                              field("by", &D::by)};
};

// The Arabic label of a base unit ("G", "ML", "PCS"); "وحدة" for anything else.
std::string unit_label(std::string_view code);

// Committed product sessions by id, then the raw-material correction groups by (local day,
// user, notes: none before any text). Throws core::AppError::Database. A record whose stored
// rows cannot be totalled is left out and handed to `skip` with the row to correct; without
// `skip` its ArithmeticOverflow ends the read.
std::vector<StocktakeDetailDto> stocktakes(db::Connection& conn, const std::string& from_utc,
                                           const std::string& to_utc,
                                           std::int32_t utc_offset_seconds,
                                           const sums::Skip& skip = {});

// Product and raw-material waste in the window by stored time, each row a record as above.
// Throws core::AppError::Database.
std::vector<WasteDetailDto> waste(db::Connection& conn, const std::string& from_utc,
                                  const std::string& to_utc, std::int32_t utc_offset_seconds,
                                  const sums::Skip& skip = {});

}  // namespace owner_details
