/*
 * Moves print_jobs rows from QUEUED through PRINTING to an end state. claim_next_job marks the
 * first due job and returns a copy of it; once the caller has tried to print, finish_job takes
 * that copy and the outcome and either closes the job or queues it again with a delay. next_due_in
 * applies the claim's own due test, so a waiting caller and the claim agree.
 * recover_interrupted_jobs and sweep_stale_jobs turn PRINTING rows left without an outcome into
 * FAILED, not back into QUEUED. Times are compared as text, so they must be stored in the form
 * SQLite's datetime() gives.
 */
#include "application/printing/queue.hpp"

#include <chrono>
#include <limits>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "application/common/texts.hpp"
#include "application/printing/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace printing {

// Has no age test, unlike sweep_stale_jobs, so it must run before the first claim: later it would
// also fail a job that is being printed.
int recover_interrupted_jobs(db::Connection& conn) {
    return db::run(conn,
                   "UPDATE print_jobs SET status = 'FAILED', completed_at = datetime('now'), "
                   "last_error = ?1 WHERE status = 'PRINTING'",
                   worker::kInterrupted);
}

}  // namespace printing

namespace worker {

namespace {

using printing::PrintJobStatus;
using printing::PrintJobType;

// Both ask for the same due jobs: QUEUED, and past any back-off.
constexpr std::string_view kSelectDue =
    "SELECT id, order_id, printer_id, job_type, attempt_count, max_attempts, idempotency_key, "
    "raw_payload FROM print_jobs WHERE status = 'QUEUED' AND "
    "(next_attempt_at IS NULL OR next_attempt_at <= datetime('now')) ORDER BY id ASC LIMIT 1";
// Due by the claim's own test, else the milliseconds to the back-off's end. A stored time that
// the claim's test will never take as due (not in the stored form) is looked at once a second.
constexpr std::string_view kNextDue =
    "SELECT MIN(CASE WHEN next_attempt_at IS NULL OR next_attempt_at <= datetime('now') THEN 0 "
    "ELSE coalesce(nullif(max(CAST((julianday(next_attempt_at) - julianday('now')) * 86400000 "
    "AS INTEGER), 0), 0), 1000) END) FROM print_jobs WHERE status = 'QUEUED'";

// Keeps NULL apart from a number; claim_next_job depends on this to notice a job without a
// printer.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// SQLite integers are signed and 64 bits wide, so a bare cast would wrap: a stored -1 would turn
// into 4294967295 attempts. Such a value is thrown as a database error that names the column.
std::uint32_t column_u32(const db::Statement& st, int col) {
    const std::int64_t v = db::column_int64(st, col);
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        throw core::AppError::Database(core::texts::printing::kNotU32, v, col, st.column_name(col));
    }
    return static_cast<std::uint32_t>(v);
}

// Unknown text reads as RECEIPT. Only load_job uses this; a claimed job keeps its type as the
// stored text.
PrintJobType parse_type(std::string_view s) {
    if (s == "KITCHEN_TICKET") return PrintJobType::KITCHEN_TICKET;
    if (s == "BAR_TICKET") return PrintJobType::BAR_TICKET;
    if (s == "TEST_PRINT") return PrintJobType::TEST_PRINT;
    return PrintJobType::RECEIPT;
}

// Unknown text reads as QUEUED in the returned record only; the row itself is not changed.
PrintJobStatus parse_status(std::string_view s) {
    if (s == "PRINTING") return PrintJobStatus::PRINTING;
    if (s == "COMPLETED") return PrintJobStatus::COMPLETED;
    if (s == "FAILED") return PrintJobStatus::FAILED;
    if (s == "CANCELLED") return PrintJobStatus::CANCELLED;
    return PrintJobStatus::QUEUED;
}

// Matches by id alone and opens no transaction of its own; finish_job calls it inside the one it
// holds.
void fail_job(db::Connection& conn, std::int64_t id, std::string_view reason,
              const std::string& now) {
    db::run(conn,
            "UPDATE print_jobs SET status = 'FAILED', completed_at = ?2, last_error = ?3 "
            "WHERE id = ?1",
            id, now, reason);
}

}  // namespace

// Choosing the job and marking it share one transaction, so two callers cannot take the same row.
// An exception before the commit leaves the job QUEUED.
ClaimResult claim_next_job(db::Connection& conn) {
    db::Transaction tx(conn);
    auto st = conn.cached(kSelectDue);
    if (!st.step()) {
        tx.commit();
        return claim::Nothing{};
    }
    ClaimedJob job;
    job.id = db::column_int64(st, 0);
    job.order_id = opt_int(st, 1);
    job.printer_id = opt_int(st, 2);
    job.job_type = db::column_text(st, 3);
    const std::uint32_t stored_attempts = column_u32(st, 4);
    job.max_attempts = column_u32(st, 5);
    job.idempotency_key = db::column_opt_text(st, 6);
    job.raw_payload = st.get_blob(7);
    // The fields have been copied into job, so the read is closed before the same row is updated
    // and the transaction committed.
    st.reset();
    // Adding one to 4294967295 would wrap to 0, and the job would look as if it had never been
    // tried.
    if (stored_attempts == std::numeric_limits<std::uint32_t>::max()) {
        throw core::AppError::Database(core::texts::printing::kAttemptsOverflow, job.id);
    }
    // Counted at claim and stored before printing starts, so an attempt cut short by a crash still
    // counts. A stored 0 becomes 1 for the first attempt.
    job.attempt_count = stored_attempts + 1;

    const char* reason = nullptr;
    if (!job.printer_id) {
        reason = kPrinterNotFound;
    } else {
        auto printer = conn.cached("SELECT endpoint, is_enabled FROM printers WHERE id = ?1");
        printer.bind(1, *job.printer_id);
        if (!printer.step()) {
            reason = kPrinterNotFound;
        } else if (printer.is_null(1) || printer.get_int(1) != 1) {
            // Any flag other than 1, NULL included, counts as disabled.
            reason = kPrinterDisabled;
        } else {
            job.endpoint = db::column_text(printer, 0);
        }
    }
    // An emptied payload (a finished job, or one cleared by maintenance and then retried) has
    // nothing a printer could use: sending it would record a blank page as printed.
    if (reason == nullptr && job.raw_payload.empty()) reason = kEmptyPayload;

    // A job refused here fails for good, with no back-off, and its attempt count and start time
    // stay as they were, since nothing was sent.
    if (reason != nullptr) {
        db::run(conn,
                "UPDATE print_jobs SET status = 'FAILED', completed_at = datetime('now'), "
                "last_error = ?2 WHERE id = ?1 AND status = 'QUEUED'",
                job.id, reason);
        tx.commit();
        return claim::FailedAtClaim{};
    }

    const int changed = db::run(conn,
                                "UPDATE print_jobs SET status = 'PRINTING', started_at = ?2, "
                                "attempt_count = ?3 WHERE id = ?1 AND status = 'QUEUED'",
                                job.id, time_text::now_utc_sql(), job.attempt_count);
    tx.commit();
    // No row changed means the job was no longer QUEUED, so it must not be printed from this copy.
    if (changed != 1) return claim::Nothing{};
    return claim::Claimed{std::move(job)};
}

void finish_job(db::Connection& conn, const PrintOutcome& outcome, const ClaimedJob& job) {
    // One clock reading serves both the completion time and the start of the back-off.
    const auto now_point = time_text::Clock::now();
    const std::string now = time_text::utc_sql(now_point);
    db::Transaction tx(conn);
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, outcome::Printed>) {
                // Clears the error an earlier attempt may have left. With the payload emptied, a
                // later retry of this job ends at claim with kEmptyPayload.
                db::run(conn,
                        "UPDATE print_jobs SET status = 'COMPLETED', completed_at = ?2, "
                        "last_error = NULL, raw_payload = X'' WHERE id = ?1",
                        job.id, now);
            } else if constexpr (std::is_same_v<O, outcome::TimedOut>) {
                // Fails at once even when attempts remain, as does the next branch: the page may
                // be out, and an automatic retry could print it twice.
                fail_job(conn, job.id, kMayHavePrinted, now);
            } else if constexpr (std::is_same_v<O, outcome::Panicked>) {
                fail_job(
                    conn, job.id,
                    fmt::format("Adapter panicked: may have printed — verify before retry ({})",
                                o.message),
                    now);
            } else if (job.attempt_count >= job.max_attempts) {
                // Only Failed reaches this point, so o.error compiles. With max_attempts 3, the
                // first failure waits 5 s, the second 30 s, and the third ends here because 3 >=
                // 3.
                fail_job(conn, job.id, o.error, now);
            } else {
                const auto delay =
                    job.attempt_count <= 1 ? std::chrono::seconds{5} : std::chrono::seconds{30};
                db::run(conn,
                        "UPDATE print_jobs SET status = 'QUEUED', next_attempt_at = ?2, "
                        "last_error = ?3 WHERE id = ?1",
                        job.id, time_text::utc_sql(now_point + delay), o.error);
            }
        },
        outcome);
    tx.commit();
}

// The id must exist: a missing row is thrown as a database error, not returned as an empty record.
PrintJobRow load_job(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(
        "SELECT id, order_id, printer_id, job_type, status, attempt_count, max_attempts, "
        "idempotency_key, raw_payload, created_at, started_at, completed_at, last_error "
        "FROM print_jobs WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) throw core::AppError::Database(core::texts::common::kNoRows);
    PrintJobRow row;
    row.id = db::column_int64(st, 0);
    row.order_id = opt_int(st, 1);
    row.printer_id = opt_int(st, 2);
    row.job_type = parse_type(db::column_text(st, 3));
    row.status = parse_status(db::column_text(st, 4));
    row.attempt_count = column_u32(st, 5);
    row.max_attempts = column_u32(st, 6);
    row.idempotency_key = db::column_opt_text(st, 7);
    row.raw_payload = st.get_blob(8);
    row.created_at = db::column_text(st, 9);
    row.started_at = db::column_opt_text(st, 10);
    row.completed_at = db::column_opt_text(st, 11);
    row.last_error = db::column_opt_text(st, 12);
    return row;
}

// The comparison is strict: at 12:01:30 a job started at 12:00:29 fails and one started at
// 12:00:30 stays. A NULL started_at never matches.
int sweep_stale_jobs(db::Connection& conn) {
    return db::run(conn,
                   "UPDATE print_jobs SET status = 'FAILED', completed_at = datetime('now'), "
                   "last_error = ?1 WHERE status = 'PRINTING' AND "
                   "started_at < datetime('now', '-60 seconds')",
                   kStale);
}

// MIN over no QUEUED rows is NULL, which becomes nullopt. A back-off ending in five seconds gives
// about 5000, and a job already due gives 0 whatever the others wait for.
std::optional<std::chrono::milliseconds> next_due_in(db::Connection& conn) {
    const auto ms = db::query_value<std::int64_t>(conn, kNextDue);
    if (!ms) return std::nullopt;
    return std::chrono::milliseconds{*ms};
}

}  // namespace worker
