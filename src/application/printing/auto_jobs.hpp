#pragma once
// The print jobs a finished sale queues by itself: its receipt on every receipt printer that
// prints on sale, and its tickets on the kitchen and bar printers that print on accepting an
// order. The sale calls them after its COMMIT; each skips a job that already exists, so a
// repeat queues nothing twice.

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "application/printing/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace printing {

// Throws core::AppError::Database only when the printers cannot be asked for; a missing
// order, unreadable settings or a refused insert queue less and return normally. The sale
// stands whatever happens here.
void enqueue_auto_receipt(db::Connection& conn, std::int64_t order_id);
void enqueue_auto_tickets(db::Connection& conn, std::int64_t order_id);

// Which automatic jobs an order's writer queues after its COMMIT, in that order.
enum class AutoJobs : std::uint8_t {
    receipt_then_tickets,  // a new counter sale or counter order
    tickets,               // an order accepted
    tickets_then_receipt,  // an order completed
};

// The printers that take an order's automatic jobs, read once for both kinds. A writer reads
// them inside its own transaction, before its COMMIT, where the read costs no file lock of its
// own; a failure to read is kept and reported by the jobs that needed them.
struct AutoPrinters {
    std::vector<PrinterDto> receipt;
    std::vector<PrinterDto> tickets;
    std::exception_ptr unread;
};
AutoPrinters read_auto_printers(db::Connection& conn) noexcept;

// Queues them and never fails: the order stands whatever the printers do, and a job that
// could not be queued is logged (level ERROR, the writer's `component`, operation
// "auto_receipt_failed" or "auto_tickets_failed") so that it can be reprinted by hand.
void queue_auto_jobs(db::Connection& conn, std::int64_t order_id, AutoJobs jobs,
                     std::string_view component, const AutoPrinters& printers) noexcept;

}  // namespace printing
