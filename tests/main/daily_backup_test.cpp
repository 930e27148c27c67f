#include "main/daily_backup.hpp"

#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "support/bounded.hpp"
#include "support/fixture.hpp"

namespace {

namespace fs = std::filesystem;

class DailyBackupTest : public test_support::MigratedFile {
protected:
    fs::path folder() const { return home.documents() / "TALVIK Backups"; }
};

TEST_F(DailyBackupTest, StartUpMakesTheDaysCopyOnce) {
    std::ostringstream first, second;
    app::startup_auto_backup(*conn, first);
    const auto listed = backup::list_backups(folder());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(first.str(), "Automatic backup saved: " + listed[0].path + "\n");
    app::startup_auto_backup(*conn, second);
    EXPECT_EQ(second.str(), "") << "a second start on the same day";
    EXPECT_EQ(backup::list_backups(folder()).size(), 1u);
}

TEST_F(DailyBackupTest, RunningProgramMakesTheCopyWhenTheDayHasNone) {
    app::DbHandle db(std::move(conn));
    std::ostringstream out;
    app::daily_backup_check(db, out);
    ASSERT_EQ(backup::list_backups(folder()).size(), 1u);
    EXPECT_EQ(backup::list_backups(folder())[0].kind, "AUTO");
    app::daily_backup_check(db, out);
    EXPECT_EQ(backup::list_backups(folder()).size(), 1u);
}

TEST_F(DailyBackupTest, AFailureIsAWarningLine) {
    test_support::ScopedEnv docs("XDG_DOCUMENTS_DIR", "/proc/none");
    std::ostringstream out;
    app::startup_auto_backup(*conn, out);
    EXPECT_TRUE(
        out.str().starts_with("Warning: automatic backup failed: تعذّر إنشاء فولدر النسخ "
                              "الاحتياطي: "))
        << out.str();
}

// Whatever the copy throws is the thread's warning line, the copy leaves nothing behind, and
// the next look makes the day's copy.
TEST_F(DailyBackupTest, AnyFailureOfTheCopyIsAWarningAndTheThreadGoesOn) {
    app::DbHandle db(std::move(conn));
    struct Case {
        const char* what;
        std::function<void()> thrower;
        std::string line;
    };
    const std::vector<Case> cases{
        {"out of memory", [] { throw std::bad_alloc(); },
         "Warning: automatic backup failed: std::bad_alloc\n"},
        {"a library's fault", [] { throw std::runtime_error("disk on fire"); },
         "Warning: automatic backup failed: disk on fire\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int steps = 0;
        // In the middle of the copy, after its first step.
        backup::between_steps([&] {
            if (++steps == 3) c.thrower();
        });
        std::ostringstream out;
        app::daily_backup_check(db, out);
        backup::between_steps({});
        EXPECT_EQ(out.str(), c.line);
        for (const auto& e : fs::directory_iterator(folder()))
            EXPECT_EQ(e.path().filename(), backup::kOwnerFile)
                << "no copy and no partial file left";
    }
    std::ostringstream out;
    app::daily_backup_check(db, out);
    const auto listed = backup::list_backups(folder());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(out.str(), "Automatic backup saved: " + listed[0].path + "\n");
}

// Asleep until its next look, the thread is woken by stop(): a program being closed does not
// wait out the half hour.
TEST_F(DailyBackupTest, ThreadStopsWithoutWaitingForItsNextLook) {
    app::DbHandle db(std::move(conn));
    std::ostringstream out;
    // Long past the bound, and short enough that a thread stop() cannot wake ends the test.
    app::DailyBackupThread thread(db, out, 6 * test_support::kThreadBound);
    ASSERT_TRUE(test_support::becomes_true([&] { return thread.sleeping(); }));
    test_support::stops_within("the daily backup thread", [&] { thread.stop(); });
    EXPECT_EQ(out.str(), "");
}

}  // namespace
