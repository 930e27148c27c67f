#pragma once
// Cart pricing: every line from the catalog's current prices with its options, the manual
// discount, then the promotions at the local time now. It only reads.

#include <cstdint>
#include <optional>

#include "application/checkout/records.hpp"
#include "application/promotions/engine.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

// The cart priced line by line with the manual discount, the promotion figures still empty.
// Throws core::AppError::EmptyCart, InvalidQuantity, ProductNotFound, ProductInactive,
// InvalidModifierOption, Validation (a unit price below 0 after its options),
// ArithmeticOverflow, NegativeAmount, PriceMismatch, Database.
CartDto price_cart(db::Connection& conn, const RecalculateCartDto& request);

// The priced cart with the promotions engine's answer at the local time now: lenient for the
// repricing command, strict for the sale. The errors of price_cart and of the engine; a
// customer id that names no customer is core::AppError::Validation.
CartDto recalculate_cart(db::Connection& conn, const RecalculateCartDto& request,
                         const SaleExtrasDto& extras, bool strict);

// The customer's stamp balance and the loyalty settings, read directly from the loyalty
// tables. Throws core::AppError::Validation ("العميل ده مش موجود.") and
// core::AppError::Database.
promotions::StampState load_stamp_state(db::Connection& conn, std::int64_t customer_id);

}  // namespace checkout
