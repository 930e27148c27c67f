/*
 * Writes print jobs and their audit rows to the database and reads jobs back as records. A
 * producer can ask print_job_key_exists first, then call insert_print_job and record the action
 * with insert_print_audit. The insert and the read-back throw on failure, while the key check and
 * the audit insert swallow errors. No function here opens a transaction, so grouping these steps
 * is up to the caller.
 */
#include "application/printing/jobs.hpp"

#include <limits>

#include <fmt/format.h>

#include "application/printing/detail.hpp"
#include "application/printing/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace printing {

namespace {

using core::AppError;

// Keeps NULL apart from 0, so a job without an order is not read as belonging to order 0.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// SQLite integers are 64-bit and signed; without this check a stored -1 would turn into
// 4294967295. The error names the value and its column.
std::uint32_t column_u32(const db::Statement& st, int col) {
    const std::int64_t v = db::column_int64(st, col);
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        throw AppError::Database(core::texts::printing::kNotU32, v, col, st.column_name(col));
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

namespace detail {

// Column numbers follow the SELECT list of kJobQuery, so a change to one must be made in the
// other. The statement must already stand on a row.
PrintJobDto map_print_job_row(const db::Statement& st) {
    PrintJobDto j;
    j.id = db::column_int64(st, 0);
    j.order_id = opt_int(st, 1);
    j.order_number = db::column_opt_text(st, 2);
    j.printer_id = opt_int(st, 3);
    j.printer_name = db::column_opt_text(st, 4);
    j.job_type = db::column_text(st, 5);
    j.status = db::column_text(st, 6);
    j.attempt_count = column_u32(st, 7);
    j.max_attempts = column_u32(st, 8);
    j.idempotency_key = db::column_opt_text(st, 9);
    j.created_at = db::column_text(st, 10);
    j.started_at = db::column_opt_text(st, 11);
    j.completed_at = db::column_opt_text(st, 12);
    j.last_error = db::column_opt_text(st, 13);
    return j;
}

}  // namespace detail

std::int64_t insert_print_job(db::Connection& conn, const NewPrintJob& job) {
    auto st = conn.cached(
        "INSERT INTO print_jobs (order_id, printer_id, job_type, status, attempt_count, "
        "max_attempts, idempotency_key, raw_payload, created_at) "
        "VALUES (?1, ?2, ?3, 'QUEUED', 0, 3, ?4, ?5, ?6)");
    st.bind(1, job.order_id).bind(2, job.printer_id).bind(3, job.job_type);
    st.bind(4, job.idempotency_key).bind(5, job.payload).bind(6, job.created_at);
    st.run();
    // Read straight after the insert, because another insert on this connection, such as the audit
    // row, would replace the value.
    return conn.last_insert_rowid();
}

// EXISTS yields 1 or 0, so true and false are real answers, and an empty result means the query
// failed. Callers must not take empty for false without the UNIQUE key behind them.
std::optional<bool> print_job_key_exists(db::Connection& conn, std::string_view key) noexcept {
    try {
        return db::query_value<std::int64_t>(
                   conn, "SELECT EXISTS(SELECT 1 FROM print_jobs WHERE idempotency_key = ?1)", key)
                   .value_or(0) == 1;
    } catch (...) {
        return std::nullopt;
    }
}

void insert_print_audit(db::Connection& conn, const PrintAuditEntry& entry) noexcept {
    // An exception leaving a noexcept function would end the program, so everything is caught; the
    // caller gets no sign of a lost row.
    try {
        db::run(conn,
                "INSERT INTO print_audit_logs (print_job_id, order_id, printer_id, user_id, "
                "action, reason, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                entry.print_job_id, entry.order_id, entry.printer_id, entry.user_id, entry.action,
                entry.reason, entry.created_at);
    } catch (...) {
        // The job or the operator's change stands; the audit trail is the lesser loss.
    }
}

// Ordering by id makes the choice repeatable: with printers 3 and 5 enabled for a role, 3 is taken
// until it is disabled.
std::int64_t first_enabled_printer_id(db::Connection& conn, std::string_view role) {
    const auto id = db::query_value<std::int64_t>(
        conn, "SELECT id FROM printers WHERE role = ?1 AND is_enabled = 1 ORDER BY id ASC LIMIT 1",
        role);
    if (!id) throw AppError::NoEnabledPrinterForRole(role);
    return *id;
}

PrintJobDto get_print_job(db::Connection& conn, std::int64_t job_id) {
    auto st = conn.cached(std::string(detail::kJobQuery) + "WHERE j.id = ?1");
    st.bind(1, job_id);
    // The query's LEFT JOINs keep a job whose order or printer row is gone, so no row here means
    // the job itself does not exist.
    if (!st.step()) throw AppError::PrintJobNotFound(job_id);
    return detail::map_print_job_row(st);
}

}  // namespace printing
