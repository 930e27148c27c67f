// The finished-goods stock commands through the router: an adjustment seen in the stock list
// and the ledger, answered in the bytes the inventory screens read.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/router_harness.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

// A manager's till with six croissants in stock.
class InventoryCommands : public ::testing::Test {
protected:
    // Both members below are initialised before this body runs, so the session is already open
    // when the database lock is taken. conn goes out of scope at the end of the body, and a test's
    // first command finds the lock free.
    InventoryCommands() {
        auto conn = h.state.db.lock();
        const auto category = test_support::seed_category(*conn, "Bakery");
        test_support::seed_product(*conn, category,
                                   {.name = "Croissant", .cost_price_cents = 300, .stock = 6});
    }

    // Has to stand before manager, whose initialiser calls h.session: members are built in the
    // order of their declaration.
    test_support::RouterHarness h;
    const std::string manager = h.session("MANAGER");
};

TEST_F(InventoryCommands, AManagerAdjustsAndReadsTheStockAndItsLedger) {
    // The input goes in by position here: product 1, a change of -2 and the reason. The last call
    // of this test sends the same three by name.
    auto r =
        h.call("adjust_stock", {{"sessionToken", manager}, {"input", json::array({1, -2, "تلف"})}});
    ASSERT_FALSE(r.rejected) << r.body;
    const auto adjusted = json::parse(r.body);
    EXPECT_EQ(adjusted["data"]["newStock"], 4) << r.body;

    // The stock is now 6 - 2 = 4, under the threshold of 5, so the low-stock filter keeps the
    // product. The whole body is compared as text, which pins the order of the keys and the null
    // barcode too.
    r = h.call("get_inventory_status", {{"sessionToken", manager}, {"onlyLowStock", true}});
    EXPECT_EQ(r.body, R"({"success":true,"data":[{"productId":1,"productName":"Croissant",)"
                      R"("barcode":null,"categoryId":1,"categoryName":"Bakery","stock":4,)"
                      R"("costPriceCents":300,"sellingPriceCents":4000,"lowStockThreshold":5,)"
                      R"("isLowStock":true,"trackInventory":true,"isActive":true}]})");

    // The adjustment named no movement type, so finding its row under this filter shows how it was
    // filed from what it did send.
    r = h.call("get_movement_history",
               {{"sessionToken", manager}, {"filter", {{"movementType", "WASTE_SPOILED"}}}});
    const auto history = json::parse(r.body);
    ASSERT_EQ(history["data"].size(), 1u) << r.body;
    EXPECT_EQ(history["data"][0]["quantityDelta"], -2);
    EXPECT_EQ(history["data"][0]["userName"], "Full user1");
    EXPECT_EQ(history["data"][0]["notes"], "تلف");

    // A single space counts as no reason. The change of 0 is in the same input, yet the answer
    // speaks of the reason.
    r = h.call("adjust_stock",
               {{"sessionToken", manager},
                {"input", {{"productId", 1}, {"quantityDelta", 0}, {"reason", " "}}}});
    EXPECT_EQ(r.body, R"({"success":false,"error":{"code":"STOCK_ADJUST_ERROR","message":)"
                      R"("Invalid inventory adjustment: Adjustment reason is mandatory"}})");
}

// A stocktake opened, counted and read back by its id, as the count screen does.
TEST_F(InventoryCommands, AStocktakeIsReadBackWithItsCounts) {
    auto r = h.call("create_stocktake_session",
                    {{"sessionToken", manager}, {"input", {{"notes", "آخر الشهر"}}}});
    ASSERT_FALSE(r.rejected) << r.body;
    // Taken from the reply and not assumed; id + 1 then serves at the end as a session that was
    // not opened.
    const std::int64_t id = json::parse(r.body)["data"]["id"];
    r = h.call("record_stocktake_count",
               {{"sessionToken", manager},
                {"input", {{"sessionId", id}, {"productId", 1}, {"physicalQuantity", 4}}}});
    ASSERT_FALSE(r.rejected) << r.body;

    r = h.call("get_stocktake_session", {{"sessionToken", manager}, {"sessionId", id}});
    ASSERT_FALSE(r.rejected) << r.body;
    const auto read = json::parse(r.body)["data"];
    // Recording a count leaves the session in DRAFT.
    EXPECT_EQ(read["status"], "DRAFT");
    EXPECT_EQ(read["notes"], "آخر الشهر");
    ASSERT_EQ(read["items"].size(), 1u) << r.body;
    EXPECT_EQ(read["items"][0]["productName"], "Croissant");
    // The variance is the counted quantity less the system's: 4 - 6 = -2.
    EXPECT_EQ(read["items"][0]["systemQuantity"], 6);
    EXPECT_EQ(read["items"][0]["physicalQuantity"], 4);
    EXPECT_EQ(read["items"][0]["variance"], -2);

    r = h.call("get_stocktake_session", {{"sessionToken", manager}, {"sessionId", id + 1}});
    EXPECT_EQ(json::parse(r.body)["success"], false) << r.body;
}

}  // namespace
