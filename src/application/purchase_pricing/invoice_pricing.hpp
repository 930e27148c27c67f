#pragma once
// The exact integer arithmetic of purchase invoices: line and invoice discounts spread to the
// cent, each line's net unit cost, and a raw material's weighted average cost after a receipt.
// Pure functions: no database, no clock. Every rounding is half up; products are formed in
// 128 bits and every sum is checked.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace purchase_pricing {

struct PurchaseLineInput {
    std::int64_t quantity_milli = 0;
    std::int64_t unit_cost_milli_cents = 0;
    std::int64_t discount_percent_bp = 0;  // the line's own discount, 0 to 10000
};

struct PricedPurchaseLine {
    std::int64_t gross_cents = 0;
    std::int64_t line_discount_cents = 0;
    std::int64_t invoice_discount_share_cents = 0;
    std::int64_t net_cents = 0;  // stored as the item's line_total_cents
    std::int64_t net_unit_cost_milli_cents = 0;
};

struct PricedPurchaseInvoice {
    std::vector<PricedPurchaseLine> lines{};  // in input order
    std::int64_t subtotal_cents = 0;          // the gross values
    std::int64_t discount_cents = 0;          // line discounts plus the invoice discount
    std::int64_t invoice_discount_cents = 0;  // D: the percent part plus the fixed amount
    std::int64_t net_total_cents = 0;
};

// The invoice percent applies to the lines' value after their own discounts; D is spread over
// the lines by largest remainder (ties to the earlier line), so the shares add up to D. Throws
// core::AppError::Validation (a percent above 10000 bp, D above the lines' value),
// NegativeAmount, ArithmeticOverflow.
PricedPurchaseInvoice price_invoice_lines(std::span<const PurchaseLineInput> lines,
                                          std::int64_t invoice_discount_bp,
                                          std::int64_t invoice_discount_amount_cents);

// The cost per base unit after `received` milli-units at `received_cost` join a stock of
// `stock` milli-units at `cost`: the quantity-weighted mean, or the received cost when there
// was no stock. Throws core::AppError::NegativeAmount (a received quantity below 1, a negative
// cost).
std::int64_t weighted_average_cost(std::int64_t stock_milli, std::int64_t cost_milli_cents,
                                   std::int64_t received_milli,
                                   std::int64_t received_cost_milli_cents);

}  // namespace purchase_pricing

namespace purchasing {

// A percentage (12.5 means 12.5 %) as basis points, rounded half away from zero; none is 0.
// Throws core::AppError::Validation unless 0 <= percent <= 100.
std::int64_t discount_percent_to_bp(std::optional<double> percent);

}  // namespace purchasing
