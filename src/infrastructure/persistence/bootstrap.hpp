#pragma once
// The start-up step that gives the process its one open, fully migrated database connection.

#include <expected>
#include <memory>
#include <string>

#include "infrastructure/persistence/sqlite.hpp"

// Opens "data.db" in the application-data folder with the fixed connection settings and
// applies the pending migrations. The error is a plain text for start-up's fatal message.
std::expected<std::unique_ptr<db::Connection>, std::string> init_database();
