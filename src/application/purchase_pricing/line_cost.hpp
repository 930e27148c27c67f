#pragma once
// The one rule that values a raw-material quantity in cents: quantity (thousandths of the base
// unit) times unit cost (thousandths of a cent per base unit) over 1,000,000, rounded half up.

#include <cstdint>

namespace purchase_pricing {

// Throws core::AppError::NegativeAmount when either factor is below 0, and
// core::AppError::ArithmeticOverflow ("Result exceeds i64 bounds") when the rounded value would
// not fit a signed 64-bit integer. Ledger writers value their movements with it.
std::int64_t line_cost_cents(std::int64_t quantity_milli, std::int64_t unit_cost_milli_cents);

// The same value for a line that is only shown: 0 where line_cost_cents refuses, so that one bad
// line does not hide a whole recipe.
std::int64_t shown_line_cost_cents(std::int64_t quantity_milli,
                                   std::int64_t unit_cost_milli_cents) noexcept;

}  // namespace purchase_pricing
