#include "application/backup/restore.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "application/backup/detail.hpp"
#include "application/backup/texts.hpp"
#include "application/common/durable.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/migration.hpp"

namespace backup {

namespace fs = std::filesystem;
using texts = core::texts::backup;

namespace {

core::AppError refused(const core::Said<core::ErrorKind::Validation, 0>& text) {
    return core::AppError::Validation(text);
}

// A busy answer (another program reading the file) is waited out between two steps.
constexpr int kRestorePagesPerStep = 100;

// Copies the file's database over the live one, under the caller's lock. Nothing on success,
// else SQLite's text; a copy that fails leaves the live database as it was.
std::optional<std::string> copy_into_live(db::Connection& conn, const fs::path& file) {
    // Until its side files are gone, so that another process's start cannot take them from
    // under the open copy.
    const auto hold = durable::hold_folder(file.parent_path());
    std::optional<std::string> failure;
    {
        std::unique_ptr<db::Connection> source;
        try {
            source = db::Connection::open(file, SQLITE_OPEN_READONLY);
        } catch (const core::AppError& e) {
            return e.fmt();
        }
        failure = detail::copy_pages(
            source->raw(), conn.raw(), detail::OnBusy::retry_twice,
            [](const std::function<void()>& step) { step(); }, kRestorePagesPerStep);
    }
    remove_side_files(file);
    return failure;
}

std::int64_t latest_known_version() {
    std::int64_t latest = 0;
    for (const auto& m : migration::migration_list()) latest = std::max(latest, m.version);
    return latest;
}

// Everybody, the restoring owner included, signs in again: the sessions in the restored file
// belong to its time.
void end_every_session(db::Connection& conn) {
    try {
        conn.exec("BEGIN DEFERRED");
        try {
            conn.exec("DELETE FROM user_sessions");
            conn.exec("COMMIT");
        } catch (...) {
            if (conn.in_transaction()) conn.exec("ROLLBACK");
            throw;
        }
    } catch (const core::AppError& e) {
        throw core::AppError::Validation(texts::kSessionsNotEnded, e.message());
    }
}

}  // namespace

void validate_backup_file(const fs::path& path) {
    const auto hold = durable::hold_folder(path.parent_path());
    // An older copy opened read-only leaves -wal and -shm files; they go once it is closed.
    struct SideFiles {
        const fs::path& copy;
        ~SideFiles() { remove_side_files(copy); }
    } side{path};
    std::unique_ptr<db::Connection> file;
    try {
        file = db::Connection::open(path, SQLITE_OPEN_READONLY);
    } catch (const core::AppError&) {
        throw refused(texts::kNotReadable);
    }
    try {
        const auto ours = db::query_value<std::int64_t>(
            *file,
            "SELECT COUNT(*) = 4 FROM sqlite_master WHERE type = 'table' AND name IN "
            "('schema_migrations', 'users', 'orders', 'products')");
        if (ours.value_or(0) == 0) throw refused(texts::kNotOurs);
    } catch (const core::AppError& e) {
        if (e.kind() == core::AppError::Kind::Validation) throw;
        throw refused(texts::kNotOurs);
    }
    try {
        if (db::query_value<std::string>(*file, "PRAGMA quick_check").value_or("") != "ok") {
            throw refused(texts::kDamaged);
        }
    } catch (const core::AppError& e) {
        if (e.kind() == core::AppError::Kind::Validation) throw;
        throw refused(texts::kDamaged);
    }
    // A file from a newer program would be run by this one on a schema it does not know.
    std::optional<std::int64_t> newest;
    try {
        newest = db::query_value<std::int64_t>(*file, "SELECT MAX(version) FROM schema_migrations");
    } catch (const core::AppError&) {
        throw refused(texts::kNotOurs);
    }
    if (newest.value_or(0) > latest_known_version()) throw refused(texts::kNewer);
}

BackupEntryDto restore_backup(db::Connection& conn, const fs::path& file, const fs::path& folder,
                              const auth::SessionUser& caller) {
    auth::require_owner(caller);
    validate_backup_file(file);
    const BackupEntryDto safety = create_backup(conn, folder, "pre-restore");
    if (auto failure = copy_into_live(conn, file)) {
        throw core::AppError::Validation(texts::kRestoreFailed, *failure, safety.file_name);
    }
    try {
        apply_migrations(conn);
    } catch (const core::AppError& e) {
        // The runner rolled its own work back, which leaves the backup's old schema under a
        // program that expects the new one: the data of before the restore goes back in.
        const std::string why(e.message());
        if (auto failure = copy_into_live(conn, safety.location)) {
            throw core::AppError::Validation(texts::kUpdateAndReturnFailed, why, *failure,
                                             safety.file_name);
        }
        throw core::AppError::Validation(texts::kUpdateFailed, why);
    }
    end_every_session(conn);
    return safety;
}

}  // namespace backup
