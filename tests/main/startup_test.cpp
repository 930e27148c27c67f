// The start-up sequence with a stand-in for the window: its lines, its fatal stops and the
// router it hands the shell.

#include "main/startup.hpp"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "application/common/durable.hpp"
#include "application/reports/csv.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/fake_display_windows.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "support/child_process.hpp"
#include "support/db_file.hpp"
#include "support/printing.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

// An empty context is enough here, because the default shell runner in start() ignores the one it
// is given.
context::AppContext stand_in_context() { return context::AppContext{}; }

// The initial values mean that nothing happened: -1 is none of the statuses the tests expect, and
// `health` is filled only by the default shell runner.
struct StartupRun {
    int status = -1;
    std::string err;
    bool shell_ran = false;
    std::string health;
};

StartupRun start(app::ShellRunner shell = nullptr,
                 std::function<context::AppContext()> build = stand_in_context,
                 std::function<void(const std::string&)> tell_person = nullptr) {
    // The default runner holds a reference to this object, which is valid because startup() is
    // called and returns before `run` goes out of scope.
    StartupRun run;
    std::ostringstream err;
    app::StartupOptions options;
    options.err = &err;
    options.tell_person = std::move(tell_person);
    // The tests need startup() to come back to them with its status, since everything below it
    // reads the outcome.
    options.exit_when_loop_ends = false;
    options.build_context = std::move(build);
    options.run_shell =
        shell
            ? std::move(shell)
            : app::ShellRunner([&run](platform::Invoker& invoker, const context::AppContext&,
                                      const app::SetupStep&) {
                  run.shell_ran = true;
                  // The router may answer from another thread, so the answer travels through a
                  // promise. get() has no time limit: a call that is never answered hangs the
                  // test.
                  std::promise<platform::InvokeResult> answer;
                  invoker.invoke("get_database_health", nlohmann::json::object(),
                                 [&](platform::InvokeResult r) { answer.set_value(std::move(r)); });
                  run.health = answer.get_future().get().body;
                  return 7;
              });
    run.status = app::startup(options);
    run.err = err.str();
    return run;
}

TEST(Startup, PreparesTheDatabaseThenHandsTheShellTheRouter) {
    test_support::ScopedDataHome home;
    const StartupRun run = start();
    EXPECT_EQ(run.status, 7);  // the loop's exit code
    EXPECT_TRUE(run.shell_ran);
    // rfind with position 0 can match only at the very start, so this is a prefix check; the rest
    // of the body may vary.
    EXPECT_EQ(run.health.rfind(R"({"success":true,"data":{"isHealthy":true,)", 0), 0u)
        << run.health;
    EXPECT_TRUE(std::filesystem::exists(home.app_dir() / "data.db"));

    // A fresh file: nothing to clear, no rebuild, the same size before and after.
    const std::string head = "Maintenance: 0 print pictures cleared, vacuumed: false, ";
    const auto at = run.err.find(head);
    ASSERT_NE(at, std::string::npos) << run.err;
    // Cuts out the rest of the maintenance line after `head`, up to its line end, for example
    // "4096 → 4096 bytes".
    const std::string sizes =
        run.err.substr(at + head.size(), run.err.find('\n', at) - at - head.size());
    const auto arrow = sizes.find(" → ");
    ASSERT_NE(arrow, std::string::npos) << sizes;
    // For "4096 → 4096 bytes" the left part is "4096"; with " bytes" added it must equal all that
    // follows the arrow. The arrow's length is taken from the string because the sign is three
    // bytes in UTF-8, making five with its spaces.
    EXPECT_EQ(sizes.substr(0, arrow) + " bytes", sizes.substr(arrow + std::string(" → ").size()))
        << sizes;
    EXPECT_GT(std::stoll(sizes.substr(0, arrow)), 0);
    EXPECT_EQ(run.err.find("Warning"), std::string::npos) << run.err;
}

TEST(Startup, UnopenableDatabaseStopsBeforeAnythingElse) {
    test_support::ScopedDataHome home;
    // Only the parent is made as a folder. A plain file then takes the data folder's own path, so
    // the folder cannot be created and the database cannot be opened.
    std::filesystem::create_directories(home.app_dir().parent_path());
    std::ofstream(home.app_dir()) << "a file where the folder should be";
    const StartupRun run = start();
    EXPECT_EQ(run.status, 101);
    EXPECT_FALSE(run.shell_ran);
    EXPECT_EQ(run.err.rfind("Failed to initialize TALVIK Café database subsystem: ", 0), 0u)
        << run.err;
    // The maintenance line belongs to a later step, so its absence shows that the stop came first.
    EXPECT_EQ(run.err.find("Maintenance"), std::string::npos) << run.err;
}

// The names and sizes of what a folder holds, "-" when it does not exist.
std::string folder_listing(const std::filesystem::path& folder) {
    // A missing folder gives "-" and an empty one gives "", so merely creating the folder already
    // counts as a change.
    if (!std::filesystem::exists(folder)) return "-";
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        entries.push_back(e.path().filename().string() + " " +
                          std::to_string(e.is_regular_file() ? e.file_size() : 0));
    // A directory is listed in no fixed order; without sorting, two listings of the same folder
    // could differ.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& e : entries) out += e + "\n";
    return out;
}

// While one start holds the data folder, a second touches nothing of it (not the first's copy
// in progress, which the start-up sweep would delete) and tells the person; the first keeps
// answering. So also when the lock file was deleted or replaced under the first. Once the first
// has ended, the folder starts again.
TEST(Startup, ASecondStartOnTheSameDataFolderTouchesNothing) {
    test_support::ScopedDataHome home;
    const auto lock_file = home.app_dir() / "talvik.lock";
    // Each round lets a first start take the folder, then applies one of these changes to its lock
    // file before the second start.
    const std::vector<std::pair<const char*, std::function<void()>>> under_the_first = {
        {"the lock file as it is", [] {}},
        {"the lock file removed", [&] { std::filesystem::remove(lock_file); }},
        {"the lock file replaced",
         [&] {
             std::filesystem::remove(lock_file);
             // The new file has the same name but is a different file on disk, so a lock held on
             // the old one does not cover it. The second start must still notice the first.
             std::ofstream(lock_file) << "";
         }},
    };
    const auto backups = home.documents() / "TALVIK Backups";
    // This file and `cut_off` below carry the hidden names of unfinished writes. They must survive
    // the second start, and the start at the end of the test must remove them.
    const auto partial = backups / ".talvik-devu-20260101-100000-manual.db.Ab12Cd.partial";
    const auto reports = home.documents() / "TALVIK Reports";
    const auto cut_off = reports / ".تقرير-الأرباح-2026-01-01-إلى-2026-01-31.csv.x7Yz09";
    for (const auto& [what, change] : under_the_first) {
        SCOPED_TRACE(what);
        // `up` brings the first start's router out of its thread, and `release` keeps its shell
        // running until the test lets go.
        std::promise<platform::Invoker*> up;
        std::promise<void> release;
        // Written by the first start's thread and read only after the join, so it needs no lock.
        StartupRun first;
        std::thread first_start([&] {
            first = start(
                [&](platform::Invoker& invoker, const context::AppContext&, const app::SetupStep&) {
                    // The pointer stays usable because the runner does not return until `release`
                    // is set, which keeps the first start and its router alive.
                    up.set_value(&invoker);
                    release.get_future().wait();
                    return 7;
                });
        });
        // Waits until the first start has reached its shell. The unfinished files are made only
        // after that, so they stand for work begun while it runs.
        platform::Invoker* first_router = up.get_future().get();
        std::filesystem::create_directories(backups);
        std::ofstream(partial) << "the first's copy, half written";
        std::filesystem::create_directories(reports);
        std::ofstream(cut_off) << "an export a kill cut off";
        // The change comes before the listing, so the listing already includes it and any later
        // difference is the second start's doing.
        change();
        const std::string files =
            folder_listing(home.app_dir()) + folder_listing(backups) + folder_listing(reports);

        std::vector<std::string> told;
        // The second start gets the default runner, so `shell_ran` staying false proves that it
        // stopped before the shell.
        const StartupRun second = start(nullptr, stand_in_context,
                                        [&](const std::string& text) { told.push_back(text); });
        EXPECT_EQ(second.status, 101);
        EXPECT_FALSE(second.shell_ran);
        EXPECT_EQ(second.err.rfind("TALVIK Café is already running on the data folder ", 0), 0u)
            << second.err;
        EXPECT_EQ(second.err.find("Maintenance"), std::string::npos) << second.err;
        // Comparing the whole list also checks that the person is told exactly once.
        EXPECT_EQ(told, std::vector<std::string>{"البرنامج مفتوح بالفعل على الجهاز ده. كمّل شغلك في "
                                                 "الشباك المفتوح، أو اقفله الأول وبعدين افتح "
                                                 "البرنامج تاني."});
        EXPECT_EQ(
            folder_listing(home.app_dir()) + folder_listing(backups) + folder_listing(reports),
            files);

        std::promise<platform::InvokeResult> answer;
        // Asked through the first start's own router after the second has ended, to show that the
        // refusal did not disturb the running program.
        first_router->invoke("get_database_health", nlohmann::json::object(),
                             [&](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        EXPECT_EQ(answer.get_future().get().body.rfind(R"({"success":true,)", 0), 0u);
        // Must come before the join: the first start's runner waits for it and the thread would
        // otherwise never end.
        release.set_value();
        first_start.join();
        EXPECT_EQ(first.status, 7);
    }

    // A start of its own sweeps what cut-off writes left.
    const StartupRun again = start();
    EXPECT_EQ(again.status, 7) << again.err;
    EXPECT_TRUE(again.shell_ran);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(cut_off));
}

// A start run by a child that gives up root: its status, then its lines and what it told the
// person, each ended by "\x1f".
std::pair<int, std::string> start_as_user() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {-1, "no pipe"};
    // Giving up root happens in a child so that the test process keeps its own rights. The pipe is
    // read only after the child's status is known, so what the child writes has to fit in the
    // pipe's buffer.
    const int status = test_support::exit_status_of_child([&] {
        ::close(pipe_ends[0]);
        // 3 and 4 mark failures of the helper itself and differ from the 101 and 7 that start-up
        // returns in these tests.
        if (!test_support::give_up_root()) return 3;
        std::vector<std::string> told;
        const StartupRun run = start(nullptr, stand_in_context,
                                     [&](const std::string& text) { told.push_back(text); });
        std::string seen = run.err + "\x1f";
        for (const auto& text : told) seen += text + "\x1f";
        // A write to a pipe may take only part of the data, so the loop continues from the first
        // byte not yet written.
        for (std::size_t done = 0; done < seen.size();) {
            const auto n = ::write(pipe_ends[1], seen.data() + done, seen.size() - done);
            if (n <= 0) return 4;
            done += static_cast<std::size_t>(n);
        }
        return run.status;
    });
    ::close(pipe_ends[1]);
    std::string seen;
    char buffer[4096];
    // read returns 0 only when no write end is open any more. That is why this process closes its
    // own write end first; otherwise the loop would wait for ever.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    ::close(pipe_ends[0]);
    return {status, seen};
}

// The folders above the data folder stay open to a child that gives up root.
void open_the_way_to(const std::filesystem::path& folder) {
    // For /tmp/x/talvik this opens /tmp/x and stops at /tmp. The folder itself is left alone,
    // because the caller sets its mode on purpose.
    for (auto at = folder.parent_path();
         at != folder.root_path() && at != std::filesystem::temp_directory_path();
         at = at.parent_path()) {
        std::filesystem::permissions(at, std::filesystem::perms(0755));
    }
}

// A data folder the program cannot write to is refused with its reason, in Arabic for the
// person, before anything is made in it: without writes there is no lock either, and two
// starts would both run on it.
TEST(Startup, ADataFolderThatTakesNoWritesIsRefused) {
    test_support::ScopedDataHome home;
    std::filesystem::create_directories(home.app_dir());
    open_the_way_to(home.app_dir());
    // The folder can still be entered and listed, but nothing can be made in it. Root ignores
    // these mode bits, which is why the start below runs as an ordinary user.
    std::filesystem::permissions(home.app_dir(), std::filesystem::perms(0555));
    const auto [status, seen] = start_as_user();
    std::filesystem::permissions(home.app_dir(), std::filesystem::perms(0755));

    EXPECT_EQ(status, 101);
    // `seen` is the error output, a separator, the message to the person and a separator.
    // Comparing it whole rules out any additional line or second message.
    EXPECT_EQ(seen, "TALVIK Café cannot write to its data folder " + home.app_dir().string() +
                        ": Permission denied; this start changes nothing and ends\n\x1f"
                        "البرنامج مش قادر يكتب في فولدر بياناته، فمش هيفتح عليه. خلّي الفولدر "
                        "يقبل الكتابة (صلاحيات الفولدر، أو قرص مش محمي من الكتابة)، وبعدين افتح "
                        "البرنامج تاني.\n" +
                        home.app_dir().string() + "\x1f");
    EXPECT_TRUE(std::filesystem::is_empty(home.app_dir()));
    // The backups and reports folders live under Documents, so its absence shows that the start
    // ended before making either.
    EXPECT_FALSE(std::filesystem::exists(home.documents()));
}

// So is a database file (or one of its journals) that takes no writes in a folder that does:
// it would open, and then every sign-in would fail on its write. Nothing of the file changes,
// and no copy is made of it.
TEST(Startup, ADatabaseFileThatTakesNoWritesIsRefused) {
    for (const char* name : {"data.db", "data.db-wal"}) {
        test_support::ScopedDataHome home;
        // A normal start first makes a real database, so that the refusal below can come only from
        // the file's mode.
        ASSERT_EQ(start().status, 7) << name;
        // Taken after the first start, which may have made a copy of its own; only copies added by
        // the refused start would then show.
        const auto backups = folder_listing(backup::backups_dir());
        const auto file = home.app_dir() / name;
        // SQLite normally removes the `-wal` file when the last connection closes, so an empty one
        // is made if it is not there.
        if (!std::filesystem::exists(file)) std::ofstream(file) << "";
        open_the_way_to(home.app_dir());
        // The folder and the other files take the child's writes; the file does not.
        std::filesystem::permissions(home.app_dir(), std::filesystem::perms(0777));
        // The loop also covers the file under test, so the 0444 has to be set after it or it would
        // be undone.
        for (const auto& e : std::filesystem::directory_iterator(home.app_dir()))
            std::filesystem::permissions(e.path(), std::filesystem::perms(0666));
        std::filesystem::permissions(file, std::filesystem::perms(0444));
        const auto before = folder_listing(home.app_dir());
        const auto [status, seen] = start_as_user();
        std::filesystem::permissions(file, std::filesystem::perms(0644));
        std::filesystem::permissions(home.app_dir(), std::filesystem::perms(0755));

        EXPECT_EQ(status, 101) << name;
        EXPECT_EQ(seen, "TALVIK Café cannot write to its database file " + file.string() +
                            ": Permission denied; this start changes nothing and ends\n\x1f"
                            "ملف بيانات البرنامج مش بيقبل الكتابة، فمش هيفتح عليه. خلّي الملف "
                            "يقبل الكتابة (صلاحيات الملف، أو إنه مش متعلّم «للقراءة فقط»)، "
                            "وبعدين افتح البرنامج تاني.\n" +
                            file.string() + "\x1f")
            << name;
        // Names and sizes must match the listing taken just before the child ran, so no lock file
        // or journal may have been added either.
        EXPECT_EQ(folder_listing(home.app_dir()), before) << name;
        EXPECT_EQ(folder_listing(backup::backups_dir()), backups) << name;
    }
}

// The backups and reports folders under Documents serve every data folder of the user (the
// copies of all but the first in folders of their own inside): the start of one data folder
// sweeps nothing another's process is writing there (a copy between two steps, an export
// before its rename), which then ends whole. Each way round.
TEST(Startup, AnotherDataFoldersWritesInTheSharedFoldersStayWhole) {
    test_support::TempDir tmp;
    const auto documents = tmp.path() / "Documents";
    // Both data homes, `a` and `b`, share this one Documents folder, as two data folders of the
    // same user would.
    test_support::ScopedEnv documents_env("XDG_DOCUMENTS_DIR", documents.string());
    const auto reports = documents / "TALVIK Reports";
    // Unfinished writes have names that start with a dot and finished ones do not, so this lists
    // only work in progress. A missing folder gives an empty list.
    const auto hidden = [](const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const auto name = e.path().filename().string();
            if (name.starts_with('.')) names.push_back(name);
        }
        return names;
    };
    // Filled before the child is started, so writer and test hold the same report and the test can
    // render the expected text itself.
    reports::ProfitReportDto report;
    report.from = report.to = "2026-01-01";
    report.orders_count = 3;
    struct Case {
        const char* writer;  // the data home of the process that writes
        const char* starter;
        bool copy;  // else an export
    };
    // Two roles and two kinds of write give four rounds. Each data home writes a copy only once,
    // so its `.db` file is new when the table is created.
    for (const Case c : {Case{"a", "b", true}, Case{"b", "a", true}, Case{"a", "b", false},
                         Case{"b", "a", false}}) {
        SCOPED_TRACE(std::string(c.writer) + " writes a " + (c.copy ? "copy" : "report") +
                     " while " + c.starter + " starts");
        // `paused` carries a byte from the writer when it is in the middle of its work, `go_on`
        // one from the test when it may finish.
        int paused[2], go_on[2];
        ASSERT_EQ(::pipe(paused), 0);
        ASSERT_EQ(::pipe(go_on), 0);
        // The child cannot return a string, so it leaves the path of its finished file here.
        const auto made = tmp.path() / (std::string(c.writer) + "-made");
        // The variable is set only while this lambda runs: the test needs the writer's backups
        // folder without taking on its data home.
        const auto backups = [&] {
            test_support::ScopedEnv data_env("XDG_DATA_HOME", (tmp.path() / c.writer).string());
            return backup::backups_dir();
        }();
        // The writer is a process of its own, as another data folder's program would be. What it
        // changes in its environment ends with it, so it needs no scoped setting.
        const pid_t writer = test_support::start_child([&] {
            ::setenv("XDG_DATA_HOME", (tmp.path() / c.writer).c_str(), 1);
            const auto wait_here = [&] {
                char byte = 'p';
                // Announces the pause, then blocks until the test answers. If either half fails,
                // the throw ends the writer instead of letting it carry on unobserved.
                if (::write(paused[1], &byte, 1) != 1 || ::read(go_on[0], &byte, 1) != 1)
                    throw std::runtime_error("the test is gone");
            };
            std::string written;
            if (c.copy) {
                auto conn = db::Connection::open(tmp.path() / (std::string(c.writer) + ".db"),
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                // Some 600 pages: the copy pauses after its first step of 256.
                conn->exec(
                    "CREATE TABLE t (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                    "i + 1 FROM n WHERE i < 600) INSERT INTO t SELECT randomblob(4000) FROM n");
                bool once = false;
                backup::between_steps([&] {
                    // exchange returns the old value: false on the first call, so the copy pauses
                    // there, and true afterwards, so the remaining steps run through.
                    if (!std::exchange(once, true)) wait_here();
                });
                // Runs the work directly on the connection without a mutex, because nothing else
                // in this process uses it.
                const backup::Locked locked = [&](const std::function<void(db::Connection&)>& w) {
                    w(*conn);
                };
                written = backup::create_backup_stepwise(backup::paced(locked),
                                                         backup::backups_dir(), "manual")
                              .path;
            } else {
                durable::observe([&](std::string_view step, const std::filesystem::path&) {
                    // Stops the export when its content is written under the hidden name but has
                    // not yet received its final one.
                    if (step == "rename") wait_here();
                });
                written = reports::export_profit_csv(report);
            }
            std::ofstream(made) << written;
            return 0;
        });
        // The child's ends are its own: a child that ends early is seen as the end of its pipe.
        ::close(paused[1]);
        ::close(go_on[0]);
        char byte = 0;
        // One byte means that the writer is paused; 0 means that it ended early, since the test
        // has closed its own copy of the write end.
        const bool writing = ::read(paused[0], &byte, 1) == 1;
        // Only an EXPECT: leaving the test here would skip the release and the waitpid below.
        EXPECT_TRUE(writing);
        const auto folder = c.copy ? backups : reports;
        const auto in_progress = hidden(folder);
        // Exactly one unfinished file shows that the pause really falls within the write; without
        // it the start below would have nothing to spare.
        EXPECT_EQ(in_progress.size(), 1u);

        if (writing) {
            // Only the starting side's data home is in force here, and the old value returns at
            // the end of the block.
            test_support::ScopedEnv data_env("XDG_DATA_HOME", (tmp.path() / c.starter).string());
            const StartupRun run = start();
            EXPECT_EQ(run.status, 7) << run.err;
            // The same hidden file must still be there, with no other beside it, after a complete
            // start and end of the other data folder.
            EXPECT_EQ(hidden(folder), in_progress);
        }

        // Any byte will do; its arrival is what lets the writer go on.
        if (::write(go_on[1], &byte, 1) != 1) ADD_FAILURE() << "the writer is gone";
        ::close(go_on[1]);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ::close(paused[0]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The finished write has given up its hidden name, so nothing unfinished may be left
        // behind.
        EXPECT_EQ(hidden(folder), std::vector<std::string>{});
        std::string written;
        std::getline(std::ifstream(made), written);
        if (c.copy) {
            auto copy = db::Connection::open(written, SQLITE_OPEN_READONLY);
            // A copy whose partial file had been disturbed could still exist, so its structure and
            // all 600 rows are checked.
            EXPECT_EQ(db::query_value<std::string>(*copy, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(db::query_value<std::int64_t>(*copy, "SELECT COUNT(*) FROM t"), 600);
        } else {
            std::ifstream in(written);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(text, reports::render_profit_csv(report));
        }
    }
}

TEST(Startup, FailingContextOrShellStopsWithStatus101) {
    test_support::ScopedDataHome home;
    // The lambda only throws, so its return type has to be written out; it would otherwise be
    // deduced as void and not fit build_context.
    const StartupRun no_context =
        start(nullptr, []() -> context::AppContext { throw std::runtime_error("no index.html"); });
    EXPECT_EQ(no_context.status, 101);
    EXPECT_FALSE(no_context.shell_ran);
    EXPECT_NE(no_context.err.find("The generated application context failed during its creation\n"),
              std::string::npos)
        << no_context.err;

    // Here the context succeeds and the shell throws, so the error must carry the other heading
    // together with the exception's own text.
    const StartupRun shell =
        start([](platform::Invoker&, const context::AppContext&, const app::SetupStep&) -> int {
            throw std::runtime_error("cannot bind 127.0.0.1:1");
        });
    EXPECT_EQ(shell.status, 101);
    EXPECT_NE(
        shell.err.find("Error while running TALVIK Café application: cannot bind 127.0.0.1:1\n"),
        std::string::npos)
        << shell.err;
}

TEST(Startup, FailsJobsThatACrashLeftPrinting) {
    test_support::DbFile file;  // the data home start-up opens
    const auto printer = test_support::add_printer(*file.conn, "Counter", "EPSON");
    const auto printing = test_support::queue_job(*file.conn, printer, {0x1B, 0x40});
    // Puts the job in the state it would have if the program had died while printing it.
    db::run(*file.conn, "UPDATE print_jobs SET status = 'PRINTING' WHERE id = ?1", printing);
    // Not due for a while, so the worker start-up starts leaves it alone.
    const auto waiting = test_support::queue_job(*file.conn, printer, {0x1B, 0x40});
    db::run(*file.conn,
            "UPDATE print_jobs SET next_attempt_at = datetime('now', '+1 hour') WHERE id = ?1",
            waiting);

    const StartupRun run = start();
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.err.find("Warning"), std::string::npos) << run.err;
    // In SQL, joining with NULL gives NULL, so this text can match only if the status and the
    // error were both set.
    EXPECT_EQ(file.text("SELECT status || ': ' || last_error FROM print_jobs WHERE id = " +
                        std::to_string(printing)),
              "FAILED: Interrupted by unexpected application shutdown / crash");
    // The clean-up must touch only jobs that were printing; one that was merely queued keeps its
    // place.
    EXPECT_EQ(file.text("SELECT status FROM print_jobs WHERE id = " + std::to_string(waiting)),
              "QUEUED");
}

TEST(Startup, DanglingReferenceIsAWarningAndTheShellStillRuns) {
    test_support::DbFile file;
    // With enforcement off, SQLite accepts a session for user 42, who does not exist. Switching it
    // on again does not recheck rows already stored, so the dangling row stays for start-up to
    // find.
    file.conn->exec(R"sql(
        PRAGMA foreign_keys = OFF;
        INSERT INTO user_sessions (token, user_id, expires_at) VALUES ('t', 42, '2030-01-01T00:00:00+00:00');
        PRAGMA foreign_keys = ON;
    )sql");

    ::testing::internal::CaptureStderr();
    const StartupRun run = start();
    // This warning is looked for on the process's real stderr, not in the stream passed through
    // the options, hence the capture around the start.
    const auto stderr_text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.status, 7);
    EXPECT_TRUE(run.shell_ran);
    EXPECT_NE(stderr_text.find("Warning: Foreign key integrity check found 1 violation(s), the "
                               "first in table user_sessions; no migration was pending, start-up "
                               "continues\n"),
              std::string::npos)
        << stderr_text;
}

TEST(Startup, RunsThePrintWorkerWhileTheShellRuns) {
    test_support::DbFile file;
    // The printer is switched off, so the job can fail without any device being contacted.
    const auto disabled = test_support::add_printer(*file.conn, "Bar", "BAR", 0);
    const auto job = test_support::queue_job(*file.conn, disabled, {0x1B, 0x40});
    std::string seen;
    const StartupRun run =
        start([&](platform::Invoker&, const context::AppContext&, const app::SetupStep&) {
            // The worker claims the job (and fails it: its printer is off) without any command.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds{5};
            // Looks every 20 ms for at most 5 seconds. `seen` keeps the last status read, so after
            // a timeout the failed expectation shows where the job got stuck.
            while (std::chrono::steady_clock::now() < until && seen != "FAILED") {
                std::this_thread::sleep_for(std::chrono::milliseconds{20});
                seen = file.text("SELECT status FROM print_jobs WHERE id = " + std::to_string(job));
            }
            return 0;
        });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(seen, "FAILED");
    EXPECT_EQ(file.text("SELECT last_error FROM print_jobs"), "Printer is disabled");
}

TEST(Startup, ContextThreadHasTheLargeStack) {
    std::size_t seen = 0;
    std::string error;
    ASSERT_TRUE(app::run_on_thread_with_stack(
        app::kContextStackBytes,
        [&] {
            pthread_attr_t attr;
            // Reads the attributes of the thread that is running, so the size is the one it really
            // has and not merely the one asked for.
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &seen);
            pthread_attr_destroy(&attr);
        },
        error))
        << error;
    // At least 8,388,608 bytes; the system may round a stack size up, so an exact match is not
    // required.
    EXPECT_GE(seen, 8u * 1024 * 1024);
}

}  // namespace

// The screens whose settings ask for it open by themselves once the shell is up: here the bar
// screen, on the one monitor, since its mode lets it show there.
TEST(Startup, OpensTheAutostartScreensOnceTheShellIsUp) {
    test_support::ScopedDataHome home;
    platform::FakeDisplayShell shell;
    shell.with_setup([](platform::FakeDisplayShell::Setup& s) {
        platform::Monitor only;
        only.width = 1920;
        only.height = 1080;
        s.monitors = {only};
        // An index into `monitors`, so 0 is the single monitor listed above.
        s.main_monitor = 0;
    });
    const StartupRun run = start([&](platform::Invoker&, const context::AppContext&,
                                     const app::SetupStep& setup) {
        // The setting is written inside the runner because the database exists only once start-up
        // has created it, and it must be there before `setup` runs.
        auto conn = db::Connection::open(home.app_dir() / "data.db", SQLITE_OPEN_READWRITE);
        db::run(*conn,
                "INSERT INTO store_settings (key, value, updated_at) VALUES ('display_settings', "
                "'{\"bar\":{\"mode\":\"ALWAYS\",\"autostart\":true}}', 'x')");
        // Closes this connection first, so it cannot get in the way of the program's own use of
        // the database during `setup`.
        conn.reset();
        setup(shell);
        // Holds the runner until the window has been built; returning earlier would let start-up
        // end before the screen had opened.
        shell.wait_for_builds(1);
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    const auto windows = shell.windows();
    // The bar window comes second in the list, after the one that is already there.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].spec.label, "bar");
    EXPECT_TRUE(windows[1].spec.page.starts_with("index.html#bar/")) << windows[1].spec.page;
    // The token is new on each start, so only its length can be checked: 15 characters of prefix
    // and 36 of token make 51.
    EXPECT_EQ(windows[1].spec.page.size(), std::string("index.html#bar/").size() + 36);
}
