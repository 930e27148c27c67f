#pragma once
// The statements a connection starts while it has no transaction open. Each one opens and ends
// a transaction by itself, taking the file's locks and letting them go again (in WAL mode a
// read lock on the shared-memory file, two to four system calls), so a run of work that should
// take them once shows here as a single BEGIN.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

// Watches `conn` from construction to destruction. Statements of triggers, run inside their
// own statement, are not listed.
class LoneStatements {
public:
    explicit LoneStatements(db::Connection& conn) : conn_(conn) {
        sqlite3_trace_v2(
            conn_.raw(), SQLITE_TRACE_STMT,
            [](unsigned, void* self, void* statement, void* text) {
                auto* stmt = static_cast<sqlite3_stmt*>(statement);
                const auto* sql = static_cast<const char*>(text);
                if (sql && std::string(sql).starts_with("--")) return 0;
                if (sqlite3_get_autocommit(sqlite3_db_handle(stmt)) != 0) {
                    static_cast<LoneStatements*>(self)->seen_.emplace_back(sqlite3_sql(stmt));
                }
                return 0;
            },
            this);
    }
    ~LoneStatements() { sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr); }
    LoneStatements(const LoneStatements&) = delete;
    LoneStatements& operator=(const LoneStatements&) = delete;

    // In the order they started; read it once the watched work has ended.
    const std::vector<std::string>& seen() const { return seen_; }

private:
    db::Connection& conn_;
    std::vector<std::string> seen_;
};

}  // namespace test_support
