#pragma once
// The start-up step that gives the process its one open, fully migrated database connection.

#include <expected>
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
