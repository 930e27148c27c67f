#pragma once
// The durable print queue (print_jobs): the claim of the next due job, the finish of an attempt
// with its retry back-off, the reread of a job, the sweep of jobs stuck while printing, the
// due-job probe, and the start-up recovery. Every operation runs on the caller's connection
// while the caller holds the database lock, and throws core::AppError::Database.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "infrastructure/persistence/sqlite.hpp"

namespace printing {

enum class PrintJobStatus : std::uint8_t { QUEUED, PRINTING, COMPLETED, FAILED, CANCELLED };
enum class PrintJobType : std::uint8_t { RECEIPT, KITCHEN_TICKET, BAR_TICKET, TEST_PRINT };

// Every job still PRINTING at start-up belongs to a process that is gone: FAILED. Returns the
// rows changed.
int recover_interrupted_jobs(db::Connection& conn);

}  // namespace printing

namespace worker {

struct ClaimedJob {
    std::int64_t id = 0;
    std::optional<std::int64_t> order_id;
    std::optional<std::int64_t> printer_id;
    std::string job_type;
    std::uint32_t attempt_count = 0;  // already raised for this attempt
    std::uint32_t max_attempts = 0;
    std::optional<std::string> idempotency_key;
    std::vector<std::uint8_t> raw_payload;
    std::string endpoint;  // the printer's name for the print system, read at claim time
};

namespace claim {
struct Claimed {
    ClaimedJob job;
};
// The job due first was FAILED at claim; the caller may claim again at once.
struct FailedAtClaim {};
// No job is due, or the guarded update found the job changed.
struct Nothing {};
}  // namespace claim
using ClaimResult = std::variant<claim::Claimed, claim::FailedAtClaim, claim::Nothing>;

namespace outcome {
struct Printed {};
// The adapter gave up waiting; the printer may have printed.
struct TimedOut {};
// The adapter failed abnormally; the printer may have printed.
struct Panicked {
    std::string message;
};
// An ordinary adapter error, by its display text.
struct Failed {
    std::string error;
};
}  // namespace outcome
using PrintOutcome =
    std::variant<outcome::Printed, outcome::TimedOut, outcome::Panicked, outcome::Failed>;

struct PrintJobRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> order_id;
    std::optional<std::int64_t> printer_id;
    printing::PrintJobType job_type = printing::PrintJobType::RECEIPT;
    printing::PrintJobStatus status = printing::PrintJobStatus::QUEUED;
    std::uint32_t attempt_count = 0;
    std::uint32_t max_attempts = 0;
    std::optional<std::string> idempotency_key;
    std::vector<std::uint8_t> raw_payload;
    std::string created_at;
    std::optional<std::string> started_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> last_error;
};

// Texts the queue writes to last_error.
inline constexpr const char* kPrinterNotFound = "Configured printer not found in database";
inline constexpr const char* kPrinterDisabled = "Printer is disabled";
inline constexpr const char* kEmptyPayload = "Print job has no data to send";
inline constexpr const char* kMayHavePrinted = "may have printed — verify before retry";
inline constexpr const char* kStale = "Stale job timed out in PRINTING state (>60s)";
inline constexpr const char* kInterrupted =
    "Interrupted by unexpected application shutdown / crash";

// The due job with the lowest id moves to PRINTING with its attempt count raised, in one
// BEGIN IMMEDIATE transaction. A job without a usable printer, or with nothing to send, is
// FAILED instead.
ClaimResult claim_next_job(db::Connection& conn);

// Records one attempt: COMPLETED (payload emptied), FAILED, or QUEUED again 5 s (after the
// first attempt) or 30 s later while attempts remain.
void finish_job(db::Connection& conn, const PrintOutcome& outcome, const ClaimedJob& job);

PrintJobRow load_job(db::Connection& conn, std::int64_t id);

// FAILED for every job PRINTING for more than 60 s; returns the rows changed.
int sweep_stale_jobs(db::Connection& conn);

// How long until a QUEUED job is due: zero when one is due now, nothing when none is queued.
std::optional<std::chrono::milliseconds> next_due_in(db::Connection& conn);

}  // namespace worker
