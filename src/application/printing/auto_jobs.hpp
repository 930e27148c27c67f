#pragma once
// The print jobs a finished sale queues by itself: its receipt on every receipt printer that
// prints on sale, and its tickets on the kitchen and bar printers that print on accepting an
// order. The sale calls them after its COMMIT; each skips a job that already exists, so a
// repeat queues nothing twice.

#include <cstdint>

namespace db {
class Connection;
}  // namespace db

namespace printing {

// Throws core::AppError::Database only when the printers cannot be asked for; a missing
// order, unreadable settings or a refused insert queue less and return normally. The sale
// stands whatever happens here.
void enqueue_auto_receipt(db::Connection& conn, std::int64_t order_id);
void enqueue_auto_tickets(db::Connection& conn, std::int64_t order_id);

}  // namespace printing
