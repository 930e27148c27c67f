#pragma once
// Moving an order on: its preparation status (accept, prepare, ready, complete, cancel,
// reject) and its payment status (submitted, verification, verified, paid, failed), each one
// transaction with its audit row, and for the online platform's orders an outbox event.

#include "application/orders/details.hpp"
#include "application/orders/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace orders {

// Needs the INBOX screen (the owner always has it); cancelling or rejecting a paid order takes
// its cash out of the drawer and needs a manager or the owner. ACCEPTED and COMPLETED consume
// the order's stock once; COMPLETED books its stamps; a dine-in table follows its open orders.
// After COMMIT, ACCEPTED queues the tickets and COMPLETED the tickets then the receipt.
// Throws Validation, AccessDenied, OrderNotFound, InvalidOrderStatusTransition,
// RejectionReasonRequired, and what the stock consumption throws.
OrderDto update_order_status(db::Connection& conn, const UpdateOrderStatusDto& input,
                             const auth::SessionUser& caller);

// Needs the INBOX screen. Only PAID writes money: one tender of the order's total when it has
// none, the cash pay-in on the caller's shift, and the order moves to that shift. Confirming a
// transfer needs the owner unless the store lets cashiers verify. Throws Validation,
// AccessDenied, OrderNotFound, InvalidPaymentStatusTransition, InvalidOrderStatusTransition,
// ActiveShiftRequired.
OrderDto update_payment_status(db::Connection& conn, const UpdatePaymentStatusDto& input,
                               const auth::SessionUser& caller);

}  // namespace orders
