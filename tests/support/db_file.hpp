#pragma once
// A database file in a fresh data home, opened with the real connection settings and brought
// to the latest schema (or left empty), with the structured log going into the same folder;
// helpers to add staff and sessions and to read rows, audit rows and log lines back. Tests
// reach it through the MigratedFile fixture, benchmarks use it directly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

// The bcrypt cost of test PINs: low so that tests stay quick; the stored cost itself is
// checked once in the PIN tests.
inline constexpr int kTestCost = 4;

struct AuditRow {
    std::int64_t user_id = 0;
    std::string action;
    std::string entity;
    std::string entity_id;
    std::string details;
    bool operator==(const AuditRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const AuditRow& a);

class DbFile {
public:
    enum class Schema { latest, none };

    explicit DbFile(Schema schema = Schema::latest);
    DbFile(const DbFile&) = delete;
    DbFile& operator=(const DbFile&) = delete;

    // "data.db" in the application-data folder, where start-up would open it.
    std::filesystem::path db_path() const;

    // A staff account with the PIN hashed at `pin_cost` and the full name "Full <username>";
    // the role is stored as given. Returns its id.
    std::int64_t add_user(const std::string& username, const std::string& role,
                          const std::string& pin = "1234", bool active = true);

    // A session row as login writes it, with the expiry text given; returns the token.
    std::string add_session(std::int64_t user_id, const std::string& expires_at,
                            bool revoked = false);
    // An open session of the account, valid for another hour.
    std::string open_session(std::int64_t user_id);
    // A new account of the role ("user1", "user2" … in order) with a session issued `age` ago
    // (sessions last 24 hours); returns the token.
    std::string session(std::string_view role, std::chrono::seconds age = std::chrono::seconds{0});

    // The account as a signed-in caller, its screens computed by the session check.
    auth::SessionUser caller(std::int64_t user_id);
    // The stored account as a caller holding exactly `screens`, without any session.
    auth::SessionUser caller_with_screens(std::int64_t user_id, auth::ScreenSet screens);
    // The display text of the session check of the token, or "valid".
    std::string session_state(const std::string& token);

    // The rows of a table (a bare name) or the number a query answers; -1 for no value.
    std::int64_t count(const std::string& table_or_query);
    // The first column of the first row of `sql`: -1 or "<none>" when there is no value.
    std::int64_t value(const std::string& sql);
    std::string text(const std::string& sql);

    std::vector<AuditRow> audits();

    // The structured log lines written since the last mark_log() (all of them before one).
    std::vector<nlohmann::json> log_lines() const;
    void mark_log();
    // The details of every such line with this level, component and operation, in order.
    std::vector<std::string> logged(const std::string& level, const std::string& component,
                                    const std::string& operation) const;
    // Level, component, operation and details of every such line, for exact comparison.
    std::vector<std::vector<std::string>> log_summary() const;

    ScopedDataHome home;
    std::unique_ptr<db::Connection> conn;
    // The bcrypt cost add_user hashes with; a benchmark of login raises it to the stored one.
    int pin_cost = kTestCost;

private:
    std::vector<nlohmann::json> all_log_lines() const;

    std::size_t log_mark_ = 0;
    int sessions_ = 0;
};

}  // namespace test_support
