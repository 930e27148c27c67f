/*
 * Checks how the database is brought up under a private data folder and how its health is then
 * reported. init_database yields either a result holding the open connection or an error text; the
 * tests compare that text and the Bootstrap lines written to the log on the way. The failure cases
 * prepare a broken folder or file first and then start normally. Connections used for preparation
 * are closed before the start under test.
 */
#include "infrastructure/persistence/bootstrap.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The scoped data home gives each test its own application folder, which does not exist until
// init_database or the test itself creates it.
class Bootstrap : public ::testing::Test {
protected:
    fs::path db_path() const { return home.app_dir() / "data.db"; }

    // The Bootstrap lines of the structured log, in order.
    std::vector<std::string> bootstrap_log() const {
        std::vector<std::string> out;
        // If the log does not exist the stream fails to open, the loop is skipped and the list
        // stays empty. A line that is not valid JSON makes parse throw and fails the test.
        std::ifstream in(home.app_dir() / "devu_forensic.log");
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line);
            if (j["component"] == "Bootstrap") {
                out.push_back(j["operation"].get<std::string>() + ": " +
                              j["details"].get<std::string>());
            }
        }
        return out;
    }

    test_support::ScopedDataHome home;
};

TEST_F(Bootstrap, FirstStartCreatesTheFileAndLaterStartsApplyNothing) {
    const auto all = migration::migration_list().size();
    // Makes sure the folder and file found later were created by init_database.
    ASSERT_FALSE(fs::exists(home.app_dir()));
    {
        // The block closes this connection before the second start, which then finds a complete
        // file with no migration pending.
        auto opened = init_database();
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_TRUE(fs::is_regular_file(db_path()));
        EXPECT_EQ(migration::applied_versions(*opened->conn).size(), all);
        // The migrations checked the file before their commit.
        EXPECT_FALSE(opened->integrity_check.has_value());
    }
    {
        auto opened = init_database();
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Nothing was pending: the check of the file is start-up's to run.
        EXPECT_TRUE(opened->integrity_check.has_value());
    }
    // Both starts must log the opening before the migration total: the first total equals the
    // whole list, the second is 0.
    const auto opening = "init_database: Opening SQLite database at " + db_path().string();
    EXPECT_THAT(
        bootstrap_log(),
        ElementsAre(
            opening,
            fmt::format("migrations_applied: Total migrations applied this session: {}", all),
            opening, "migrations_applied: Total migrations applied this session: 0"));
}

TEST_F(Bootstrap, HealthOfAFreshlyStartedFile) {
    auto opened = init_database();
    ASSERT_TRUE(opened.has_value()) << opened.error();

    const auto h = persistence::database_health(*opened->conn);
    EXPECT_TRUE(h.is_healthy);
    EXPECT_EQ(h.journal_mode, "wal");
    EXPECT_TRUE(h.foreign_keys_enabled);
    EXPECT_EQ(h.busy_timeout_ms, 5000);
    EXPECT_EQ(h.synchronous_mode, 2);  // FULL
    const auto all = migration::migration_list().size();
    EXPECT_EQ(h.applied_migrations_count, all);
    EXPECT_EQ(h.database_path, db_path().string());

    // Rows of a later release count; switched-off enforcement is unhealthy.
    auto& conn = *opened->conn;
    db::run(conn, "INSERT INTO schema_migrations (version, name) VALUES (?1, 'later')",
            static_cast<std::int64_t>(all + 1));
    EXPECT_EQ(persistence::database_health(conn).applied_migrations_count, all + 1);
    // SQLite keeps this setting per connection and ignores the change inside a transaction, so it
    // is issued on the connection being examined, outside one.
    conn.exec("PRAGMA foreign_keys = OFF;");
    const auto off = persistence::database_health(conn);
    EXPECT_FALSE(off.is_healthy);
    EXPECT_FALSE(off.foreign_keys_enabled);
}

// This file is opened without init_database, so no migration has run; the report must then give a
// count of 0 instead of failing.
TEST_F(Bootstrap, HealthOfAnEmptyFileIsNotHealthy) {
    test_support::TempDir dir;
    auto conn = connection::open_connection(dir.path() / "empty.db");
    const auto h = persistence::database_health(*conn);
    EXPECT_EQ(h.applied_migrations_count, 0u);
    EXPECT_FALSE(h.is_healthy);
}

TEST_F(Bootstrap, FileNamedLikeTheFolderCannotBeOpened) {
    // Creates only the parent, leaving the folder's own name free for the plain file written next.
    fs::create_directories(home.app_dir().parent_path());
    std::ofstream(home.app_dir()) << "not a folder";

    const auto conn = init_database();
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error(), "Failed to open SQLite database: unable to open database file");
}

TEST_F(Bootstrap, UnresolvableFolderIsAPathError) {
    test_support::TempDir dir;
    // A folder cannot be created below a regular file, so this forces the path step to fail before
    // any database is opened. Only the start of the message is compared, since the rest depends on
    // the system.
    std::ofstream(dir.path() / "file") << "x";
    test_support::ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "file" / "below").string());

    const auto conn = init_database();
    ASSERT_FALSE(conn.has_value());
    EXPECT_THAT(
        conn.error(),
        StartsWith("Path resolution failed: Failed to create application data directory: "));
}

TEST_F(Bootstrap, RefusedMigrationClosesTheFileAndNamesTheFault) {
    {
        fs::create_directories(home.app_dir());
        auto conn = connection::open_connection(db_path());
        // Stops after the first 37 migrations, so that v38 is the next one init_database tries.
        migration::apply_pending(*conn, migration::migration_list().first(37));
        // Repeating the two values permits nothing new but changes the text of the constraint, and
        // v38 refuses a CHECK whose text it does not expect.
        const migration::CheckRewrite twice{"payments", "'WALLET', 'ONLINE_PAID'",
                                            "'WALLET', 'ONLINE_PAID', 'WALLET', 'ONLINE_PAID'"};
        migration::rewrite_table_check(*conn, 0, "'NO_SUCH_MARKER'", {&twice, 1});
    }
    const auto conn = init_database();
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error(), "Failed to apply migrations: v38: unexpected CHECK in table payments");
    // The opening line stands alone: a refused migration must not log a total.
    EXPECT_THAT(bootstrap_log(), ElementsAre(HasSubstr("Opening SQLite database at ")));
}

}  // namespace
