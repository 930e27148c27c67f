#include <optional>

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
        conn->exec(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, v REAL, b BLOB);");
    }
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
};

TEST_F(SqliteLayerTest, AnEmptyBlobStaysAnEmptyBlobNotNull) {
    db::run(*conn, "INSERT INTO t (name, b) VALUES ('empty', ?1)", std::vector<std::uint8_t>{});
    EXPECT_EQ(db::query_value<std::string>(*conn, "SELECT typeof(b) FROM t"), "blob");
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT length(b) FROM t"), 0);
}

TEST_F(SqliteLayerTest, BindsAndReadsEveryValueType) {
    const std::vector<std::uint8_t> blob{0, 1, 255};
    db::run(*conn, "INSERT INTO t (name, v, b) VALUES (?1, ?2, ?3)", "قهوة", 2.5, blob);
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
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(conn->raw(), nullptr); s;
             s = sqlite3_next_stmt(conn->raw(), s))
            ++n;
        return n;
    };
    std::optional<int> after_first;
    for (int i = 0; i < 50; ++i) {
        auto a = conn->cached(sql);
        auto b = conn->cached(sql);
        EXPECT_EQ(db::query_value<std::string>(*conn, sql, 2), "b");
        if (!after_first) after_first = compiled();
    }
    EXPECT_EQ(compiled(), after_first);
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
        EXPECT_EQ(e.sqlite_code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.sqlite_extended_code(), SQLITE_CONSTRAINT_UNIQUE);
    }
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
    for (const auto& c : cases) {
        told = 0;
        conn->exec(c.sql);
        EXPECT_EQ(told, c.rows) << c.sql;
    }
    conn->watch_table("t", nullptr);
    told = 0;
    conn->exec("INSERT INTO t (name) VALUES ('d')");
    EXPECT_EQ(told, 0);
}

}  // namespace
