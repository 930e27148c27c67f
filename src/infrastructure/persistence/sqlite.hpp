#pragma once
// A small RAII layer over the SQLite C interface. Every failure is thrown as
// core::AppError::Database carrying SQLite's own text and result codes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/app_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

struct Null {};
inline constexpr Null null{};

class Connection;
struct RowsSeen;

// The compiled statements of one SQL text that no one is using.
using IdleStatements = std::vector<sqlite3_stmt*>;

// Runs a piece of work on the connection while holding what keeps its other users out (the
// process's database lock): for code that takes the connection only for short steps.
using WithDb = std::function<void(const std::function<void(Connection&)>&)>;

// A prepared statement. Obtained from Connection::prepare (owned) or Connection::cached (taken
// from the connection's cache and handed back, reset, when this object goes away).
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in the SQL text (?1, ?2 …).
    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, std::uint32_t v) {
        return bind(index, static_cast<std::int64_t>(v));
    }
    Statement& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
    Statement& bind(int index, double v);
    Statement& bind(int index, std::string_view v);
    Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, std::span<const std::uint8_t> blob);
    Statement& bind(int index, const std::vector<std::uint8_t>& blob) {
        return bind(index, std::span<const std::uint8_t>(blob));
    }
    Statement& bind(int index, Null);
    template <class T>
    Statement& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, null);
    }

    template <class... A>
    Statement& bind_all(const A&... args) {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Advances to the next row: true when a row is available, false when done.
    bool step();
    // Runs the statement to its end (for writes); returns the rows changed.
    int run();
    void reset();

    bool is_null(int col) const;
    std::int64_t get_int(int col) const;
    double get_double(int col) const;
    std::string get_text(int col) const;
    std::vector<std::uint8_t> get_blob(int col) const;
    std::optional<double> get_opt_double(int col) const;
    std::string column_name(int col) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    friend class Connection;
    Statement(Connection& conn, sqlite3_stmt* stmt, IdleStatements* home);

    Connection* conn_;
    sqlite3_stmt* stmt_;
    IdleStatements* home_;  // where it goes back to; null: owned, finalized on destruction
};

// One SQLite connection with a prepared-statement cache keyed by SQL text.
class Connection {
public:
    // Opens with the given sqlite3_open_v2 flags; throws core::AppError::Database.
    static std::unique_ptr<Connection> open(const std::filesystem::path& path, int flags);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Executes a batch of one or more statements.
    void exec(std::string_view sql);
    // A fresh statement; only the first statement of the text is compiled.
    Statement prepare(std::string_view sql);
    // A statement from the cache (compiled on first use). Nested use of the same text works:
    // a statement in use is out of the cache until it is handed back.
    Statement cached(std::string_view sql);

    bool in_transaction() const;  // false in autocommit mode
    std::int64_t last_insert_rowid() const;
    sqlite3* raw() const { return db_; }

    // Calls `changed` for each row that a statement of this connection inserts, updates or
    // deletes in `table`: inside the writer's statement, before its transaction ends, so
    // `changed` must not use the connection. One watch at a time; an empty `changed` ends it.
    void watch_table(std::string table, std::function<void()> changed);

    // Throws the connection's current error as core::AppError::Database.
    [[noreturn]] void throw_error(int rc) const;

private:
    friend class WrittenRows;
    explicit Connection(sqlite3* db) : db_(db) {}

    // The one update hook serves the table watch and every WrittenRows alive; it is set while
    // either wants it.
    static void on_write(void* self, int op, const char* db, const char* table,
                         std::int64_t rowid) noexcept;
    void set_hook();

    // Found by the text as the caller holds it: a look-up copies nothing, and a statement goes
    // back to its own list without looking the text up again (the map's nodes never move).
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    struct Watch {
        std::string table;
        std::function<void()> changed;
    };

    sqlite3* db_;
    std::unordered_map<std::string, IdleStatements, TextHash, std::equal_to<>> cache_;
    Watch watch_;
    // Dropped at the next write once their WrittenRows has gone.
    std::vector<std::weak_ptr<RowsSeen>> rows_seen_;
};

// The rows of one table written through a connection from the moment this is made, for work
// that reads the table under one hold of the process's lock and writes from what it read under
// a later one: the rows written in between are read again instead of trusted. Made and read
// while holding the lock (the hook that fills it runs inside the writers' statements); it may
// go anywhere, and the connection lets go of it at its next write.
class WrittenRows {
public:
    // Throws core::AppError::Database.
    WrittenRows(Connection& conn, std::string table);

    // The rowids written since, ascending, the rows of statements rolled back included; nothing
    // when a change may have passed unseen: another connection's commit (the data version moved),
    // a change of the schema (a copy restored into the file, a table made anew), or a table that
    // SQLite may empty at one stroke without telling the hook (one that no enforced foreign key
    // refers to, where a DELETE without WHERE clears it whole). Throws core::AppError::Database.
    std::optional<std::vector<std::int64_t>> since(Connection& conn) const;

private:
    struct Versions {
        std::int64_t data = 0;
        std::int64_t schema = 0;
        std::int64_t foreign_keys = 0;
        bool operator==(const Versions&) const = default;
    };
    static Versions versions(Connection& conn);

    std::shared_ptr<RowsSeen> seen_;
    Versions at_start_;
    bool emptied_row_by_row_ = false;
};

// A table or column name as SQL text: in double quotes, each quote inside doubled.
std::string quoted_identifier(std::string_view name);

// True when a failure is SQLite refusing a constraint (UNIQUE, CHECK, NOT NULL, foreign key).
bool is_constraint_violation(const core::AppError& error) noexcept;

// Runs one write statement through the cache with its parameters; returns the rows changed.
template <class... A>
int run(Connection& c, std::string_view sql, const A&... args) {
    auto st = c.cached(sql);
    st.bind_all(args...);
    return st.run();
}

// Column 0 of the first row, or nothing when there is no row.
template <class T, class... A>
std::optional<T> query_value(Connection& c, std::string_view sql, const A&... args) {
    auto st = c.cached(sql);
    st.bind_all(args...);
    if (!st.step() || st.is_null(0)) return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
        return st.get_text(0);
    } else if constexpr (std::is_floating_point_v<T>) {
        return st.get_double(0);
    } else {
        return static_cast<T>(st.get_int(0));
    }
}

// One BEGIN IMMEDIATE … COMMIT. Leaving the scope without commit() rolls back.
class Transaction {
public:
    explicit Transaction(Connection& c);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();
    Connection& conn() { return conn_; }

private:
    Connection& conn_;
    bool open_ = true;
};

// One deferred BEGIN … COMMIT around a run of reads: they see one state of the file, and the
// file lock is taken once instead of once per statement. Writes nothing; inside a transaction
// that is already open it does nothing.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& c);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    Connection& conn_;
    bool owned_ = false;
};

}  // namespace db
