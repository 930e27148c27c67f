#pragma once
// The start-up step that gives the process its one open, fully migrated database connection.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "infrastructure/persistence/migration.hpp"
#include "infrastructure/persistence/sqlite.hpp"

struct OpenedDatabase {
    std::unique_ptr<db::Connection> conn;
    // The foreign-key check of a file that had nothing to migrate, which only ever warns: left
    // to start-up to run beside its first commands. Nothing when the migrations checked the
    // file before their commit.
    std::optional<migration::CommittedCheck> integrity_check;
};

// Opens "data.db" in the application-data folder with the fixed connection settings and
// applies the pending migrations. The error is a plain text for start-up's fatal message.
std::expected<OpenedDatabase, std::string> init_database();

// One of the database's files that is there but takes no writes from this process, with the
// system's words for why.
struct UnwritableDatabaseFile {
    std::filesystem::path path;
    std::string text;
};

// The first of "data.db", its write-ahead log, its shared-memory index and its rollback journal
// in `dir` that exists and refuses this process's writes; nothing when each is writable or
// missing. A folder that takes writes holding such a file opens, and then refuses every
// write, the first sign-in's included.
std::optional<UnwritableDatabaseFile> unwritable_database_file(const std::filesystem::path& dir);
