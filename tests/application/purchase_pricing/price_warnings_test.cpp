/*
 * Covers the warnings for a purchase price that looks mistyped, first for single lines with given
 * numbers and then for a stored invoice. A line is compared with the average cost of its material;
 * an average of 0 stands for none, and fixed price bounds apply instead. Costs are held in
 * milli-cents per base unit, while the warnings speak in pounds per kilo, litre or piece.
 */
#include "application/purchase_pricing/price_warnings.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/stock_seed.hpp"

namespace {

using purchase_pricing::price_warning_for_line;

TEST(PriceWarnings, EachLineAgainstItsAverageOrTheFixedBounds) {
    struct Case {
        const char* what;
        std::string unit;
        std::int64_t line, current;
        std::optional<std::string> text;
    };
    // A gram or millilitre cost becomes a price per kilo or litre when divided by 100 (400,000
    // gives 4000.00), a piece cost when divided by 100,000. Prices exactly on a fixed bound pass,
    // but the ratios to the average warn on equality: 5000 against 1000 is exactly five times, 200
    // exactly a fifth. A cost of 0 raises nothing.
    const std::vector<Case> cases{
        {"4000 pounds a kilo without an average", "G", 400'000, 0,
         "«Beans»: 4000.00 ج/كيلو سعر كبير جداً. اتأكد إن السعر مكتوب للـكيلو مش للجرام."},
        {"0.4 pound a kilo", "G", 40, 0,
         "«Beans»: 0.40 ج/كيلو سعر صغير جداً. اتأكد إنك كتبت سعر الـكيلو كله."},
        {"exactly 3000 a kilo", "G", 300'000, 0, std::nullopt},
        {"exactly 0.5 a kilo", "G", 50, 0, std::nullopt},
        {"0.10 a piece has no lower bound", "PCS", 10'000, 0, std::nullopt},
        {"5000.01 a piece", "PCS", 500'001'000, 0,
         "«Beans»: 5000.01 ج/قطعة سعر كبير جداً. اتأكد إن السعر مكتوب للـقطعة مش للجرام."},
        {"3000.01 a litre", "ML", 300'001, 0,
         "«Beans»: 3000.01 ج/لتر سعر كبير جداً. اتأكد إن السعر مكتوب للـلتر مش للجرام."},
        {"five times the average", "G", 5000, 1000,
         "«Beans»: 50.00 ج/كيلو، يعني 5 أضعاف متوسطها (10.00 ج/كيلو). اتأكد إن السعر مكتوب "
         "للـكيلو مش للجرام / للعلبة."},
        {"4.99 times", "G", 4990, 1000, std::nullopt},
        {"a fifth of the average", "G", 200, 1000,
         "«Beans»: 2.00 ج/كيلو، أقل من خُمس متوسطها (10.00 ج/كيلو). اتأكد من السعر والوحدة."},
        {"0.21 of it", "G", 210, 1000, std::nullopt},
        {"a free line", "G", 0, 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(price_warning_for_line("Beans", c.unit, c.line, c.current), c.text) << c.what;
    }
}

class InvoicePriceWarnings : public test_support::MigratedFile {};

TEST_F(InvoicePriceWarnings, InLineOrderWithRoundedPrices) {
    const auto owner = add_user("boss", "OWNER");
    const auto supplier = test_support::seed_supplier(*conn, {});
    const auto invoice = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner, .status = "DRAFT"});
    const auto beans =
        test_support::seed_material(*conn, {.sku = "B", .name = "Beans", .base_unit = "G"});
    const auto cups = test_support::seed_material(
        *conn, {.sku = "C", .name = "Cups", .base_unit = "PCS", .cost_milli_cents = 50'000});
    const auto milk = test_support::seed_material(*conn, {.sku = "M", .name = "Milk"});
    // Rows are written straight into the table so that the entered and the net unit cost can be
    // chosen independently of each other.
    const auto line = [&](std::int64_t material, std::int64_t unit, std::int64_t net) {
        db::run(*conn,
                "INSERT INTO purchase_invoice_items (purchase_invoice_id, raw_material_id, "
                "quantity_milli, unit_cost_milli_cents, line_total_cents, "
                "net_unit_cost_milli_cents) VALUES (?1, ?2, 1000, ?3, 0, ?4)",
                invoice, material, unit, net);
    };
    line(cups, 300'000, 0);         // judged on the entered cost: 6 times the average
    line(milk, 150'000, 0);         // 1500 a litre: no warning
    line(beans, 999'999, 400'005);  // judged on the net cost: 4000.05 a kilo
    // The lines went in as cups, milk, beans although the materials were created as beans, cups,
    // milk, so the result shows line order and not material order.
    const auto warnings = purchase_pricing::price_warnings(*conn, invoice);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].material, "Cups");
    EXPECT_EQ(warnings[0].price_egp, 3.0);
    EXPECT_EQ(warnings[0].average_egp, 0.5);
    EXPECT_EQ(warnings[1].raw_material_id, beans);
    EXPECT_EQ(warnings[1].unit, "كيلو");
    EXPECT_EQ(warnings[1].price_egp, 4000.05);
    EXPECT_FALSE(warnings[1].average_egp.has_value());
    // An unknown invoice id gives an empty list, not a refusal.
    EXPECT_TRUE(purchase_pricing::price_warnings(*conn, 999).empty());
}

}  // namespace
