#include "infrastructure/persistence/connection.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class OpenConnection : public ::testing::Test {
protected:
    fs::path db_path() const { return dir.path() / "data.db"; }
    test_support::TempDir dir;
};

TEST_F(OpenConnection, FreshFileReadsBackItsSettings) {
    auto conn = connection::open_connection(db_path());
    ASSERT_TRUE(fs::exists(db_path()));

    const auto d = connection::read_diagnostics(*conn);
    EXPECT_EQ(d.journal_mode, "wal");
    EXPECT_TRUE(d.foreign_keys);
    EXPECT_EQ(d.busy_timeout_ms, 5000);
    EXPECT_EQ(d.synchronous, 2);  // FULL

    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "PRAGMA cache_size;"), -64000);
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "PRAGMA temp_store;"), 2);  // MEMORY
    // Opened without the engine's per-connection mutex.
    EXPECT_EQ(sqlite3_db_mutex(conn->raw()), nullptr);
    EXPECT_EQ(sqlite3_db_readonly(conn->raw(), "main"), 0);
}

TEST_F(OpenConnection, ReadBackGoesThroughTheStatementCache) {
    auto conn = connection::open_connection(db_path());
    connection::read_diagnostics(*conn);
    connection::read_diagnostics(*conn);
    int prepared = 0;
    for (auto* st = sqlite3_next_stmt(conn->raw(), nullptr); st;
         st = sqlite3_next_stmt(conn->raw(), st)) {
        ++prepared;
    }
    EXPECT_EQ(prepared, 4);  // one per query, reused by the second read
}

TEST_F(OpenConnection, FileInAnotherJournalModeComesBackInWal) {
    {
        auto old = db::Connection::open(db_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        old->exec(
            "PRAGMA journal_mode = DELETE; CREATE TABLE t (x INTEGER);"
            "INSERT INTO t VALUES (1);");
        ASSERT_EQ(db::query_value<std::string>(*old, "PRAGMA journal_mode;"), "delete");
    }
    {
        auto conn = connection::open_connection(db_path());
        EXPECT_EQ(connection::read_diagnostics(*conn).journal_mode, "wal");
        EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT x FROM t"), 1);
    }
    // WAL is recorded in the file itself.
    auto plain = db::Connection::open(db_path(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db::query_value<std::string>(*plain, "PRAGMA journal_mode;"), "wal");
}

TEST_F(OpenConnection, FailuresAreTheSqliteErrors) {
    // A file where the folder should be.
    std::ofstream(dir.path() / "Devu") << "not a folder";
    try {
        connection::open_connection(dir.path() / "Devu" / "data.db");
        ADD_FAILURE() << "opened below a file";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::Database);
        EXPECT_EQ(e.sqlite_code(), SQLITE_CANTOPEN);
    }

    // A file that is not a database: the first pragma is refused.
    std::ofstream(db_path(), std::ios::binary) << std::string(8192, 'z');
    try {
        connection::open_connection(db_path());
        ADD_FAILURE() << "opened a non-database";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::Database);
        EXPECT_EQ(e.message(), "file is not a database");
    }
}

TEST_F(OpenConnection, NameBeginningWithFileIsNotAUri) {
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());
    try {
        auto conn = connection::open_connection("file:data.db?mode=ro");
        conn->exec("CREATE TABLE t (x INTEGER)");  // would fail on a read-only URI open
    } catch (...) {
        fs::current_path(cwd);
        throw;
    }
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(dir.path() / "file:data.db?mode=ro"));
    EXPECT_FALSE(fs::exists(dir.path() / "data.db"));
}

// A reader sees what the connection committed, writes nothing, and is only given where it can
// see the same state: not for a database without a file, nor inside a transaction.
TEST_F(OpenConnection, AReaderSeesTheCommittedFileAndWritesNothing) {
    auto conn = connection::open_connection(db_path());
    conn->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7);");
    auto reader = connection::open_reader(*conn);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(db::query_value<std::int64_t>(*reader, "SELECT x FROM t"), 7);
    EXPECT_EQ(sqlite3_db_readonly(reader->raw(), "main"), 1);
    EXPECT_EQ(sqlite3_db_mutex(reader->raw()), nullptr);
    EXPECT_THROW(reader->exec("INSERT INTO t VALUES (8)"), core::AppError);

    {
        db::Transaction tx(*conn);
        EXPECT_EQ(connection::open_reader(*conn), nullptr);
    }
    auto memory = connection::open_connection(":memory:");
    EXPECT_EQ(connection::open_reader(*memory), nullptr);
}

// A borrowed reader goes back to be lent again, open and seeing later commits; one is only
// lent for the file it reads, and none where a fresh reader would not be given.
TEST_F(OpenConnection, ABorrowedReaderIsLentAgainForItsOwnFileOnly) {
    const auto count = [](db::Connection& c) {
        return db::query_value<std::int64_t>(c, "SELECT COUNT(*) FROM t");
    };
    sqlite3* kept = nullptr;
    {
        auto conn = connection::open_connection(db_path());
        conn->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7);");
        {
            auto reader = connection::borrow_reader(*conn);
            ASSERT_TRUE(reader);
            EXPECT_EQ(count(*reader), 1);
            EXPECT_EQ(sqlite3_db_readonly((*reader).raw(), "main"), 1);
            kept = (*reader).raw();
        }
        conn->exec("INSERT INTO t VALUES (8)");
        {
            auto again = connection::borrow_reader(*conn);
            auto beside = connection::borrow_reader(*conn);
            ASSERT_TRUE(again && beside);
            EXPECT_EQ((*again).raw(), kept);
            EXPECT_NE((*beside).raw(), kept);
            EXPECT_EQ(count(*again), 2);
            EXPECT_EQ(count(*beside), 2);
        }
        db::Transaction tx(*conn);
        EXPECT_FALSE(connection::borrow_reader(*conn));
    }
    // Another file in the same place: the readers kept for the old one are not lent for it.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_path().string() + suffix);
    auto conn = connection::open_connection(db_path());
    conn->exec("CREATE TABLE t (x INTEGER);");
    auto reader = connection::borrow_reader(*conn);
    ASSERT_TRUE(reader);
    EXPECT_EQ(count(*reader), 0);

    auto memory = connection::open_connection(":memory:");
    EXPECT_FALSE(connection::borrow_reader(*memory));
}

// A long read through a lent reader (a year's report) leaves little of what it read in the
// process's memory while it is lent, and nothing once it is kept again; the kept reader still
// reads.
TEST_F(OpenConnection, AReaderKeepsLittleOfALongRead) {
    auto conn = connection::open_connection(db_path());
    conn->exec(
        "CREATE TABLE big (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
        "n WHERE i < 8000) INSERT INTO big SELECT randomblob(3000) FROM n;");
    constexpr int kLittle = 4 * 1024 * 1024;  // the file holds some 24 MB
    const auto read_all = [](db::Connection& c) {
        return db::query_value<std::int64_t>(c, "SELECT SUM(length(x)) FROM big");
    };
    sqlite3* kept = nullptr;
    {
        auto reader = connection::borrow_reader(*conn);
        ASSERT_TRUE(reader);
        EXPECT_EQ(read_all(*reader), 8000 * 3000);
        EXPECT_LT(test_support::cache_bytes(*reader), kLittle);
        kept = (*reader).raw();
    }
    {
        // Kept, it holds none of the pages it read (its cache alone would hold 2 MiB of them).
        auto idle = connection::borrow_reader(*conn);
        ASSERT_TRUE(idle);
        EXPECT_EQ((*idle).raw(), kept);
        EXPECT_LT(test_support::cache_bytes(*idle), 256 * 1024);
    }
    conn->exec("INSERT INTO big VALUES (randomblob(10))");
    auto again = connection::borrow_reader(*conn);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again).raw(), kept);
    EXPECT_LT(test_support::cache_bytes(*again), kLittle);
    EXPECT_EQ(read_all(*again), 8000 * 3000 + 10);
}

}  // namespace
