/*
 * Tests restoring a backup over the live database and what remains when that fails. The fixture
 * takes a copy and then adds a user, so that user's presence tells live data from restored data. A
 * restore checks the caller and the file, writes a PRE_RESTORE safety copy, and copies the backup
 * into the live file, bringing an older schema up to date. The tests stop this path at different
 * points and check the message, the live rows, the session and the files left in the folder.
 */
#include "application/backup/restore.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "support/fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Expected both for a file that is no database and for a sound database that belongs to another
// application.
constexpr const char* kNotOurs = "الملف ده مش نسخة احتياطية من TALVIK Café.";

class RestoreBackupTest : public test_support::MigratedFile {
protected:
    // The order matters. The owner and the session exist before the copy, so they are inside it,
    // while the user "after" is only in the live data. A restore therefore brings the session row
    // back with the copy and has to clear it itself.
    RestoreBackupTest() {
        owner_id = add_user("owner", "OWNER");
        token = open_session(owner_id);
        backup_file = backup::create_backup(*conn, folder(), "manual");
        add_user("after", "CASHIER");  // what the restore takes away
    }

    fs::path folder() const { return home.documents() / "TALVIK Backups"; }

    // Changes the copy through a connection of its own, which closes on return, so the restore
    // that follows reads a finished file. Without SQLITE_OPEN_CREATE a wrong path fails instead of
    // making an empty database.
    void edit_backup(const std::string& sql) {
        auto c = db::Connection::open(backup_file.path, SQLITE_OPEN_READWRITE);
        c->exec(sql);
    }

    // Kinds in listing order, newest first. A safety copy made in the same second as the manual
    // one still comes first, because equal times fall back to descending names.
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const auto& e : backup::list_backups(folder())) out.push_back(e.kind);
        return out;
    }

    std::string restore_text(const fs::path& file) {
        return test_support::error_text(
            [&] { backup::restore_backup(*conn, file, folder(), caller(owner_id)); });
    }

    std::int64_t owner_id = 0;
    std::string token;
    backup::BackupEntryDto backup_file;
};

TEST_F(RestoreBackupTest, BringsTheDataBackAndEndsEverySession) {
    // A change after the copy to what the copy holds: the restore must bring the copy's own
    // row back, not only drop what came later.
    db::run(*conn, "UPDATE users SET username = 'renamed' WHERE id = ?1", owner_id);
    const auto safety = backup::restore_backup(*conn, backup_file.path, folder(), caller(owner_id));
    EXPECT_EQ(safety.kind, "PRE_RESTORE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'after'"), 0);
    EXPECT_EQ(
        db::query_value<std::string>(*conn, "SELECT username FROM users WHERE id = ?1", owner_id),
        "owner");
    // The copy itself held the owner's session, so an empty table shows that the restore also
    // removes sessions that arrive with the copied data.
    EXPECT_EQ(count("user_sessions"), 0);
    EXPECT_NE(session_state(token), "valid");
    EXPECT_EQ(kinds(), (std::vector<std::string>{"PRE_RESTORE", "MANUAL"}));

    // The safety copy undoes the restore.
    backup::restore_backup(*conn, safety.path, folder(), caller(owner_id));
    // The safety copy was taken just before the first restore, so it holds both the extra user and
    // the new name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'after'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'renamed'"), 1);
    // The second restore made a safety copy too: one MANUAL and two PRE_RESTORE.
    EXPECT_EQ(kinds().size(), 3u);
}

// Copies are plain rollback-journal files, and what opening an older WAL-flagged copy leaves
// beside it goes: checking, restoring and retention leave only backups in the folder.
TEST_F(RestoreBackupTest, LeavesNoSideFilesBehind) {
    // A copy as an older version made it: the live pages with their WAL flag.
    const fs::path older = folder() / "talvik-devu-20240101-000000-auto.db";
    {
        // The backup API copies pages as they are, header included, which is how the WAL flag gets
        // into this file. A step of -1 copies all pages in one call. The block closes the
        // connection before the file is used again.
        auto dest = db::Connection::open(older, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* job = sqlite3_backup_init(dest->raw(), "main", conn->raw(), "main");
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(sqlite3_backup_step(job, -1), SQLITE_DONE);
        sqlite3_backup_finish(job);
    }
    // Together with the 2024 copy and the automatic one made below there are ten automatic files,
    // enough for the retention rule to pick one: 2 January 2023, which shares its ISO week with
    // the newer 3 January. The contents don't matter, since listing goes by name.
    for (int i = 1; i <= 8; ++i)
        std::ofstream(folder() / ("talvik-devu-2023010" + std::to_string(i) + "-000000-auto.db"))
            << "x";
    const fs::path bad = folder() / "talvik-devu-20240515-083000-manual.db";
    std::ofstream(bad) << "not a database at all, but long enough to look like a file";

    // The mode is stored in the file header. "delete" means the copy carries no WAL flag, so
    // opening it needs no -wal or -shm file beside it.
    EXPECT_EQ(
        db::query_value<std::string>(*db::Connection::open(backup_file.path, SQLITE_OPEN_READONLY),
                                     "PRAGMA journal_mode"),
        "delete");
    backup::validate_backup_file(backup_file.path);
    backup::validate_backup_file(older);
    EXPECT_EQ(restore_text(bad), kNotOurs);
    backup::restore_backup(*conn, older, folder(), caller(owner_id));
    backup::restore_backup(*conn, backup_file.path, folder(), caller(owner_id));
    ASSERT_TRUE(backup::run_auto_backup(*conn, folder()).has_value());
    // A leftover -wal, -shm, -journal or partial file fails here, because just the .db extension
    // and the owner file are accepted.
    for (const auto& e : fs::directory_iterator(folder()))
        EXPECT_TRUE(e.path().filename().string().ends_with(".db") ||
                    e.path().filename() == backup::kOwnerFile)
            << e.path();
}

// A copy into the live file that fails (another connection holds the write lock) leaves the
// live data as it was and names the safety copy.
TEST_F(RestoreBackupTest, AFailedCopyKeepsTheLiveData) {
    const auto owner = caller(owner_id);
    // Without a wait the lock is reported at once instead of after the timeout.
    conn->exec("PRAGMA busy_timeout = 0");
    auto other = db::Connection::open(db_path(), SQLITE_OPEN_READWRITE);
    // Takes the write lock without changing anything. Reading stays possible, so the safety copy
    // succeeds and the failure falls on the copy into the live file.
    other->exec("BEGIN IMMEDIATE");
    const std::string text = test_support::error_text(
        [&] { backup::restore_backup(*conn, backup_file.path, folder(), owner); });
    other->exec("ROLLBACK");
    const auto listed = backup::list_backups(folder());
    ASSERT_EQ(listed.front().kind, "PRE_RESTORE") << text;
    EXPECT_EQ(text, "فشل الاسترجاع: database is locked. بياناتك الحالية محفوظة في " +
                        listed.front().file_name);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'after'"), 1);
    EXPECT_EQ(session_state(token), "valid");
}

// A step that fails says why in the engine's words, not the empty message it leaves behind.
TEST_F(RestoreBackupTest, AFailedStepNamesTheEngineReason) {
    // A read-only connection can still be the source of the safety copy. The first write to the
    // live file is what fails.
    auto read_only = db::Connection::open(db_path(), SQLITE_OPEN_READONLY);
    const std::string text = test_support::error_text(
        [&] { backup::restore_backup(*read_only, backup_file.path, folder(), caller(owner_id)); });
    const auto listed = backup::list_backups(folder());
    ASSERT_EQ(listed.front().kind, "PRE_RESTORE") << text;
    EXPECT_EQ(text,
              "فشل الاسترجاع: attempt to write a readonly database. بياناتك الحالية محفوظة في " +
                  listed.front().file_name);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'after'"), 1);
}

TEST_F(RestoreBackupTest, FailedSchemaUpdatePutsTheCurrentDataBack) {
    // The backup claims an older schema, and the migration that it lacks cannot be applied.
    edit_backup(
        "DELETE FROM schema_migrations WHERE version = (SELECT MAX(version) FROM "
        "schema_migrations); PRAGMA foreign_keys = OFF; INSERT INTO user_sessions (token, "
        "user_id, expires_at) VALUES ('orphan', 999, '2999-01-01 00:00:00')");
    // The edit above removes the newest version row, so the copy looks one migration behind.
    // Foreign keys are switched off there because the added session points to user 999, who
    // doesn't exist. The live versions are noted here to show later that they are unchanged.
    const auto versions = migration::applied_versions(*conn);
    const std::string text = restore_text(backup_file.path);
    // Just the two ends are compared, since the middle carries the reason the migration gave.
    EXPECT_TRUE(text.starts_with("تحديث النسخة فشل: ")) << text;
    EXPECT_TRUE(text.ends_with("بياناتك رجعت زي ما كانت قبل الاسترجاع.")) << text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'after'"), 1);
    EXPECT_EQ(migration::applied_versions(*conn), versions);
    EXPECT_EQ(session_state(token), "valid") << "nothing was restored";
}

TEST_F(RestoreBackupTest, RefusesFilesItCannotTrust) {
    const fs::path text_file = folder() / "talvik-devu-20240515-083000-manual.db";
    std::ofstream(text_file) << "not a database at all, but long enough to look like a file";
    const fs::path other_app = folder() / "talvik-devu-20240515-083001-manual.db";
    // Has tables with familiar names, which must not be enough to pass as one of our backups.
    db::Connection::open(other_app, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        ->exec("CREATE TABLE users (id INTEGER); CREATE TABLE products (id INTEGER)");
    struct Case {
        std::string what;
        fs::path file;
        std::string text;
    };
    const std::vector<Case> cases{
        {"missing", folder() / "gone.db", "الملف ده مش نسخة احتياطية صالحة."},
        {"a text file", text_file, kNotOurs},
        {"another application's database", other_app, kNotOurs},
    };
    for (const auto& c : cases) EXPECT_EQ(restore_text(c.file), c.text) << c.what;

    // A version above any the program knows marks the copy as coming from a newer release.
    edit_backup("INSERT INTO schema_migrations (version, name) VALUES (100000, 'from_a_newer')");
    EXPECT_EQ(restore_text(backup_file.path),
              "النسخة دي متاخدة من إصدار أحدث من البرنامج. حدّث البرنامج الأول وبعدين استرجعها.");

    // The file is still the too-new one from the step above, yet the message is about the role:
    // the caller is checked before the file.
    const auto cashier = add_user("cash", "CASHIER");
    EXPECT_EQ(test_support::error_text([&] {
                  backup::restore_backup(*conn, backup_file.path, folder(), caller(cashier));
              }),
              "Access denied: Owner privilege required for this operation");
    // The three are the fixture's copy and the two bad files, which are listed because listing
    // doesn't look inside.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"MANUAL", "MANUAL", "MANUAL"}))
        << "no safety copy for a refused file";
    EXPECT_EQ(session_state(token), "valid");
}

TEST_F(RestoreBackupTest, DamagedFileIsRefused) {
    // Overwrite a page in the middle of a table's b-tree with noise.
    edit_backup(
        "CREATE TABLE filler (x BLOB); INSERT INTO filler SELECT zeroblob(3000) FROM "
        "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "SELECT i FROM n)");
    {
        // Opening for both reading and writing keeps the contents; writing alone would truncate
        // the file.
        std::fstream f(backup_file.path, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(backup_file.path));
        // Each 3000-byte row needs a page of its own, so the end of the file belongs to the filler
        // table. With 4096-byte pages the noise starts 8 bytes into the third page from the end
        // and stays inside it. The file header is untouched, so the file still opens as ours and
        // is refused as damaged, not as foreign.
        f.seekp(size - 4096 * 3 + 8);
        const std::string noise(2000, '\x7f');
        f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    EXPECT_EQ(restore_text(backup_file.path), "النسخة الاحتياطية دي تالفة ومينفعش تتسترجع.");
}

}  // namespace
