/*
 * Resolves the data folder, opens the database in it and applies the migrations, in that order, as
 * each step needs the result of the one before. An unresolved folder or a core::AppError from a
 * later step comes back as text naming the step that failed. The write-access probe stands apart:
 * it opens nothing and only asks the system about each file.
 */
#include "infrastructure/persistence/bootstrap.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/app_data_dir.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"

namespace {

constexpr std::string_view kDatabaseFile = "data.db";

}  // namespace

std::optional<UnwritableDatabaseFile> unwritable_database_file(const std::filesystem::path& dir) {
    for (const std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
        const auto path = dir / (std::string(kDatabaseFile) + std::string(suffix));
        // AT_EACCESS asks with the effective user and group, the ids an actual open is judged by,
        // rather than the real ones.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) continue;
        const int error = errno;
        // ENOENT is not listed, so a missing file just moves the loop on to the next suffix.
        if (error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY)
            return UnwritableDatabaseFile{path, std::strerror(error)};
    }
    return std::nullopt;
}

std::expected<OpenedDatabase, std::string> init_database() {
    const auto dir = persistence::app_data_dir();
    if (!dir) return std::unexpected(fmt::format("Path resolution failed: {}", dir.error()));
    const auto path = *dir / kDatabaseFile;

    forensic_log::log_event("INFO", "Bootstrap", "init_database", std::nullopt,
                            fmt::format("Opening SQLite database at {}", path.string()));

    std::unique_ptr<db::Connection> conn;
    try {
        conn = connection::open_connection(path);
    } catch (const core::AppError& e) {
        return std::unexpected(fmt::format("Failed to open SQLite database: {}", e.message()));
    }

    std::size_t applied = 0;
    std::optional<migration::CommittedCheck> integrity_check;
    try {
        applied = migration::apply_pending(*conn, migration::migration_list(),
                                           migration::AfterCommit::leave_to_caller);
        // With 2 migrations applied the optional stays empty; with 0 it is filled here, inside the
        // try, so an AppError from building it is also returned as text.
        if (applied == 0) integrity_check.emplace(*conn);
    } catch (const core::AppError& e) {
        conn.reset();
        return std::unexpected(fmt::format("Failed to apply migrations: {}", e.message()));
    }

    forensic_log::log_event("INFO", "Bootstrap", "migrations_applied", std::nullopt,
                            fmt::format("Total migrations applied this session: {}", applied));
    return OpenedDatabase{std::move(conn), std::move(integrity_check)};
}
