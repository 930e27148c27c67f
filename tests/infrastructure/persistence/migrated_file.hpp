#pragma once
// A database file in a fresh folder, opened with the real connection settings, with the
// structured log redirected into the test's folder; helpers to bring it to a chosen version
// and to read the stored table definitions and the log back.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "test_support/temp_dir.hpp"

namespace persistence_test {

class MigratedFile : public ::testing::Test {
protected:
    MigratedFile() { conn = connection::open_connection(db_path()); }

    std::filesystem::path db_path() const { return dir.path() / "data.db"; }

    // Brings the file to `version` with the runner itself, as an older release would have.
    std::size_t migrate_to(std::int64_t version) {
        return migration::apply_pending(
            *conn, migration::migration_list().first(static_cast<std::size_t>(version)));
    }

    std::int64_t value(const std::string& sql) {
        return db::query_value<std::int64_t>(*conn, sql).value_or(-1);
    }

    std::string text(const std::string& sql) {
        return db::query_value<std::string>(*conn, sql).value_or("<none>");
    }

    std::string stored_definition(const std::string& table) {
        return db::query_value<std::string>(
                   *conn, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table)
            .value_or("<none>");
    }

    bool table_exists(const std::string& table) { return stored_definition(table) != "<none>"; }

    std::int64_t recorded_max_version() {
        return value("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    }

    bool foreign_keys_on() { return value("PRAGMA foreign_keys") == 1; }

    // Edits a stored table definition in place, the way an older or foreign tool might have
    // left it; nothing is checked.
    void edit_definition(std::string_view table, std::string_view from, std::string_view to) {
        const migration::CheckRewrite edit{table, from, to};
        migration::rewrite_table_check(*conn, 0, "'NO_SUCH_MARKER'", {&edit, 1});
    }

    std::vector<nlohmann::json> log_lines() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(home.app_dir() / "devu_forensic.log");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // The details of every log line with this component and operation, in order.
    std::vector<std::string> logged(const std::string& level, const std::string& component,
                                    const std::string& operation) const {
        std::vector<std::string> out;
        for (const auto& l : log_lines()) {
            if (l["level"] == level && l["component"] == component && l["operation"] == operation) {
                out.push_back(l["details"].get<std::string>());
            }
        }
        return out;
    }

    test_support::ScopedDataHome home;
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
};

// The core::AppError that `f` throws; fails the test when it throws none.
template <class F>
core::AppError thrown_by(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error thrown";
    return core::AppError::Database(std::string("no error thrown"));
}

}  // namespace persistence_test
