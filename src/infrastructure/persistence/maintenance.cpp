#include "infrastructure/persistence/maintenance.hpp"

#include <string_view>

#include "core/app_data_dir.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"

namespace persistence {

namespace {

constexpr std::int64_t vacuum_min_free_bytes = 16 * 1024 * 1024;
constexpr double vacuum_min_free_share = 0.2;

std::int64_t pragma_int(db::Connection& conn, std::string_view sql) {
    return db::query_value<std::int64_t>(conn, sql).value_or(0);
}

// The stored bytes are the bulk of a job; the row itself stays for the print history. Nearly
// every job is finished and each must be looked at for bytes left, so the sweep reads the table
// once from end to end rather than the status index and then each job's page through it.
constexpr std::string_view clear_print_payloads =
    "UPDATE print_jobs NOT INDEXED SET raw_payload = X'' "
    "WHERE length(raw_payload) > 0 "
    "AND (status IN ('COMPLETED', 'CANCELLED') "
    "OR (status = 'FAILED' AND julianday(created_at) < julianday('now', '-7 days')))";

// Expiry times are RFC 3339 text in UTC; their first 19 characters sort as time.
constexpr std::string_view delete_old_sessions =
    "DELETE FROM user_sessions "
    "WHERE substr(expires_at, 1, 19) < strftime('%Y-%m-%dT%H:%M:%S', 'now', '-30 days')";

constexpr std::string_view delete_sent_outbox =
    "DELETE FROM cloud_sync_outbox "
    "WHERE status = 'SENT' AND julianday(created_at) < julianday('now', '-30 days')";

constexpr std::string_view delete_old_print_audit =
    "DELETE FROM print_audit_logs WHERE julianday(created_at) < julianday('now', '-90 days')";

std::uint64_t changed(db::Connection& conn, std::string_view sql) {
    return static_cast<std::uint64_t>(db::run(conn, sql));
}

}  // namespace

DbSizeInfo database_size(db::Connection& conn) {
    const auto page_size = pragma_int(conn, "PRAGMA page_size");
    const auto page_count = pragma_int(conn, "PRAGMA page_count");
    const auto freelist = pragma_int(conn, "PRAGMA freelist_count");
    return {page_size * page_count, page_size * freelist};
}

bool vacuum_is_due(const DbSizeInfo& size) {
    return size.free_bytes >= vacuum_min_free_bytes &&
           static_cast<double>(size.free_bytes) >=
               vacuum_min_free_share * static_cast<double>(size.total_bytes);
}

MaintenanceReport run_startup_maintenance(db::Connection& conn, bool allow_vacuum) {
    MaintenanceReport report;
    report.bytes_before = database_size(conn).total_bytes;
    {
        // The sweeps read their tables once; the rebuild keeps the connection's own cache.
        const connection::OnePassCache one_pass(conn);
        report.print_payloads_cleared = changed(conn, clear_print_payloads);
        report.sessions_deleted = changed(conn, delete_old_sessions);
        report.outbox_rows_deleted = changed(conn, delete_sent_outbox);
        report.print_audit_rows_deleted = changed(conn, delete_old_print_audit);
    }
    if (allow_vacuum && vacuum_is_due(database_size(conn))) {
        conn.exec("VACUUM");
        report.vacuumed = true;
    }
    report.bytes_after = database_size(conn).total_bytes;
    return report;
}

DatabaseHealthDto database_health(db::Connection& conn) {
    const auto diag = connection::read_diagnostics(conn);
    const auto versions = migration::applied_versions(conn);

    DatabaseHealthDto h;
    h.journal_mode = diag.journal_mode;
    h.foreign_keys_enabled = diag.foreign_keys;
    h.busy_timeout_ms = diag.busy_timeout_ms;
    h.synchronous_mode = diag.synchronous;
    h.applied_migrations_count = versions.size();
    // The folder comes from the environment and may hold any bytes; the report is JSON text.
    if (const auto dir = app_data_dir()) {
        h.database_path = text::to_utf8_lossy((*dir / "data.db").string());
    }
    h.is_healthy = diag.journal_mode == "wal" && diag.busy_timeout_ms >= 5000 &&
                   diag.foreign_keys && !versions.empty();
    return h;
}

}  // namespace persistence
