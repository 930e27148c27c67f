#pragma once
// Completing a counter sale exactly once per client request: the stored sale for a repeat of
// the request, else the cart priced again strictly, the discount limit and the tenders checked,
// the one sale transaction, and after its COMMIT the automatic receipt and tickets queued.

#include "application/checkout/records.hpp"
#include "application/checkout/sale_records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace checkout {

inline constexpr int kMaxTenders = 4;

// Nothing is written before the transaction; a failure leaves nothing of the sale (the caller
// writes the failure audit). A request whose id is stored already answers that sale whether
// or not a shift is open, with nothing priced, written or printed; with other content it is
// core::AppError::IdempotencyConflict. Other refusals: ActiveShiftRequired, the pricing's and
// the transaction's errors, Validation (customer, methods, tender count), DiscountExceedsLimit,
// PriceMismatch, NegativeAmount, ArithmeticOverflow, PaymentAmountMismatch, Database.
CheckoutResultDto complete_sale(db::Connection& conn, const auth::SessionUser& user,
                                const SaleExtrasDto& extras, const CheckoutRequestDto& request);

}  // namespace checkout
