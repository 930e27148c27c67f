// Zone runs: these cases read or write local days and times.
#include "application/backup/create.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "application/backup/files.hpp"
#include "application/common/durable.hpp"
#include "commands/framework/app_state.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "support/fixture.hpp"
#include "support/page_cache.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class CreateBackupTest : public test_support::MigratedFile {
protected:
    fs::path folder() const { return home.documents() / "TALVIK Backups"; }
    // What the folder holds besides the file that names its data folder.
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().filename() != backup::kOwnerFile) out.push_back(e.path());
        return out;
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : backup::list_backups(folder())) out.push_back(e.file_name);
        return out;
    }

    // Enough pages for a copy to take many steps.
    void fill(db::Connection& c, int rows) {
        c.exec("CREATE TABLE IF NOT EXISTS bulk (id INTEGER PRIMARY KEY, payload BLOB)");
        db::Transaction tx(c);
        for (int i = 0; i < rows; ++i)
            db::run(c, "INSERT INTO bulk (payload) VALUES (zeroblob(4000))");
        tx.commit();
    }
};

std::int64_t count_in(const fs::path& file, const std::string& sql) {
    auto c = db::Connection::open(file, SQLITE_OPEN_READONLY);
    return db::query_value<std::int64_t>(*c, sql).value_or(-1);
}

std::string stamp(time_text::Clock::time_point t) {
    const auto l = time_text::local_date_time(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", l.hour, l.minute, l.second);
    return l.date.substr(0, 4) + l.date.substr(5, 2) + l.date.substr(8, 2) + "-" + buf;
}

TEST_F(CreateBackupTest, CopiesIntoAPrivateNamedFileAndNeverOverwrites) {
    const auto at = sys_days{2024y / May / 15} + 8h + 30min;
    time_text::FixedClock clock(at);
    add_user("owner", "OWNER");
    ASSERT_EQ(backup::prepare_folder(folder()), std::nullopt);
    // A hand-made file with the first name is left alone; the copies take the next seconds.
    const auto taken = folder() / ("talvik-devu-" + stamp(at) + "-manual.db");
    std::ofstream(taken) << "hand-made";
    const auto first = backup::create_backup(*conn, folder(), "manual");
    const auto second = backup::create_backup(*conn, folder(), "manual");
    EXPECT_EQ(first.file_name, "talvik-devu-" + stamp(at + 1s) + "-manual.db");
    EXPECT_EQ(second.file_name, "talvik-devu-" + stamp(at + 2s) + "-manual.db");
    EXPECT_EQ(fs::file_size(taken), 9u);
    EXPECT_EQ(second.kind, "MANUAL");
    EXPECT_EQ(second.created_at.substr(0, 10), time_text::local_date_time(at).date);
    EXPECT_EQ(count_in(second.path, "SELECT COUNT(*) FROM users"), 1);
    struct stat st {};
    ASSERT_EQ(::stat(second.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(second.size_bytes, static_cast<std::uint64_t>(st.st_size));
    EXPECT_EQ(names().size(), 3u);
    for (const auto& e : fs::directory_iterator(folder())) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "no partial copy left";
    }
}

// A copy in one step (a safety copy, the day's first) reads the file through a cache sized for
// one pass, and the connection has its own size back afterwards.
TEST_F(CreateBackupTest, ACopyInOneStepLeavesTheConnectionsCacheAsItWas) {
    fill(*conn, 2000);  // some 8 MB
    const auto own = connection::open_connection(db_path());
    const auto size = db::query_value<std::int64_t>(*own, "PRAGMA cache_size");
    const auto made = backup::create_backup(*own, folder(), "manual");
    EXPECT_EQ(count_in(made.path, "SELECT COUNT(*) FROM bulk"), 2000);
    EXPECT_LT(test_support::cache_bytes(*own), 1024 * 1024);
    EXPECT_EQ(db::query_value<std::int64_t>(*own, "PRAGMA cache_size"), size);
}

// A copy is answered only once its name is on the disk: the file flushed, renamed, and the
// rename flushed into the folder, which itself was flushed into its parent when made.
TEST_F(CreateBackupTest, TheCopyAndItsNameAreFlushedBeforeTheAnswer) {
    std::vector<std::string> steps;
    durable::observe([&](std::string_view step, const fs::path& path) {
        steps.push_back(std::string(step) + " " + path.string());
    });
    const auto entry = backup::create_backup(*conn, folder(), "manual");
    durable::observe({});
    ASSERT_GE(steps.size(), 4u);
    EXPECT_NE(
        std::find(steps.begin(), steps.end() - 3, "sync_folder " + folder().parent_path().string()),
        steps.end() - 3)
        << "the new folder is flushed into its parent";
    // The copy's own partial file: its target's name, a part of its own, and the ending.
    const std::string flushed = *(steps.end() - 3);
    const std::string partial_start = "sync_file " + (folder() / ("." + entry.file_name)).string();
    EXPECT_TRUE(flushed.starts_with(partial_start + ".") && flushed.ends_with(".partial") &&
                flushed.size() == partial_start.size() + 7 + 8)
        << flushed;
    EXPECT_EQ(
        std::vector<std::string>(steps.end() - 2, steps.end()),
        (std::vector<std::string>{"rename " + entry.path, "sync_folder " + folder().string()}));
}

// The copy's own file cannot be made (here its name is one the file system refuses): the
// failure names why, and nothing is listed.
TEST_F(CreateBackupTest, ACopyThatCannotBeWrittenIsReported) {
    // The backup's own name fits; its partial file's longer name does not.
    const std::string label(220, 'x');
    EXPECT_EQ(test_support::error_text([&] { backup::create_backup(*conn, folder(), label); }),
              "فشل أخذ النسخة الاحتياطية: File name too long");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(entries(), std::vector<fs::path>{});
}

// What other copies are writing (another program on the same folder, or one cut off before
// its rename) is never touched: a copy that fails halfway removes its own partial file only.
TEST_F(CreateBackupTest, ACopyRemovesOnlyItsOwnPartialFile) {
    fill(*conn, 500);
    const auto at = sys_days{2024y / May / 15} + 8h + 30min;
    time_text::FixedClock clock(at);
    ASSERT_EQ(backup::prepare_folder(folder()), std::nullopt);
    const std::string base = ".talvik-devu-" + stamp(at) + "-manual.db";
    const std::vector<fs::path> others{folder() / (base + ".partial"),
                                       folder() / (base + ".Ab12Cd.partial")};
    for (const auto& other : others) std::ofstream(other) << "another copy's pages";

    app::DbHandle db(std::move(conn));
    int steps = 0;
    backup::between_steps([&] {
        if (++steps == 3) throw std::runtime_error("cut off");
    });
    EXPECT_THROW(backup::create_backup_stepwise(backup::paced(db.with_lock()), folder(), "manual"),
                 std::runtime_error);
    backup::between_steps({});
    std::vector<fs::path> left = entries();
    std::sort(left.begin(), left.end());
    auto expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "the failed copy left nothing of its own";

    const auto made =
        backup::create_backup_stepwise(backup::paced(db.with_lock()), folder(), "manual");
    EXPECT_EQ(made.file_name, "talvik-devu-" + stamp(at) + "-manual.db");
    for (const auto& other : others) EXPECT_EQ(fs::file_size(other), 20u) << other;
    auto copy = db::Connection::open(made.path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(db::query_value<std::string>(*copy, "PRAGMA integrity_check"), "ok");
}

// The backups folder serves every data folder of the user: another's copy of the same second
// and kind, finished while this one was being written, keeps its name and its bytes, and this
// one takes the next second's name.
TEST_F(CreateBackupTest, ANameTakenDuringTheCopyIsNotWrittenOver) {
    fill(*conn, 500);
    const auto at = sys_days{2024y / May / 15} + 8h + 30min;
    time_text::FixedClock clock(at);
    const auto taken = folder() / ("talvik-devu-" + stamp(at) + "-manual.db");
    app::DbHandle db(std::move(conn));
    backup::between_steps([&] {
        if (!fs::exists(taken)) std::ofstream(taken) << "another data folder's copy";
    });
    const auto made =
        backup::create_backup_stepwise(backup::paced(db.with_lock()), folder(), "manual");
    backup::between_steps({});
    EXPECT_EQ(made.file_name, "talvik-devu-" + stamp(at + 1s) + "-manual.db");
    EXPECT_EQ(fs::file_size(taken), 26u);
    auto copy = db::Connection::open(made.path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(db::query_value<std::string>(*copy, "PRAGMA integrity_check"), "ok");
}

// A step that fails says why in the engine's words, not the empty message it leaves behind:
// here the folder is removed under the copy after its first step.
TEST_F(CreateBackupTest, AFailedStepNamesTheEngineReason) {
    fill(*conn, 2000);
    app::DbHandle db(std::move(conn));
    bool removed = false;
    backup::between_steps([&] {
        if (!removed) removed = fs::remove_all(folder()) > 0;
    });
    const std::string text = test_support::error_text(
        [&] { backup::create_backup_stepwise(backup::paced(db.with_lock()), folder(), "manual"); });
    backup::between_steps({});
    EXPECT_TRUE(removed);
    EXPECT_EQ(text, "فشل أخذ النسخة الاحتياطية: disk I/O error");
}

TEST_F(CreateBackupTest, FolderThatCannotBeMadeIsReported) {
    std::ofstream(home.documents().parent_path() / "blocker") << "x";
    const auto blocked = home.documents().parent_path() / "blocker" / "TALVIK Backups";
    EXPECT_EQ(test_support::error_text([&] { backup::create_backup(*conn, blocked, "manual"); }),
              "تعذّر إنشاء فولدر النسخ الاحتياطي: Not a directory");
}

TEST_F(CreateBackupTest, StepwiseCopyUnderConcurrentWritesIsConsistent) {
    fill(*conn, 3000);  // about 12 MB: a dozen steps
    conn->exec(
        "CREATE TABLE tally (n INTEGER NOT NULL); INSERT INTO tally VALUES (0);"
        "CREATE TABLE t (id INTEGER PRIMARY KEY, batch INTEGER NOT NULL)");
    app::DbHandle db(std::move(conn));

    std::mutex m;
    std::condition_variable cv;
    int commits = 0;
    int steps = 0;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int batch = 1; !done; ++batch) {
            {
                auto c = db.lock();
                db::Transaction tx(*c);
                for (int i = 0; i < 10; ++i)
                    db::run(*c, "INSERT INTO t (batch) VALUES (?1)", batch);
                db::run(*c, "UPDATE tally SET n = n + 10");
                tx.commit();
            }
            std::lock_guard g(m);
            ++commits;
            cv.notify_all();
        }
    });
    // Each copy step waits for one more commit of the writer, so that writes land between
    // the steps of the copy.
    const backup::Locked locked = [&](const std::function<void(db::Connection&)>& work) {
        {
            std::unique_lock g(m);
            cv.wait(g, [&] { return commits > steps; });
            ++steps;
        }
        auto c = db.lock();
        work(*c);
    };
    const auto entry = backup::create_backup_stepwise(locked, folder(), "auto");
    done = true;
    writer.join();

    auto copy = db::Connection::open(entry.path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(db::query_value<std::string>(*copy, "PRAGMA integrity_check"), "ok");
    const auto rows = db::query_value<std::int64_t>(*copy, "SELECT COUNT(*) FROM t").value_or(-1);
    EXPECT_GT(steps, 10);
    EXPECT_GE(rows, 10 * (steps - 1)) << "writes made during the copy are in it";
    EXPECT_EQ(db::query_value<std::int64_t>(*copy, "SELECT n FROM tally"), rows);
    // The same rows as the live file up to the copy's last batch.
    auto live = db.lock();
    EXPECT_EQ(db::query_value<std::int64_t>(*live, "SELECT COUNT(*) FROM t WHERE id <= ?1", rows),
              rows);
    EXPECT_EQ(db::query_value<std::int64_t>(*copy, "SELECT COUNT(*) FROM bulk"), 3000);
}

TEST_F(CreateBackupTest, CopyKilledMidwayLeavesNoListedFile) {
    fill(*conn, 2000);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto own = connection::open_connection(db_path());
        int calls = 0;
        const backup::Locked locked = [&](const std::function<void(db::Connection&)>& work) {
            // The fetch, the start and one step of the copy, then the parent kills us.
            if (++calls == 4) {
                (void)!::write(ready[1], "x", 1);
                for (;;) ::pause();
            }
            work(*own);
        };
        try {
            backup::create_backup_stepwise(locked, folder(), "auto");
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    bool partial_left = false;
    for (const auto& e : entries()) partial_left |= fs::file_size(e) > 0;
    EXPECT_TRUE(partial_left) << "the child was killed with part of the copy written";
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(backup::has_auto_backup_today(folder()));
    // Start-up clears the remains; the next copy succeeds.
    backup::remove_partial_copies(folder());
    EXPECT_EQ(entries(), std::vector<fs::path>{});
    const auto entry = backup::run_auto_backup(*conn, folder());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(names(), std::vector<std::string>{entry->file_name});
}

TEST_F(CreateBackupTest, AutomaticBackupOncePerDayWithRetention) {
    // Seven minutes past the hour in every zone (their offsets are whole quarter hours): the new
    // copy's name never ties with the hand-made one stamped at midnight below.
    time_text::FixedClock clock(sys_days{2024y / May / 15} + 12h + 7min + 30s);
    fs::create_directories(folder());
    const auto touch = [&](const std::string& name) { std::ofstream(folder() / name) << "x"; };
    // Twelve older automatic copies over six weeks, and copies of the other kinds.
    for (const char* day :
         {"20240514", "20240513", "20240512", "20240511", "20240510", "20240509", "20240508",
          "20240507", "20240501", "20240424", "20240417", "20240410"}) {
        touch(std::string("talvik-devu-") + day + "-030000-auto.db");
    }
    for (const char* label : {"manual", "pre-restore", "pre-reset"})
        touch(std::string("talvik-devu-20240101-000000-") + label + ".db");
    touch("talvik-devu-20240515-000000-manual.db");  // a manual copy today does not count

    const auto made = backup::run_auto_backup(*conn, folder());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->kind, "AUTO");
    EXPECT_EQ(backup::run_auto_backup(*conn, folder()), std::nullopt) << "once a day";
    std::vector<std::string> expected{made->file_name,
                                      "talvik-devu-20240515-000000-manual.db",
                                      "talvik-devu-20240514-030000-auto.db",
                                      "talvik-devu-20240513-030000-auto.db",
                                      "talvik-devu-20240512-030000-auto.db",
                                      "talvik-devu-20240511-030000-auto.db",
                                      "talvik-devu-20240510-030000-auto.db",
                                      "talvik-devu-20240509-030000-auto.db",
                                      "talvik-devu-20240508-030000-auto.db",
                                      "talvik-devu-20240501-030000-auto.db",
                                      "talvik-devu-20240424-030000-auto.db",
                                      "talvik-devu-20240417-030000-auto.db",
                                      "talvik-devu-20240101-000000-pre-restore.db",
                                      "talvik-devu-20240101-000000-pre-reset.db",
                                      "talvik-devu-20240101-000000-manual.db"};
    EXPECT_EQ(names(), expected);
}

}  // namespace
