#pragma once
// Opening the process's one database connection with its fixed settings, read-only companions
// of it for long reads (fresh, or lent from a few kept open), and reading the settings back for
// the health report.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "infrastructure/persistence/sqlite.hpp"

namespace connection {

struct ConnectionDiagnostics {
    std::string journal_mode;  // lower-cased, "wal" when healthy
    bool foreign_keys = false;
    std::int64_t busy_timeout_ms = 0;
    std::int64_t synchronous = 0;  // the engine's level: FULL is 2
};

// Opens read-write, creating the file, without the engine's per-connection mutex (callers
// serialise through the shared handle's lock), then applies the busy timeout and pragmas.
// Throws core::AppError::Database with SQLite's text of the failing step; the connection is closed.
std::unique_ptr<db::Connection> open_connection(const std::filesystem::path& path);

// A second connection to the file of `conn`, read-only, for reads that run on another thread
// while the holder of `conn` keeps writers out. Nothing when `conn` has no file behind it (a
// temporary or in-memory database), is inside a transaction (a reader would not see its
// changes), or the file does not open.
std::unique_ptr<db::Connection> open_reader(db::Connection& conn);

// A reader lent by borrow_reader: handed back when it goes, to be lent again.
class Reader {
public:
    Reader() = default;
    Reader(Reader&&) noexcept = default;
    Reader& operator=(Reader&&) = delete;
    ~Reader();

    explicit operator bool() const { return conn_ != nullptr; }
    db::Connection& operator*() const { return *conn_; }

private:
    friend Reader borrow_reader(db::Connection& conn);
    Reader(std::unique_ptr<db::Connection> conn, std::uint64_t device, std::uint64_t inode)
        : conn_(std::move(conn)), device_(device), inode_(inode) {}

    std::unique_ptr<db::Connection> conn_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// A reader as open_reader gives it, from the few the process keeps open for its file between
// uses: a long read that needs several side by side (a year's profit report) then finds them
// open, their schema read and their statements prepared, instead of making new ones. A reader's
// page cache is small: what it keeps between uses stays small too. Empty where open_reader
// gives nothing.
Reader borrow_reader(db::Connection& conn);

// A small page cache on the connection for as long as it lives, for a pass that reads whole
// tables once (a foreign-key check, a sweep of old rows); the connection's own size comes back
// afterwards. Each page a large cache takes in lands in memory the process touches for the
// first time, which costs more than reading the page from the file, and such a pass gains
// nothing from keeping the pages.
class OnePassCache {
public:
    explicit OnePassCache(db::Connection& conn);
    OnePassCache(const OnePassCache&) = delete;
    OnePassCache& operator=(const OnePassCache&) = delete;
    ~OnePassCache();

private:
    db::Connection& conn_;
    std::int64_t own_size_;
};

// Throws core::AppError::Database with SQLite's text of the first failing query.
ConnectionDiagnostics read_diagnostics(db::Connection& conn);

}  // namespace connection
