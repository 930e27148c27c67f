#pragma once
// Start-up maintenance of the database file (finished print bytes, old sessions, sent outbox
// events, old printing audit rows, a rebuild when much of the file is free) and the health
// report of the diagnostics command.

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace persistence {

using core::field;
using core::to_json;

struct DbSizeInfo {
    std::int64_t total_bytes = 0;  // page size × page count
    std::int64_t free_bytes = 0;   // page size × free-list pages
};

struct MaintenanceReport {
    std::uint64_t print_payloads_cleared = 0;
    std::uint64_t sessions_deleted = 0;
    std::uint64_t outbox_rows_deleted = 0;
    std::uint64_t print_audit_rows_deleted = 0;
    std::int64_t bytes_before = 0;
    std::int64_t bytes_after = 0;
    bool vacuumed = false;
};

struct DatabaseHealthDto {
    bool is_healthy = false;
    std::string journal_mode;
    bool foreign_keys_enabled = false;
    std::int64_t busy_timeout_ms = 0;
    std::int64_t synchronous_mode = 0;
    std::uint64_t applied_migrations_count = 0;
    std::string database_path;

    static constexpr auto fields =
        std::tuple{field("isHealthy", &DatabaseHealthDto::is_healthy),
                   field("journalMode", &DatabaseHealthDto::journal_mode),
                   field("foreignKeysEnabled", &DatabaseHealthDto::foreign_keys_enabled),
                   field("busyTimeoutMs", &DatabaseHealthDto::busy_timeout_ms),
                   field("synchronousMode", &DatabaseHealthDto::synchronous_mode),
                   field("appliedMigrationsCount", &DatabaseHealthDto::applied_migrations_count),
                   field("databasePath", &DatabaseHealthDto::database_path)};
};

// Throws core::AppError::Database.
DbSizeInfo database_size(db::Connection& conn);

// At least 16 MiB and at least a fifth of the file free.
bool vacuum_is_due(const DbSizeInfo& size);

// Each step commits on its own; the first failing one ends the run with core::AppError::Database
// and the steps before it stay done. Must run while nothing else uses the connection.
MaintenanceReport run_startup_maintenance(db::Connection& conn, bool allow_vacuum);

// Throws core::AppError::Database when a read-back query fails; an unresolvable data folder only
// empties the path.
DatabaseHealthDto database_health(db::Connection& conn);

}  // namespace persistence
