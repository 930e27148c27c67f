/*
 * Pins down the integer arithmetic of purchase pricing: gross, line discount, the invoice discount
 * and its split over the lines, and the net unit cost. Quantities are in thousandths of a unit and
 * unit costs in thousandths of a cent, so a product is divided by 1,000,000 to give cents;
 * percentages are basis points, with 10000 for 100 %. The table tests feed their rows to the
 * pricing call and compare shares, totals or the refusal text. Percent conversion and the weighted
 * average cost are checked separately with plain values.
 */
#include "application/purchase_pricing/invoice_pricing.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using purchase_pricing::price_invoice_lines;
using purchase_pricing::PurchaseLineInput;
using test_support::error_text;

using test_support::kInt64Max;

struct Spread {
    std::int64_t gross, line_discount, share, net, net_unit;
};

std::vector<Spread> spread(const purchase_pricing::PricedPurchaseInvoice& p) {
    std::vector<Spread> out;
    for (const auto& l : p.lines) {
        out.push_back({l.gross_cents, l.line_discount_cents, l.invoice_discount_share_cents,
                       l.net_cents, l.net_unit_cost_milli_cents});
    }
    return out;
}

// Comparing two vectors of Spread needs an equality for the element; it sits in the same namespace
// as the type so that argument-dependent lookup finds it from inside the library templates.
bool operator==(const Spread& a, const Spread& b) {
    return a.gross == b.gross && a.line_discount == b.line_discount && a.share == b.share &&
           a.net == b.net && a.net_unit == b.net_unit;
}

TEST(InvoicePricing, TheWorkedInvoiceSpreadsItsDiscountToTheCent) {
    const std::vector<PurchaseLineInput> lines{
        {2000, 1'250'000, 1000}, {500, 2'000'000, 0}, {3000, 333'333, 0}};
    // Nets after line discounts are 2250, 1000 and 1000, so 5 % of 4250 is 212.5, rounded to 213,
    // and the fixed 100 brings the invoice discount to 313. The exact shares are 165.71, 73.65 and
    // 73.65; their whole parts add up to 311, and the two cents left go to the largest remainder,
    // then to the earlier of the equal ones.
    const auto p = price_invoice_lines(lines, 500, 100);
    // The net unit cost is the net spread back over the quantity: 2084 cents × 1,000,000 / 2000 is
    // 1,042,000 milli-cents.
    EXPECT_EQ(spread(p), (std::vector<Spread>{{2500, 250, 166, 2084, 1'042'000},
                                              {1000, 0, 74, 926, 1'852'000},
                                              {1000, 0, 73, 927, 309'000}}));
    EXPECT_EQ(p.subtotal_cents, 4500);
    // Both kinds of discount together: 250 from the first line and 313 from the invoice.
    EXPECT_EQ(p.discount_cents, 563);
    EXPECT_EQ(p.invoice_discount_cents, 313);
    EXPECT_EQ(p.net_total_cents, 3937);
}

TEST(InvoicePricing, DiscountsAndTheirSpreadAsATable) {
    struct Case {
        const char* what;
        std::vector<PurchaseLineInput> lines;
        std::int64_t bp, amount;
        std::vector<std::int64_t> shares;
        std::int64_t net_total;
    };
    // Lines of 1000 cents each: 1000 milli-units at 1,000,000 milli-cents.
    const PurchaseLineInput k1000{1000, 1'000'000, 0};
    // In the 50, 0, 150 row the exact shares of 7 cents are 1.75, 0 and 5.25, so the cent left
    // after rounding down goes to the first line. In the percent row the line discount leaves 500
    // + 1000, and 10 % of that is 150.
    const std::vector<Case> cases{
        {"equal remainders send the extra cent to the earlier line",
         {{100, 1'000'000, 0}, {100, 1'000'000, 0}, {100, 1'000'000, 0}},
         0,
         100,
         {34, 33, 33},
         200},
        {"nets 50, 0, 150 share 7 cents as 2, 0, 5",
         {{50, 1'000'000, 0}, {0, 5, 0}, {150, 1'000'000, 0}},
         0,
         7,
         {2, 0, 5},
         193},
        {"the invoice percent applies after the line discounts",
         {{1000, 1'000'000, 5000}, k1000},
         1000,
         0,
         {50, 100},
         1350},
        {"a single line takes the whole discount", {k1000}, 0, 250, {250}, 750},
        {"a discount equal to the value leaves every net at 0",
         {k1000, k1000},
         0,
         2000,
         {1000, 1000},
         0},
        {"a fully discounted line takes no share",
         {{1000, 1'000'000, 10000}, k1000},
         0,
         10,
         {0, 10},
         990},
        {"no discount leaves every share at 0", {k1000, k1000}, 0, 0, {0, 0}, 2000},
    };
    for (const auto& c : cases) {
        const auto p = price_invoice_lines(c.lines, c.bp, c.amount);
        std::vector<std::int64_t> shares;
        for (const auto& l : p.lines) shares.push_back(l.invoice_discount_share_cents);
        EXPECT_EQ(shares, c.shares) << c.what;
        EXPECT_EQ(p.net_total_cents, c.net_total) << c.what;
    }
}

TEST(InvoicePricing, RefusalsAsATable) {
    const PurchaseLineInput k1000{1000, 1'000'000, 0};
    struct Case {
        const char* what;
        std::vector<PurchaseLineInput> lines;
        std::int64_t bp, amount;
        std::string text;
    };
    // At a cost of 1,000,000 the cents equal the milli-quantity, so in the last two rows the first
    // line still fits and a later addition overflows. The very last row also shows that this
    // overflow is reported ahead of the check against the invoice value.
    const std::vector<Case> cases{
        {"invoice percent above 100",
         {k1000},
         10001,
         0,
         "نسبة خصم الفاتورة لازم تكون من 0 لـ 100%."},
        {"negative invoice percent", {k1000}, -1, 0, "نسبة خصم الفاتورة لازم تكون من 0 لـ 100%."},
        {"negative fixed discount", {k1000}, 0, -1, "Financial amount cannot be negative"},
        {"line percent above 100",
         {{1000, 1'000'000, 10001}},
         0,
         0,
         "نسبة خصم الصنف لازم تكون من 0 لـ 100%."},
        {"discount one cent above the value", {k1000}, 0, 1001, "خصم الفاتورة أكبر من قيمتها."},
        {"negative quantity", {{-1, 5, 0}}, 0, 0, "Financial amount cannot be negative"},
        {"a line beyond the 64-bit range",
         {{kInt64Max, kInt64Max, 0}},
         0,
         0,
         "Arithmetic calculation overflow: Result exceeds i64 bounds"},
        {"a subtotal beyond the 64-bit range",
         {{kInt64Max, 1'000'000, 0}, {1000, 1'000'000, 0}},
         0,
         0,
         "Arithmetic calculation overflow: Subtotal overflow"},
        {"a discount beyond the 64-bit range",
         {{kInt64Max, 1'000'000, 0}},
         10000,
         kInt64Max,
         "Arithmetic calculation overflow: Invoice discount overflow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { price_invoice_lines(c.lines, c.bp, c.amount); }), c.text)
            << c.what;
    }
}

TEST(InvoicePricing, RoundingEdges) {
    const auto gross = [](std::int64_t q, std::int64_t cost) {
        return price_invoice_lines(std::vector<PurchaseLineInput>{{q, cost, 0}}, 0, 0)
            .subtotal_cents;
    };
    EXPECT_EQ(gross(1500, 333), 0) << "499,500 rounds down";
    EXPECT_EQ(gross(1, 500'000), 1) << "exactly one half rounds up";
    EXPECT_EQ(gross(0, 500'000), 0);
    // Line discount: 999 × 5 % = 49.95 → 50.
    const auto p = price_invoice_lines(std::vector<PurchaseLineInput>{{999, 1'000'000, 500}}, 0, 0);
    EXPECT_EQ(p.lines[0].line_discount_cents, 50);
    // Net unit cost rounded half up: 1 cent over 3 milli-units is 333,333.33… milli-cents.
    const auto q = price_invoice_lines(std::vector<PurchaseLineInput>{{3, 333'334, 0}}, 0, 0);
    EXPECT_EQ(q.lines[0].net_cents, 1);
    // The product 1,000,002 was rounded to one cent, so dividing back gives 333,333 and not the
    // 333,334 that was entered.
    EXPECT_EQ(q.lines[0].net_unit_cost_milli_cents, 333'333);
}

TEST(InvoicePricing, DiscountPercentToBasisPoints) {
    struct Case {
        std::optional<double> percent;
        std::int64_t bp;
    };
    // 1.005 has no exact binary form; its nearest double times 100 falls just under 100.5 and
    // gives 100, while 7.125 is exact and its 712.5 rounds up to 713.
    for (const auto& c : std::vector<Case>{{std::nullopt, 0},
                                           {12.5, 1250},
                                           {33.335, 3334},
                                           {7.125, 713},
                                           {1.005, 100},
                                           {100, 10000},
                                           {0, 0}}) {
        EXPECT_EQ(purchasing::discount_percent_to_bp(c.percent), c.bp) << c.percent.value_or(-1);
    }
    // 100.0001 would round to 10000 basis points, so the range has to be tested before rounding.
    // NaN is neither below 0 nor above 100, so those two comparisons alone would let it through.
    for (const double bad : {100.0001, -0.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(error_text([&] { purchasing::discount_percent_to_bp(bad); }),
                  "نسبة الخصم لازم تكون من 0 لـ 100%.")
            << bad;
    }
}

TEST(InvoicePricing, WeightedAverageCost) {
    using purchase_pricing::weighted_average_cost;
    // The arguments are stock, its current cost, received quantity and received cost: (10000 ×
    // 150,000 + 5000 × 180,000) / 15000 is 160,000.
    EXPECT_EQ(weighted_average_cost(10000, 150'000, 5000, 180'000), 160'000);
    EXPECT_EQ(weighted_average_cost(1, 0, 1, 1), 1) << "an exact half rounds up";
    EXPECT_EQ(weighted_average_cost(0, 999, 500, 42), 42) << "no stock: the received cost";
    // Negative stock is treated like none, so the old cost carries no weight.
    EXPECT_EQ(weighted_average_cost(-5, 999, 500, 42), 42);
    // Each product is near 2^126, so the sum needs more than 64 bits even though the average fits.
    EXPECT_EQ(weighted_average_cost(kInt64Max, kInt64Max, kInt64Max, kInt64Max), kInt64Max)
        << "no 64-bit overflow";
    // A received quantity of 0 is refused with the same text as a negative cost.
    for (const auto& [q, c, u] : std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>{
             {0, 1, 1}, {1, -1, 1}, {1, 1, -1}}) {
        EXPECT_EQ(error_text([&] { weighted_average_cost(10, c, q, u); }),
                  "Financial amount cannot be negative");
    }
}

}  // namespace
