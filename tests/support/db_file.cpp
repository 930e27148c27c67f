/*
 * Gives a test a database file and a log under `home`, with helpers to seed them and read them
 * back. The constructor opens `conn`, and the helpers that touch the database work through it, so
 * they see what earlier calls wrote. Users come first, since sessions and callers are built from a
 * user's id. The log is read from disk on each call, and `mark_log` sets the point from which
 * `log_lines` and the filters built on it start.
 */
#include "support/db_file.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/token.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"

namespace test_support {

std::ostream& operator<<(std::ostream& os, const AuditRow& a) {
    return os << a.user_id << " " << a.action << " " << a.entity << " " << a.entity_id << " "
              << a.details;
}

// The folder comes first, because SQLite creates a missing file but not a missing folder. Without
// `Schema::latest` no migration runs, so helpers that name tables need the test to create them.
DbFile::DbFile(Schema schema) {
    std::filesystem::create_directories(home.app_dir());
    conn = connection::open_connection(db_path());
    if (schema == Schema::latest) apply_migrations(*conn);
}

std::filesystem::path DbFile::db_path() const { return home.app_dir() / "data.db"; }

std::int64_t DbFile::add_user(const std::string& username, const std::string& role,
                              const std::string& pin, bool active) {
    db::run(*conn,
            "INSERT INTO users (username, full_name, role, pin_hash, is_active) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            username, "Full " + username, role, auth::hash_pin(pin, pin_cost),
            std::int64_t{active ? 1 : 0});
    // Read before any other insert on this connection, which would replace the id.
    return conn->last_insert_rowid();
}

// The row holds only the token's digest, so the returned text is the one usable form. `expires_at`
// is stored as given, which lets a test pass a time already gone.
std::string DbFile::add_session(std::int64_t user_id, const std::string& expires_at, bool revoked) {
    const std::string token = auth::new_session_token();
    db::run(*conn,
            "INSERT INTO user_sessions (token, user_id, expires_at, is_revoked) "
            "VALUES (?1, ?2, ?3, ?4)",
            auth::token_digest(token), user_id, expires_at, std::int64_t{revoked ? 1 : 0});
    return token;
}

std::string DbFile::open_session(std::int64_t user_id) {
    return add_session(user_id,
                       time_text::utc_rfc3339(auth::SystemClock::now() + std::chrono::hours(1)));
}

std::string DbFile::session(std::string_view role, std::chrono::seconds age) {
    // The counter rises before use, so repeated calls get different usernames.
    const auto id = add_user("user" + std::to_string(++sessions_), std::string(role));
    return auth::issue_session(*conn, id, auth::SystemClock::now() - age);
}

auth::SessionUser DbFile::caller(std::int64_t user_id) {
    return auth::validate_session(*conn, open_session(user_id));
}

// Builds the caller straight from the user's row, with no session and no look at `is_active`; the
// screens are the argument's.
auth::SessionUser DbFile::caller_with_screens(std::int64_t user_id, auth::ScreenSet screens) {
    auto st = conn->prepare("SELECT username, full_name, role FROM users WHERE id = ?1");
    st.bind(1, user_id);
    if (!st.step()) throw std::runtime_error("no user " + std::to_string(user_id));
    auth::SessionUser u;
    u.user_id = user_id;
    u.username = st.get_text(0);
    u.full_name = st.get_text(1);
    u.role = auth::Role::parse(st.get_text(2));
    u.screens = std::move(screens);
    return u;
}

std::string DbFile::session_state(const std::string& token) {
    try {
        auth::validate_session(*conn, token);
        return "valid";
    } catch (const core::AppError& e) {
        return e.fmt();
    }
}

std::int64_t DbFile::count(const std::string& table_or_query) {
    // A space marks a query: `users` is counted as a table, while text with a space runs as it
    // stands.
    if (table_or_query.find(' ') == std::string::npos) {
        return value("SELECT COUNT(*) FROM \"" + table_or_query + "\"");
    }
    return value(table_or_query);
}

std::int64_t DbFile::value(const std::string& sql) {
    // A query without a row gives -1, which a stored -1 would look like too.
    return db::query_value<std::int64_t>(*conn, sql).value_or(-1);
}

std::string DbFile::text(const std::string& sql) {
    return db::query_value<std::string>(*conn, sql).value_or("<none>");
}

std::vector<AuditRow> DbFile::audits() {
    std::vector<AuditRow> out;
    auto st = conn->prepare(
        "SELECT user_id, action, entity, entity_id, details_json FROM audit_logs ORDER BY id");
    while (st.step()) {
        out.push_back(
            {st.get_int(0), st.get_text(1), st.get_text(2), st.get_text(3), st.get_text(4)});
    }
    return out;
}

// A missing file gives an empty list; a line that is not JSON throws.
std::vector<nlohmann::json> DbFile::all_log_lines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(home.app_dir() / "devu_forensic.log");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::vector<nlohmann::json> DbFile::log_lines() const {
    auto all = all_log_lines();
    // Capped at the log's length, so a log shorter than the mark gives nothing instead of an
    // iterator past the end. With mark 2 and five lines, the last three return.
    const auto mark = static_cast<std::ptrdiff_t>(std::min(log_mark_, all.size()));
    return {all.begin() + mark, all.end()};
}

void DbFile::mark_log() { log_mark_ = all_log_lines().size(); }

std::vector<std::string> DbFile::logged(const std::string& level, const std::string& component,
                                        const std::string& operation) const {
    std::vector<std::string> out;
    for (const auto& l : log_lines()) {
        if (l["level"] == level && l["component"] == component && l["operation"] == operation) {
            out.push_back(l["details"].get<std::string>());
        }
    }
    return out;
}

std::vector<std::vector<std::string>> DbFile::log_summary() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : log_lines()) {
        out.push_back({l["level"].get<std::string>(), l["component"].get<std::string>(),
                       l["operation"].get<std::string>(), l["details"].get<std::string>()});
    }
    return out;
}

}  // namespace test_support
