/*
 * Runs the SQLite wrapper against a real database file, made anew for each test. A connection
 * gives out cached statements, the db helpers bind and step SQL in one call, and engine failures
 * come back as core::AppError. The later tests check what a connection tells about writes: a
 * callback run for each row, and a journal that lists row ids from its construction until it is
 * asked. Many steps build on the rows the step before them left, so the order of statements and
 * cases matters.
 */
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "infrastructure/persistence/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace {

class SqliteLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn =
            db::Connection::open(dir.path() / "t.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // An INTEGER PRIMARY KEY is SQLite's rowid itself, so the first rows get 1, 2, 3 and the
        // journal test can expect those numbers. UNIQUE on name is the rule the failure test
        // breaks.
        conn->exec(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, v REAL, b BLOB);");
    }
    // Declared before conn and so destroyed after it: the connection goes first, while the
    // directory object still exists.
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
};

TEST_F(SqliteLayerTest, AnEmptyBlobStaysAnEmptyBlobNotNull) {
    // An empty vector may have a null data pointer, and sqlite3_bind_blob binds NULL when given
    // one. typeof tells the two apart, since a NULL would read as "null" here.
    db::run(*conn, "INSERT INTO t (name, b) VALUES ('empty', ?1)", std::vector<std::uint8_t>{});
    EXPECT_EQ(db::query_value<std::string>(*conn, "SELECT typeof(b) FROM t"), "blob");
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT length(b) FROM t"), 0);
}

TEST_F(SqliteLayerTest, BindsAndReadsEveryValueType) {
    // The leading zero byte would end the value at once if it were handled as a C string, and 255
    // is the top of the byte range.
    const std::vector<std::uint8_t> blob{0, 1, 255};
    db::run(*conn, "INSERT INTO t (name, v, b) VALUES (?1, ?2, ?3)", "قهوة", 2.5, blob);
    // An empty optional and db::null are two ways to bind NULL. The second row reads them back
    // through get_opt_double and is_null.
    db::run(*conn, "INSERT INTO t (name, v, b) VALUES (?1, ?2, ?3)", std::string("tea"),
            std::optional<double>{}, db::null);
    auto st = conn->cached("SELECT name, v, b FROM t ORDER BY id");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_text(0), "قهوة");
    EXPECT_DOUBLE_EQ(st.get_double(1), 2.5);
    EXPECT_EQ(st.get_blob(2), blob);
    ASSERT_TRUE(st.step());
    EXPECT_FALSE(st.get_opt_double(1).has_value());
    EXPECT_TRUE(st.is_null(2));
    EXPECT_FALSE(st.step());
}

TEST_F(SqliteLayerTest, CachedStatementCanBeUsedNestedAndAgain) {
    db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "a");
    db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "b");
    const std::string_view sql = "SELECT name FROM t WHERE id >= ?1 ORDER BY id";
    auto outer = conn->cached(sql);
    outer.bind(1, 1);
    std::vector<std::string> seen;
    // The outer query walks ids 1 and 2, while each inner one starts at id 2 and gives "b": "a" +
    // "b", then "b" + "b". If both shared one compiled statement, the inner bind and step would
    // disturb the outer walk.
    while (outer.step()) {
        auto inner = conn->cached(sql);  // same text while the outer one is in use
        inner.bind(1, 2);
        ASSERT_TRUE(inner.step());
        seen.push_back(outer.get_text(0) + inner.get_text(0));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "bb"}));
    // Handed back reset and unbound: a fresh use sees no old bindings.
    EXPECT_EQ(db::query_value<std::string>(*conn, sql, 1), "a");
    // The copies are kept and used again: three uses at once compile three, and no more.
    const auto compiled = [&] {
        // Walks the connection's own list of prepared statements, where a null start means the
        // first one, so idle cached copies are counted along with those in use.
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(conn->raw(), nullptr); s;
             s = sqlite3_next_stmt(conn->raw(), s))
            ++n;
        return n;
    };
    std::optional<int> after_first;
    for (int i = 0; i < 50; ++i) {
        // a and b are both held while query_value takes a third, which makes three uses at once.
        // The count is taken in the first round, after that third use, and 49 more rounds must not
        // raise it.
        auto a = conn->cached(sql);
        auto b = conn->cached(sql);
        EXPECT_EQ(db::query_value<std::string>(*conn, sql, 2), "b");
        if (!after_first) after_first = compiled();
    }
    EXPECT_EQ(compiled(), after_first);
    // The temporary is handed back at the end of this statement. The pointer is kept only to
    // compare it with the one the next use gets.
    const sqlite3_stmt* once = conn->cached(sql).raw();
    EXPECT_EQ(conn->cached(sql).raw(), once) << "handed back, then taken again";
}

TEST_F(SqliteLayerTest, FailuresCarryEngineTextAndCodes) {
    db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "dup");
    try {
        db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "dup");
        FAIL();
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Database error: UNIQUE constraint failed: t.name");
        // The extended code holds the primary one in its low byte: 2067 is 8 * 256 + 19, and 19 is
        // SQLITE_CONSTRAINT.
        EXPECT_EQ(e.sqlite_code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.sqlite_extended_code(), SQLITE_CONSTRAINT_UNIQUE);
    }
    // A syntax error shows up while compiling, the second CREATE TABLE because t already exists;
    // both must arrive as the same exception type.
    EXPECT_THROW(conn->prepare("SELEC nothing"), core::AppError);
    EXPECT_THROW(conn->exec("CREATE TABLE t (x);"), core::AppError);
}

TEST_F(SqliteLayerTest, TransactionRollsBackUnlessCommitted) {
    {
        db::Transaction tx(*conn);
        db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "lost");
        EXPECT_TRUE(conn->in_transaction());
    }
    EXPECT_FALSE(conn->in_transaction());
    try {
        db::Transaction tx(*conn);
        db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "lost too");
        // Any AppError will do here. It leaves the block by unwinding, so the transaction's
        // destructor has to roll back while an exception is in flight.
        throw core::AppError::InvalidQuantity();
    } catch (const core::AppError&) {
    }
    {
        db::Transaction tx(*conn);
        db::run(*conn, "INSERT INTO t (name) VALUES (?1)", "kept");
        tx.commit();
    }
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM t"), 1);
    EXPECT_EQ(db::query_value<std::string>(*conn, "SELECT name FROM t"), "kept");
}

// Each row a statement writes in the watched table is told as it is written, a rolled-back one
// too; other tables and reads are not, and an ended watch tells nothing.
TEST_F(SqliteLayerTest, AWatchIsToldOfEachRowWrittenInItsTable) {
    conn->exec("CREATE TABLE other (id INTEGER PRIMARY KEY)");
    int told = 0;
    conn->watch_table("t", [&] { ++told; });
    struct Case {
        const char* sql;
        int rows;
    } cases[] = {
        {"INSERT INTO t (name) VALUES ('a'), ('b')", 2},
        {"UPDATE t SET v = 1", 2},
        {"UPDATE t SET v = 2 WHERE name = 'none'", 0},
        {"SELECT * FROM t", 0},
        {"INSERT INTO other DEFAULT VALUES", 0},
        {"BEGIN; INSERT INTO t (name) VALUES ('c'); ROLLBACK", 1},
        {"DELETE FROM t WHERE name = 'a'", 1},
    };
    // The cases run in order on one table: the first leaves rows a and b, so the plain UPDATE
    // writes two. The ROLLBACK takes c away again, though its insert was told, and the last case
    // finds one row named a.
    for (const auto& c : cases) {
        told = 0;
        conn->exec(c.sql);
        EXPECT_EQ(told, c.rows) << c.sql;
    }
    // An empty callback ends the watch.
    conn->watch_table("t", nullptr);
    told = 0;
    conn->exec("INSERT INTO t (name) VALUES ('d')");
    EXPECT_EQ(told, 0);
}

// The rows this connection wrote to the table since the journal began, rolled back or not, and
// none of another table; nothing at all where a write may have passed the hook: another
// connection's commit, a schema change, a copy restored into the file, a table SQLite may
// empty at one stroke. The table watch goes on beside it.
TEST_F(SqliteLayerTest, WrittenRowsNameEachRowWrittenOrNothingWhenOneMayHavePassedUnseen) {
    conn->exec(
        "PRAGMA foreign_keys = ON; CREATE TABLE child (id INTEGER PRIMARY KEY, t_id INTEGER "
        "REFERENCES t(id)); CREATE TABLE other (id INTEGER PRIMARY KEY); CREATE TABLE lone (id "
        "INTEGER PRIMARY KEY)");
    using Rows = std::optional<std::vector<std::int64_t>>;
    const auto other_connection = [&](const char* sql) {
        auto second = db::Connection::open(dir.path() / "t.db", SQLITE_OPEN_READWRITE);
        second->exec(sql);
    };
    // Overwrites the whole database with one that holds only t, so child, other and lone are gone
    // afterwards. This case must therefore stay last, and child is created again after the loop.
    const auto restore = [&] {
        const auto copy_path = dir.path() / "copy.db";
        auto copy = db::Connection::open(copy_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copy->exec(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, v REAL, b BLOB);"
            "INSERT INTO t (name) VALUES ('copied')");
        sqlite3_backup* b = sqlite3_backup_init(conn->raw(), "main", copy->raw(), "main");
        ASSERT_NE(b, nullptr);
        // A step of -1 copies all pages in one go, so SQLITE_DONE is expected at once.
        EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
        sqlite3_backup_finish(b);
    };
    // An empty list means that nothing was written to the table, nullopt that the journal cannot
    // say. Every round starts from ids 1 to 3, so a new row gets 4. Ids come back in ascending
    // order, not in order of writing: 'd' (4) goes in before 'a' (1) is deleted, yet {1, 4} is
    // expected. Deleting all of t goes row by row because child refers to it, while SQLite may
    // clear lone without calling the update hook.
    struct Case {
        const char* what;
        const char* table;
        std::function<void()> write;
        Rows rows;
    } cases[] = {
        {"an update", "t", [&] { conn->exec("UPDATE t SET v = 1 WHERE name = 'b'"); }, {{2}}},
        {"inserts and a delete",
         "t",
         [&] { conn->exec("INSERT INTO t (name) VALUES ('d'); DELETE FROM t WHERE name = 'a'"); },
         {{1, 4}}},
        {"a rolled-back insert",
         "t",
         [&] { conn->exec("BEGIN; INSERT INTO t (name) VALUES ('e'); ROLLBACK"); },
         {{4}}},
        {"the whole table deleted", "t", [&] { conn->exec("DELETE FROM t"); }, {{1, 2, 3}}},
        {"another table only", "t", [&] { conn->exec("INSERT INTO other DEFAULT VALUES"); }, {{}}},
        {"a read only", "t", [&] { conn->exec("SELECT * FROM t"); }, {{}}},
        {"another connection's commit", "t",
         [&] { other_connection("UPDATE t SET v = 3 WHERE name = 'c'"); }, std::nullopt},
        {"another connection's write elsewhere", "t",
         [&] { other_connection("INSERT INTO other DEFAULT VALUES"); }, std::nullopt},
        {"a schema change", "t", [&] { conn->exec("CREATE TABLE later (id INTEGER)"); },
         std::nullopt},
        {"a table no foreign key refers to", "lone",
         [&] { conn->exec("INSERT INTO lone DEFAULT VALUES"); }, std::nullopt},
        {"a copy restored into the file", "t", restore, std::nullopt},
    };
    int watched = 0;
    conn->watch_table("t", [&] { ++watched; });
    for (const auto& c : cases) {
        // Must run before the journal is made, or these writes would be listed and dropping later
        // would count as a schema change.
        conn->exec(
            "DROP TABLE IF EXISTS later; DELETE FROM t; INSERT INTO t (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        const db::WrittenRows written(*conn, c.table);
        c.write();
        EXPECT_EQ(written.since(*conn), c.rows) << c.what;
    }
    EXPECT_GT(watched, 0) << "the table watch is told beside the journals";

    // A journal let go is dropped at the next write; the one still held goes on.
    conn->exec(
        "CREATE TABLE child (id INTEGER PRIMARY KEY, t_id INTEGER REFERENCES t(id)); DELETE FROM "
        "t; INSERT INTO t (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    // Held by pointer so that it outlives the scoped journal on the same table, whose end must not
    // stop this one.
    auto kept = std::make_unique<db::WrittenRows>(*conn, "t");
    { const db::WrittenRows gone(*conn, "t"); }
    conn->exec("UPDATE t SET v = 5");
    EXPECT_EQ(kept->since(*conn), Rows({{1, 2, 3}}));
}

}  // namespace
