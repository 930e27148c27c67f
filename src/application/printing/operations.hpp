#pragma once
// The operator's side of the print queue: list and count jobs, cancel a job, retry a failed
// one, queue a fresh copy of an order's receipt or ticket, and queue a printer's test page.
// Each runs on the caller's connection under its hold of the database lock, one statement at a
// time; all throw core::AppError.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/printing/queue.hpp"
#include "application/printing/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace printing {

// Exact, letter case included.
std::optional<PrintJobStatus> parse_job_status(std::string_view text);
std::string default_reprint_reason();

// Newest first, at most 200 (50 unless asked). A failed read is the database error.
std::vector<PrintJobDto> list_print_jobs(db::Connection& conn, const PrintJobFilterDto& filter);
// A failed count is the database error, never a zero.
PrintQueueStatusDto get_print_queue_status(db::Connection& conn);

// These require the "PRINTERS" screen.
PrintJobDto cancel_print_job(db::Connection& conn, const auth::SessionUser& user,
                             std::int64_t job_id);
// Refused for a job whose stored bytes were cleared: it would print nothing.
PrintJobDto retry_print_job(db::Connection& conn, const auth::SessionUser& user,
                            std::int64_t job_id);
PrintJobDto test_print(db::Connection& conn, const auth::SessionUser& user,
                       std::int64_t printer_id);

// Any signed-in user may reprint a receipt; tickets require the "PRINTERS" screen.
PrintJobDto manual_reprint_order(db::Connection& conn, const auth::SessionUser& user,
                                 const CreateManualPrintJobDto& input);

}  // namespace printing
