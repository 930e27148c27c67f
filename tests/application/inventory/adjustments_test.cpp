// The manual stock adjustment: its refusals in their order, the one transaction of stock,
// ledger row and audit row, and the log line after it.

#include "application/inventory/adjustments.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using test_support::error_text;

// The refusal is pinned whole, with the English prefix in front of the Arabic text.
const std::string kAdjustmentScreenDenied =
    "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";

class StockAdjustment : public test_support::MigratedFile {
protected:
    // Keeper and cashier share the CASHIER role and differ only in their screens, so what one may
    // do and the other may not comes from the INVENTORY screen.
    StockAdjustment()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          keeper(caller_with_screens(add_user("keeper", "CASHIER"), {"INVENTORY"})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {"POS"})) {
        const auto category = test_support::seed_category(*conn);
        // The quotes and the backslash in the name are there for the audit row, whose JSON has to
        // escape them.
        product = test_support::seed_product(
            *conn, category, {.name = R"(Cup "big" \ one)", .cost_price_cents = 250, .stock = 3});
        // Log checks see what was written after this mark, so seeding does not count.
        mark_log();
    }

    inventory::StockAdjustmentResultDto adjust(std::int64_t delta, const std::string& reason,
                                               const auth::SessionUser& who) {
        return inventory::adjust_stock(*conn, {product, delta, reason}, who);
    }

    // Members are initialised in this order, so the keeper is the second user added; the ledger
    // and audit checks below write that id as 2.
    auth::SessionUser owner, keeper, cashier;
    std::int64_t product = 0;
};

TEST_F(StockAdjustment, RefusalsComeInTheirOrderAndChangeNothing) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t product_id;
        std::int64_t delta;
        std::string reason;
        bool cashier;
        std::string text;
    };
    // Several rows break more than one rule, which fixes the order of the checks: a zero delta
    // with a blank reason reports the reason. The kMin row asks for 9223372036854775808 units, one
    // more than the signed type can hold, so negating the delta in that type would overflow. The
    // kMax row overflows when added to the stock of 3.
    const Case cases[] = {
        {product, 1, "x", true, kAdjustmentScreenDenied},
        {product, 0, "   ", false, "Invalid inventory adjustment: Adjustment reason is mandatory"},
        {product, 0, "count", false,
         "Invalid inventory adjustment: Adjustment delta cannot be zero"},
        {999, 1, "count", false, "Product with ID 999 was not found"},
        {product, -4, "count", false, "Insufficient stock: available 3, requested 4"},
        {product, kMin, "count", false,
         "Insufficient stock: available 3, requested 9223372036854775808"},
        {product, kMax, "count", false,
         "Arithmetic calculation overflow: Stock adjustment overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      inventory::adjust_stock(*conn, {c.product_id, c.delta, c.reason},
                                              c.cashier ? cashier : owner);
                  }),
                  c.text)
            << c.delta << " " << c.reason;
    }
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = 1"), 3);
    EXPECT_EQ(count("inventory_movements"), 0);
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(StockAdjustment, TakingTheLastUnitsWritesStockLedgerAuditAndLog) {
    const auto result = adjust(-3, "  كوباية اتكسرت  ", keeper);
    EXPECT_EQ(result.previous_stock, 3);
    EXPECT_EQ(result.new_stock, 0);
    EXPECT_EQ(result.quantity_delta, -3);
    EXPECT_EQ(result.reason, "كوباية اتكسرت");
    EXPECT_EQ(result.product_name, R"(Cup "big" \ one)");
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = 1"), 0);

    // Joining with || gives NULL as soon as one part is NULL, so this one comparison also proves
    // that each of these columns is filled. The cost is the product's 250 cents and the note is
    // the trimmed reason.
    EXPECT_EQ(text("SELECT movement_type || '|' || quantity_delta || '|' || balance_after || '|' "
                   "|| unit_cost_cents || '|' || reference_type || '|' || notes || '|' || user_id "
                   "FROM inventory_movements WHERE id = " +
                   std::to_string(result.movement_id)),
              "WASTE_SPOILED|-3|0|250|MANUAL_ADJUSTMENT|كوباية اتكسرت|2");
    // The reference is "ADJ-" and eight upper-case hex digits, twelve characters in all; rfind at
    // position 0 tests the prefix.
    const std::string reference = text("SELECT reference_id FROM inventory_movements");
    EXPECT_EQ(reference.size(), 12u);
    EXPECT_EQ(reference.rfind("ADJ-", 0), 0u);
    EXPECT_EQ(reference.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << reference;

    const auto audit = audits();
    ASSERT_EQ(audit.size(), 1u);
    // The details are compared as text, so key order and escaping are part of what is fixed.
    EXPECT_EQ(audit[0], (test_support::AuditRow{
                            2, "STOCK_ADJUSTMENT", "product", "1",
                            R"({"productId":1,"productName":"Cup \"big\" \\ one","delta":-3,)"
                            R"("oldStock":3,"newStock":0,"reason":"كوباية اتكسرت"})"}));
    // Ledger and audit carry the same timestamp, so the two rows of one adjustment can be matched
    // by time.
    const std::string stamp = text("SELECT created_at FROM inventory_movements");
    EXPECT_EQ(text("SELECT created_at FROM audit_logs"), stamp);
    EXPECT_NE(stamp.find('T'), std::string::npos);
    EXPECT_EQ(stamp.substr(stamp.size() - 6), "+00:00");
    EXPECT_EQ(logged("INFO", "InventoryService", "adjust_stock"),
              std::vector<std::string>{"Adjusted product 1 by delta -3 to new stock 0"});
}

TEST_F(StockAdjustment, TheReasonPicksTheMovementTypeAndEveryProductCanBeAdjusted) {
    // Neither switched-off tracking nor an inactive product blocks a manual adjustment.
    db::run(*conn, "UPDATE products SET track_inventory = 0, is_active = 0");
    adjust(5, "تسوية جرد", owner);
    adjust(-1, "Spoiled milk WASTE", owner);
    adjust(2, "Spoiled milk WASTE", owner);
    EXPECT_EQ(text("SELECT group_concat(movement_type, ',') FROM "
                   "(SELECT movement_type FROM inventory_movements ORDER BY id)"),
              "STOCKTAKE_ADJUSTMENT,WASTE_SPOILED,ADJUSTMENT");
    // 3 + 5 - 1 + 2 = 9: the stock moves even though tracking is off.
    EXPECT_EQ(value("SELECT stock FROM products"), 9);
    EXPECT_EQ(value("SELECT COUNT(DISTINCT reference_id) FROM inventory_movements"), 3);
}

}  // namespace
