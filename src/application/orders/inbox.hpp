#pragma once
// The order inbox: every open order (PENDING to READY), oldest first, split into dine-in
// orders and the rest, with the counters of orders waiting for acceptance.

#include "application/orders/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace orders {

// Orders sort by the instant they were created, whichever of the two stored time forms they
// carry, then by id. Throws core::AppError::Database; no partial inbox.
OrderInboxDto get_order_inbox(db::Connection& conn);

// PENDING dine-in orders, and PENDING pickup and delivery orders of any channel. A count that
// cannot be read fails the call (core::AppError::Database) rather than reading as 0.
InboxCountersDto get_inbox_counters(db::Connection& conn);

}  // namespace orders
