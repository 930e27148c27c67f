/*
 * Sorts a hand-typed stock reason by searching it for fixed English and Arabic words, then maps
 * the kind found to the movement type the product ledger stores. Waste is tried first and only for
 * a loss, so the order of the tests decides a reason that holds words of both lists.
 */
#include "application/inventory/adjustment_reason.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "application/inventory/movements.hpp"
#include "core/text.hpp"

namespace inventory {

namespace {

// Entries must be in lower case, since the text they are searched in has been lowered.
constexpr std::array<std::string_view, 8> kWasteWords{"waste", "هالك", "هدر",   "تلف",
                                                      "تالف",  "كسر",  "انسكب", "منتهي"};
constexpr std::array<std::string_view, 2> kStocktakeWords{"stocktake", "جرد"};

template <std::size_t N>
bool holds_any(const std::string& text, const std::array<std::string_view, N>& words) {
    // A match inside a longer word counts too: "wasted" holds "waste".
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

StockReasonKind classify_adjustment_reason(std::string_view reason, std::int64_t delta) {
    const std::string lowered = text::to_lower(reason);
    // "waste found at stocktake" is Waste with a delta of -3, but Stocktake with a delta of 3.
    if (delta < 0 && holds_any(lowered, kWasteWords)) return StockReasonKind::Waste;
    if (holds_any(lowered, kStocktakeWords)) return StockReasonKind::Stocktake;
    return StockReasonKind::Adjustment;
}

std::string_view product_movement_type(StockReasonKind kind) noexcept {
    switch (kind) {
        case StockReasonKind::Waste: return movement_type::kWasteSpoiled;
        case StockReasonKind::Stocktake: return movement_type::kStocktakeAdjustment;
        case StockReasonKind::Adjustment: return movement_type::kAdjustment;
    }
    return movement_type::kAdjustment;
}

}  // namespace inventory
