#pragma once
// The one write of a counter sale: in a single BEGIN IMMEDIATE transaction the order with its
// number, lines and options, promotions, stamps, discount audit, stock consumption, tenders,
// cash pay-ins and prepaid-balance charge; or, when the client request id is stored already,
// that sale read back.

#include "application/checkout/sale_records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace checkout {

// The input has passed complete_sale's checks (tenders add up, known methods, BALANCE only
// with a customer); what can change between those checks and the write lock is checked again
// here: the request id, the stamp and prepaid balances, finished-goods stock. On any failure
// nothing of the sale remains, its order number included. Writes no log line.
// Throws core::AppError::IdempotencyConflict, Validation, InsufficientProductStock,
// ArithmeticOverflow, NegativeAmount, Database (a concurrent writer of the same request id: "UNIQUE
// constraint failed: orders.client_request_id").
SaleTransactionOutcome complete_sale_tx(db::Connection& conn, const SaleTransactionInput& in);

}  // namespace checkout
