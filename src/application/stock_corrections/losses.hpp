#pragma once
// The owner's review of raw-material losses: the recent WASTE and STOCKTAKE movements, and
// their reclassification as entry corrections (a figure typed wrong, not goods gone), which
// takes them out of the loss figures and asks for the owner reports of their days again.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace stock_corrections {

using core::field;
using core::to_json;

struct StockLossDto {
    std::int64_t id = 0;
    std::string day{};       // local day, YYYY-MM-DD
    std::string at{};        // UTC, "%Y-%m-%dT%H:%M:%SZ"
    std::string material{};  // "#<id>" when the material is gone
    std::string unit{};      // empty when the material is gone
    std::int64_t quantity_milli = 0;
    std::int64_t value_cents = 0;  // positive for a loss, negative for a surplus
    std::string kind{};            // "STOCKTAKE" or "WASTE"
    std::optional<std::string> notes{};
    std::string by{};  // "—" when the user is gone

    static constexpr auto fields = std::tuple{field("id", &StockLossDto::id),
                                              field("day", &StockLossDto::day),
                                              field("at", &StockLossDto::at),
                                              field("material", &StockLossDto::material),
                                              field("unit", &StockLossDto::unit),
                                              field("quantityMilli", &StockLossDto::quantity_milli),
                                              field("valueCents", &StockLossDto::value_cents),
                                              field("kind", &StockLossDto::kind),
                                              field("notes", &StockLossDto::notes),
                                              field("by", &StockLossDto::by)};
};

// The owner only. The loss movements of the last `days` (clamped to 1..365) 24-hour days,
// newest first, at most 500; local days at `utc_offset_seconds`. Throws
// core::AppError::AccessDenied or Database.
std::vector<StockLossDto> recent_stock_losses(db::Connection& conn, std::int64_t days,
                                              long utc_offset_seconds,
                                              const auth::SessionUser& caller);

// The owner only; at most 500 ids. Ids that are not (or no longer) loss movements are skipped;
// answers how many were reclassified. Throws core::AppError::AccessDenied, Validation or
// Database; nothing changes then.
std::uint32_t mark_entry_correction(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                    const std::optional<std::string>& reason,
                                    long utc_offset_seconds, const auth::SessionUser& caller);

// The reclassification's one BEGIN IMMEDIATE transaction, with the reason already settled.
std::uint32_t reclassify_losses_tx(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                   long utc_offset_seconds, const std::string& reason,
                                   const auth::SessionUser& caller);

}  // namespace stock_corrections
