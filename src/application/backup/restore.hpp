#pragma once
// Restoring a backup in place on the live connection, after a safety copy of the current data.

#include <filesystem>

#include "application/auth/session_user.hpp"
#include "application/backup/files.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace backup {

// Accepts only a readable database of this program, not from a newer version of it, that passes
// SQLite's quick check; opens the file read-only and never changes it.
void validate_backup_file(const std::filesystem::path& path);

// Owner only. Checks the file, takes a "pre-restore" copy, copies the file into the live
// database, brings it to the current schema and ends every session. When the schema update
// fails, the safety copy is put back first, so the program never runs on a schema it does not
// know. Returns the safety copy's entry.
BackupEntryDto restore_backup(db::Connection& conn, const std::filesystem::path& file,
                              const std::filesystem::path& folder, const auth::SessionUser& caller);

}  // namespace backup
