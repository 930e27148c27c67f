#pragma once
// The adjustment reason classifier: what a hand-typed reason says a stock change was, so that
// a loss is counted as waste or as a stocktake difference by the reports that read the ledgers.

#include <cstdint>
#include <string_view>

namespace inventory {

enum class StockReasonKind : std::uint8_t { Waste, Stocktake, Adjustment };

// Waste when the delta is negative and the lower-cased reason holds a waste word anywhere,
// else Stocktake when it holds a stocktake word, else Adjustment. Only the sign of the delta
// counts; nothing is trimmed or normalised.
StockReasonKind classify_adjustment_reason(std::string_view reason, std::int64_t delta);

// The product ledger's movement type of the kind (the raw-material ledger maps it itself).
std::string_view product_movement_type(StockReasonKind kind) noexcept;

}  // namespace inventory
