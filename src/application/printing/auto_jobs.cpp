#include "application/printing/auto_jobs.hpp"

#include "core/app_error.hpp"

namespace printing {

// Receipt and ticket layouts are not in this build yet: say so, so the caller logs the job it
// could not queue instead of reporting a printed receipt.
void enqueue_auto_receipt(db::Connection&, std::int64_t) {
    throw core::AppError::NoEnabledPrinterForRole("RECEIPT");
}

void enqueue_auto_tickets(db::Connection&, std::int64_t) {
    throw core::AppError::NoEnabledPrinterForRole("KITCHEN");
}

}  // namespace printing
