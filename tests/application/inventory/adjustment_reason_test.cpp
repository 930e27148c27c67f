// What a typed reason makes of a stock change: substring matches on the lower-cased text, waste
// only for a negative delta and before stocktake.

#include "application/inventory/adjustment_reason.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

using inventory::StockReasonKind;

// The sign of the delta matters to waste words alone: the same spoiled milk text is waste at -2
// and a plain adjustment at 2, while the stocktake word gives the same kind at 5 and at -5.
TEST(AdjustmentReason, WasteOnlyWhenTakenAwayThenStocktakeThenAdjustment) {
    struct Case {
        std::string reason;
        std::int64_t delta;
        StockReasonKind kind;
        std::string what;
    };
    // Order shows where a text matches two lists: "جرد هالك" holds a stocktake word and a waste
    // word, and at -5 the waste word wins. Text that matches no list, empty text included, falls
    // through to Adjustment and is not refused here.
    const Case cases[] = {
        {"كوباية اتكسرت", -2, StockReasonKind::Waste, "كسر inside a longer word"},
        {"كوباية مكسورة", -2, StockReasonKind::Adjustment, "a letter between the waste letters"},
        {"Spoiled milk WASTE", -2, StockReasonKind::Waste, "capitals are lowered"},
        {"Spoiled milk WASTE", 2, StockReasonKind::Adjustment, "waste words need a negative"},
        {"تسوية جرد", 5, StockReasonKind::Stocktake, "stocktake for a positive delta"},
        {"تسوية جرد", -5, StockReasonKind::Stocktake, "and for a negative one"},
        {"جرد هالك", -5, StockReasonKind::Waste, "waste is tested first"},
        {"wastewater filter", -1, StockReasonKind::Waste, "no word boundary"},
        {"  StockTake  ", 1, StockReasonKind::Stocktake, "blanks around change nothing"},
        {"منتهي الصلاحية", -1, StockReasonKind::Waste, "expired"},
        {"انسكب", -1, StockReasonKind::Waste, "spilt"},
        {"تالف", -1, StockReasonKind::Waste, "damaged"},
        {"هدر", -1, StockReasonKind::Waste, "wasted"},
        {"تلف", -1, StockReasonKind::Waste, "spoilt"},
        {"توريد", -1, StockReasonKind::Adjustment, "no list word"},
        {"", -1, StockReasonKind::Adjustment, "empty text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inventory::classify_adjustment_reason(c.reason, c.delta), c.kind) << c.what;
    }
    // These strings are what the ledger stores in movement_type, so changing one would split new
    // rows from those already written.
    EXPECT_EQ(inventory::product_movement_type(StockReasonKind::Waste), "WASTE_SPOILED");
    EXPECT_EQ(inventory::product_movement_type(StockReasonKind::Stocktake), "STOCKTAKE_ADJUSTMENT");
    EXPECT_EQ(inventory::product_movement_type(StockReasonKind::Adjustment), "ADJUSTMENT");
}

}  // namespace
