#include "infrastructure/persistence/connection.hpp"

#include <sys/stat.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/app_error.hpp"
#include "infrastructure/persistence/texts.hpp"

namespace connection {

namespace {

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;

constexpr std::string_view cache_size = "PRAGMA cache_size = -64000;";

// A reader serves long reads that pass over their rows once (a report's stretch walks each of
// its indexes from one end of the period to the other), and a write between two of them makes
// SQLite drop a reader's pages at its next read anyway: a cache as large as the connection's
// would only keep, for the rest of the day, the memory the last report filled. This holds the
// pages of the few walks a stretch makes side by side.
constexpr std::string_view reader_cache_size = "PRAGMA cache_size = -2048;";

// FULL, not NORMAL: in WAL mode NORMAL leaves the last commits in the WAL unsynced, so a sale
// already answered as done could be lost to a power cut. The price is one more sync per
// commit (bench_sale_commit shows it).
constexpr std::array<std::string_view, 5> pragmas{
    "PRAGMA journal_mode = WAL;",  "PRAGMA synchronous = FULL;",
    "PRAGMA foreign_keys = ON;",   cache_size,
    "PRAGMA temp_store = MEMORY;",
};

// Debian's SQLite is built with URI names on by default, so a relative name that begins with
// "file:" would still be read as a URI; "./" keeps it a plain file name.
std::filesystem::path plain_file_name(const std::filesystem::path& path) {
    if (path.native().starts_with("file:")) return std::filesystem::path(".") / path;
    return path;
}

// Once, before the process's first connection: without the allocation statistics, which nothing
// here reads, every allocation of the engine takes one process-wide mutex, and reads on several
// connections at once (a long report) queue on it. Too late (the engine already started) it
// changes nothing and is left so.
int configure_engine() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

// The file a connection has open, by device and inode: a path can come to name another file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const char* file) {
    struct stat st {};
    if (::stat(file, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

// As many as the longest read takes side by side; readers of one file only, the file of the
// last borrower (a process works on one database file).
constexpr std::size_t kKeptReaders = 4;

struct KeptReaders {
    std::mutex mutex;
    FileIdentity file;
    std::vector<std::unique_ptr<db::Connection>> idle;
};

// Never destroyed: a thread may still hand a reader back while the process ends.
KeptReaders& kept_readers() {
    static auto* kept = new KeptReaders;
    return *kept;
}

template <class T>
T pragma_value(db::Connection& conn, std::string_view sql) {
    auto v = db::query_value<T>(conn, sql);
    if (!v) throw core::AppError::Database(core::texts::persistence::kNoRows);
    return *v;
}

}  // namespace

std::unique_ptr<db::Connection> open_connection(const std::filesystem::path& path) {
    [[maybe_unused]] static const int engine = configure_engine();
    auto conn = db::Connection::open(plain_file_name(path), open_flags);
    if (const int rc = sqlite3_busy_timeout(conn->raw(), busy_timeout_ms); rc != SQLITE_OK) {
        conn->throw_error(rc);
    }
    // sqlite3_exec steps each statement to its end, so the row journal_mode answers is dropped.
    for (const auto sql : pragmas) conn->exec(sql);
    return conn;
}

std::unique_ptr<db::Connection> open_reader(db::Connection& conn) {
    // Inside a transaction the changes made so far are this connection's alone.
    if (!sqlite3_get_autocommit(conn.raw())) return nullptr;
    const char* file = sqlite3_db_filename(conn.raw(), "main");
    if (!file || !*file) return nullptr;
    try {
        auto reader =
            db::Connection::open(plain_file_name(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (const int rc = sqlite3_busy_timeout(reader->raw(), busy_timeout_ms); rc != SQLITE_OK) {
            return nullptr;
        }
        reader->exec(reader_cache_size);
        return reader;
    } catch (const core::AppError&) {
        return nullptr;
    }
}

Reader::~Reader() {
    if (!conn_) return;
    // A reader left inside a transaction would hold its snapshot of the file: it is closed.
    if (!sqlite3_get_autocommit(conn_->raw())) return;
    // Kept open, but not its pages: the next write to the file would make the reader drop
    // them at its next read anyway, and until then they are memory the till holds for nothing.
    sqlite3_db_release_memory(conn_->raw());
    auto& kept = kept_readers();
    std::lock_guard lock(kept.mutex);
    if (kept.file == FileIdentity{device_, inode_} && kept.idle.size() < kKeptReaders) {
        kept.idle.push_back(std::move(conn_));
    }
}

Reader borrow_reader(db::Connection& conn) {
    if (!sqlite3_get_autocommit(conn.raw())) return {};
    const char* file = sqlite3_db_filename(conn.raw(), "main");
    if (!file || !*file) return {};
    const auto identity = identity_of(file);
    if (!identity) return {};
    std::unique_ptr<db::Connection> reader;
    std::vector<std::unique_ptr<db::Connection>> others;  // closed outside the lock
    {
        auto& kept = kept_readers();
        std::lock_guard lock(kept.mutex);
        if (kept.file != *identity) {
            others.swap(kept.idle);
            kept.file = *identity;
        } else if (!kept.idle.empty()) {
            reader = std::move(kept.idle.back());
            kept.idle.pop_back();
        }
    }
    if (!reader) reader = open_reader(conn);
    if (!reader) return {};
    return Reader(std::move(reader), identity->device, identity->inode);
}

OnePassCache::OnePassCache(db::Connection& conn)
    : conn_(conn), own_size_(pragma_value<std::int64_t>(conn, "PRAGMA cache_size;")) {
    conn_.exec("PRAGMA cache_size = -512;");
}

OnePassCache::~OnePassCache() {
    try {
        conn_.exec(fmt::format("PRAGMA cache_size = {};", own_size_));
    } catch (const core::AppError&) {
        // The connection only stays slower to read until it is opened again.
    }
}

ConnectionDiagnostics read_diagnostics(db::Connection& conn) {
    ConnectionDiagnostics d;
    d.journal_mode = pragma_value<std::string>(conn, "PRAGMA journal_mode;");
    for (auto& c : d.journal_mode) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    d.foreign_keys = pragma_value<std::int64_t>(conn, "PRAGMA foreign_keys;") == 1;
    d.busy_timeout_ms = pragma_value<std::int64_t>(conn, "PRAGMA busy_timeout;");
    d.synchronous = pragma_value<std::int64_t>(conn, "PRAGMA synchronous;");
    return d;
}

}  // namespace connection
