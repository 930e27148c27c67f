#pragma once
// The one write of a counter sale, inside the sale's BEGIN IMMEDIATE transaction: the order
// with its number, lines and options, promotions, stamps, discount audit, stock consumption,
// tenders, cash pay-ins and prepaid-balance charge.

#include "application/checkout/sale_records.hpp"

namespace db {
class Transaction;
}  // namespace db

namespace checkout {

// The input has passed complete_sale's checks (tenders add up, known methods, BALANCE only
// with a customer, the request id unused), read inside the same transaction; the balances and
// finished-goods stock are checked as they are written. On any failure the caller's
// transaction rolls back and nothing of the sale remains, its order number included. Writes no
// log line. Throws core::AppError::Validation, InsufficientProductStock, ArithmeticOverflow,
// NegativeAmount, Database.
CheckoutResultDto write_sale(db::Transaction& tx, const SaleTransactionInput& in);

}  // namespace checkout
