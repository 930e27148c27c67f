/*
 * Wraps SQLite's C interface in owning C++ objects and turns its error codes into core::AppError.
 * A connection hands out statements, either compiled for one use or lent from a cache keyed by the
 * SQL text, and a lent statement goes back to its idle list when destroyed. The connection's
 * single update hook serves both a table watcher and the recorders that collect written row ids.
 * The transaction guards work on the same connection and end what they began on scope exit.
 * Statements and guards keep a plain pointer or reference to the connection, so it must outlive
 * them.
 */
#include "infrastructure/persistence/sqlite.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <set>
#include <utility>

#include <sqlite3.h>

namespace db {

namespace {

// The low byte of a result code is its primary code: 787 & 0xff gives 19, SQLITE_CONSTRAINT. The
// extended code and the message come from the connection's latest error, so this must run before
// another call on that connection replaces them.
[[noreturn]] void throw_db(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw core::AppError::from_sqlite(primary, extended, std::move(msg));
}

}  // namespace

// Owned by a WrittenRows and only weakly referenced by the connection, so the hook stops recording
// once the owner is gone. The set drops repeated ids and keeps them ascending.
struct RowsSeen {
    std::string table;
    std::set<std::int64_t> rows;
    bool lost = false;  // a row could not be noted
};

// ---- Statement ----

Statement::Statement(Connection& conn, sqlite3_stmt* stmt, IdleStatements* home)
    : conn_(&conn), stmt_(stmt), home_(home) {}

Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), stmt_(other.stmt_), home_(other.home_) {
    // Without this both objects would finalize the statement or hand it back, and the cache could
    // lend it twice.
    other.stmt_ = nullptr;
}

// A lent statement is reset and its bindings cleared before it goes back, so the next borrower
// inherits neither an open cursor nor old values. A failed step was already reported by step(), so
// the reset's result is ignored.
Statement::~Statement() {
    if (!stmt_) return;
    if (home_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        try {
            home_->push_back(stmt_);
            return;
        } catch (...) {
            // No room to keep it: compiled again when next asked for.
        }
    }
    sqlite3_finalize(stmt_);
}

#define CHECK_BIND(expr)                                   \
    do {                                                   \
        const int rc_ = (expr);                            \
        if (rc_ != SQLITE_OK) throw_db(conn_->raw(), rc_); \
    } while (0)

Statement& Statement::bind(int index, std::int64_t v) {
    CHECK_BIND(sqlite3_bind_int64(stmt_, index, v));
    return *this;
}
Statement& Statement::bind(int index, double v) {
    CHECK_BIND(sqlite3_bind_double(stmt_, index, v));
    return *this;
}
// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view need not outlive it.
Statement& Statement::bind(int index, std::string_view v) {
    CHECK_BIND(
        sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}
Statement& Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // An empty span may have no data pointer, which SQLite would bind as NULL: an empty blob
    // stays an empty blob (X'').
    static constexpr std::uint8_t kNoBytes = 0;
    const std::uint8_t* data = blob.empty() ? &kNoBytes : blob.data();
    CHECK_BIND(sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT));
    return *this;
}
Statement& Statement::bind(int index, Null) {
    CHECK_BIND(sqlite3_bind_null(stmt_, index));
    return *this;
}
#undef CHECK_BIND

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // sqlite3_reset hands back the extended code of the failed step.
    const int code = sqlite3_reset(stmt_);
    // The reset can report SQLITE_OK although the step failed; the step's own code is then used,
    // so an error is not thrown as a success.
    throw_db(conn_->raw(), code != SQLITE_OK ? code : rc);
}

// Discards any rows. The count is that of the connection's latest completed INSERT, UPDATE or
// DELETE, so after a statement such as BEGIN it still belongs to an earlier write.
int Statement::run() {
    while (step()) {
    }
    return sqlite3_changes(conn_->raw());
}

// Bindings survive a reset, and a statement that has been stepped must be reset before it accepts
// new ones.
void Statement::reset() { sqlite3_reset(stmt_); }

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::get_int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::get_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::get_text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p) return {};
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its size. Using it keeps embedded zero bytes.
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::vector<std::uint8_t> Statement::get_blob(int col) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    // SQLite returns no pointer for a zero-length blob, so NULL and an empty blob both come back
    // empty; is_null tells them apart.
    if (!p || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

std::optional<double> Statement::get_opt_double(int col) const {
    if (is_null(col)) return std::nullopt;
    return get_double(col);
}
std::string Statement::column_name(int col) const {
    const char* n = sqlite3_column_name(stmt_, col);
    return n ? n : "";
}

// ---- Connection ----

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The message is copied first because closing frees it.
        std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        const int ext = raw ? sqlite3_extended_errcode(raw) : rc;
        sqlite3_close(raw);
        throw core::AppError::from_sqlite(rc & 0xff, ext, std::move(msg));
    }
    sqlite3_extended_result_codes(raw, 1);
    return std::unique_ptr<Connection>(new Connection(raw));
}

Connection::~Connection() {
    sqlite3_update_hook(db_, nullptr, nullptr);
    for (auto& [text, idle] : cache_) {
        for (sqlite3_stmt* stmt : idle) sqlite3_finalize(stmt);
    }
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Connection::throw_error(int rc) const { throw_db(db_, rc); }

// Holds one watch at a time: a new call replaces the last, and an empty function ends it. The
// callback runs inside SQLite's update hook, so it must not use this connection, and an exception
// from it would end the program because on_write is noexcept.
void Connection::watch_table(std::string table, std::function<void()> changed) {
    if (changed) {
        watch_ = {std::move(table), std::move(changed)};
    } else {
        watch_ = {};
    }
    set_hook();
}

void Connection::set_hook() {
    if (!watch_.changed && rows_seen_.empty()) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        return;
    }
    sqlite3_update_hook(
        db_,
        [](void* self, int op, const char* db, const char* table, sqlite3_int64 rowid) {
            on_write(self, op, db, table, rowid);
        },
        this);
}

void Connection::on_write(void* self, int, const char*, const char* table,
                          std::int64_t rowid) noexcept {
    auto& conn = *static_cast<Connection*>(self);
    if (conn.watch_.changed && conn.watch_.table == table) conn.watch_.changed();
    std::erase_if(conn.rows_seen_, [&](const std::weak_ptr<RowsSeen>& weak) {
        const auto seen = weak.lock();
        if (!seen) return true;
        if (seen->table == table) {
            try {
                seen->rows.insert(rowid);
            } catch (const std::bad_alloc&) {
                // An incomplete list would pass for a full one, so since() gives no answer once
                // this is set.
                seen->lost = true;
            }
        }
        return false;
    });
}

void Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw core::AppError::from_sqlite(rc & 0xff, sqlite3_extended_errcode(db_), std::move(msg));
    }
}

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) throw_db(db_, rc);
    return Statement(*this, stmt, nullptr);
}

// Taking the statement off the idle list keeps two users of the same SQL apart: a second call
// while the first is still out finds the list empty and compiles another, and later both lie idle.
Statement Connection::cached(std::string_view sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second.empty()) {
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        return Statement(*this, stmt, &it->second);
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) throw_db(db_, rc);
    try {
        if (it == cache_.end()) it = cache_.emplace(std::string(sql), IdleStatements{}).first;
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return Statement(*this, stmt, &it->second);
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// ---- WrittenRows ----

WrittenRows::WrittenRows(Connection& conn, std::string table)
    : seen_(std::make_shared<RowsSeen>(RowsSeen{std::move(table), {}, false})),
      at_start_(versions(conn)) {
    // SQLite deletes row by row, through the hook, only where each row must be seen: a table
    // that foreign keys refer to while they are enforced is one; otherwise a DELETE without WHERE
    // may clear the table at one stroke.
    emptied_row_by_row_ =
        at_start_.foreign_keys == 1 &&
        query_value<std::int64_t>(conn,
                                  "SELECT EXISTS (SELECT 1 FROM sqlite_schema s, "
                                  "pragma_foreign_key_list(s.name) f WHERE s.type = 'table' AND "
                                  "f.\"table\" = ?1 COLLATE NOCASE)",
                                  seen_->table)
                .value_or(0) == 1;
    // Otherwise only a write sweeps out expired recorders, and the list would grow on a connection
    // that just reads.
    std::erase_if(conn.rows_seen_, [](const auto& weak) { return weak.expired(); });
    conn.rows_seen_.push_back(seen_);
    conn.set_hook();
}

WrittenRows::Versions WrittenRows::versions(Connection& conn) {
    // The data version moves only with other connections' commits; this connection's own
    // writes are what the hook sees.
    return {query_value<std::int64_t>(conn, "PRAGMA data_version").value_or(-1),
            query_value<std::int64_t>(conn, "PRAGMA schema_version").value_or(-1),
            query_value<std::int64_t>(conn, "PRAGMA foreign_keys").value_or(-1)};
}

// No value means the writes cannot be told and any row may have changed; an empty list means none
// was seen. Writes to rows 7, 3 and 7 give 3, 7. Rolled-back writes stay listed. Pass the
// connection given to the constructor.
std::optional<std::vector<std::int64_t>> WrittenRows::since(Connection& conn) const {
    if (!emptied_row_by_row_ || seen_->lost || versions(conn) != at_start_) return std::nullopt;
    return std::vector<std::int64_t>(seen_->rows.begin(), seen_->rows.end());
}

// ---- ReadTransaction ----

ReadTransaction::ReadTransaction(Connection& c) : conn_(c) {
    // Inside an open transaction this guard joins it and leaves its end to the owner.
    if (conn_.in_transaction()) return;
    run(conn_, "BEGIN");
    owned_ = true;
}

ReadTransaction::~ReadTransaction() {
    if (!owned_ || !conn_.in_transaction()) return;
    try {
        run(conn_, "COMMIT");
    } catch (...) {
        // Nothing was written; a failed end of a read leaves nothing to undo.
        sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// ---- Transaction ----

std::string quoted_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

bool is_constraint_violation(const core::AppError& error) noexcept {
    return error.is(core::AppError::Kind::Database) && error.sqlite_code() == SQLITE_CONSTRAINT;
}

// BEGIN and COMMIT come from the statement cache like any other statement: every write pays for
// them, and compiling them afresh each time cost as much as a small read.
Transaction::Transaction(Connection& c) : conn_(c) { run(conn_, "BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (open_ && conn_.in_transaction()) {
        // Nothing useful can be done with a failed rollback while unwinding.
        sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    run(conn_, "COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back
    // whatever is open.
    open_ = false;
}

}  // namespace db
