/*
 * Drives the backup, restore and trial-data reset commands through the router harness, with copies
 * kept in a folder under the harness's documents. An owner is signed in for each test, and
 * as_owner adds the token to a call. Two tests put hooks into the copy code to stop it between
 * steps while another command runs, and clear them after the threads are joined. Others check
 * refusals by role, name and argument shape, and what a restore or reset leaves behind in
 * sessions, rows and safety copies.
 */
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/backup/create.hpp"
#include "commands/framework/user_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/process_launcher.hpp"
#include "infrastructure/platform/recording_launcher.hpp"
#include "support/command_calls.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class BackupCommandsTest : public test_support::CommandCalls {
protected:
    // The owner's session exists before any backup is taken, so each copy holds it too; the
    // recorder goes into the state to keep folder opening off the real desktop.
    BackupCommandsTest() {
        owner = h.session("OWNER");
        h.state.launcher = launcher;
    }

    // Taken by value because the token is written into it, over any sessionToken already there.
    json as_owner(std::string_view name, json extra = json::object()) {
        extra["sessionToken"] = owner;
        return call(name, std::move(extra));
    }
    static json failure(std::string code, std::string_view message) {
        return {{"success", false}, {"error", {{"code", code}, {"message", message}}}};
    }

    fs::path folder() const { return h.home.documents() / "TALVIK Backups"; }

    // Shared with the harness state, so the test can read what the commands asked to open.
    std::shared_ptr<platform::RecordingLauncher> launcher =
        std::make_shared<platform::RecordingLauncher>();
    std::string owner;
};

TEST_F(BackupCommandsTest, OwnerListsAndTakesBackups) {
    const auto empty = as_owner("backup_list");
    EXPECT_EQ(empty["data"], json({{"folder", folder().string()}, {"backups", json::array()}}));
    EXPECT_FALSE(fs::exists(folder())) << "listing never creates the folder";

    const auto made = as_owner("backup_create");
    ASSERT_EQ(made["success"], true) << made.dump();
    EXPECT_EQ(made["data"]["kind"], "MANUAL");
    const auto listed = as_owner("backup_list");
    ASSERT_EQ(listed["data"]["backups"].size(), 1u);
    // Both commands describe a copy in the same way, field by field.
    EXPECT_EQ(listed["data"]["backups"][0], made["data"]);

    for (const char* role : {"MANAGER", "CASHIER"}) {
        const auto token = h.session(role);
        for (const char* command : {"backup_list", "backup_create"}) {
            EXPECT_EQ(call(command, {{"sessionToken", token}}),
                      failure("HR_ERROR", app::kAccessDeniedText.text()))
                << role << " " << command;
        }
    }
    // An unknown session is told apart from a known one whose role is too low, which gets HR_ERROR
    // above.
    for (const char* command : {"backup_list", "backup_create"})
        EXPECT_EQ(call(command, {{"sessionToken", "nope"}})["error"]["code"], "AUTH_ERROR")
            << command;
}

// The copy takes the lock one step at a time: another command's write gets through while the
// copy is held between two steps, and the copy is still a whole database.
TEST_F(BackupCommandsTest, AManualCopyLetsOtherCommandsThroughBetweenItsSteps) {
    // The mutex guards both flags: held tells the test that the copy has stopped, go tells the
    // copy to continue.
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool go = false;
    ::backup::between_steps([&] {
        std::unique_lock g(m);
        // Only the first pause stops the copy; held stays true, so later ones return at once.
        if (held) return;
        held = true;
        cv.notify_all();
        // The wait gives up the mutex, without which the test could not set go.
        cv.wait(g, [&] { return go; });
    });
    // Written on the copier thread and read only after join, so it needs no lock.
    json made;
    std::thread copier([&] { made = as_owner("backup_create"); });
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return held; });
    }
    // If the parked copy kept the database lock, this call would block and go would stay false:
    // the test would hang, not fail.
    const auto written = as_owner("create_category", {{"input", {{"name", "during the copy"}}}});
    {
        std::lock_guard g(m);
        go = true;
    }
    cv.notify_all();
    // The hook refers to this frame's mutex and flags, so it is emptied after the copier has ended
    // and before an ASSERT can leave the test.
    copier.join();
    ::backup::between_steps({});
    EXPECT_EQ(written["success"], true) << written.dump();
    ASSERT_EQ(made["success"], true) << made.dump();
    auto copy = db::Connection::open(made["data"]["path"].get<std::string>(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db::query_value<std::string>(*copy, "PRAGMA integrity_check"), "ok");
    // This counts in the live database, not in the copy.
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM categories WHERE name = 'during the copy'"), 1);
}

// A restore asked for while a manual copy is held between two steps waits for the copy's turn
// before it takes the lock (the copy needs the lock for its next step), then restores.
TEST_F(BackupCommandsTest, ARestoreDuringACopyWaitsForItsTurn) {
    // Taken before the hooks are set and before the user is added, so restoring it must make that
    // user disappear.
    const std::string name = as_owner("backup_create")["data"]["fileName"];
    h.add_user("later", "CASHIER");
    std::mutex m;
    std::condition_variable cv;
    // Three flags share one condition variable, so each change wakes all waiters and each checks
    // its own flag.
    bool held = false, waiting = false, go = false;
    ::backup::between_steps([&] {
        std::unique_lock g(m);
        if (held) return;
        held = true;
        cv.notify_all();
        cv.wait(g, [&] { return go; });
    });
    ::backup::when_a_copy_waits([&] {
        std::lock_guard g(m);
        waiting = true;
        cv.notify_all();
    });
    json made, restored;
    std::thread copier([&] { made = as_owner("backup_create"); });
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return held; });
    }
    std::thread restorer([&] { restored = as_owner("backup_restore", {{"fileName", name}}); });
    {
        std::unique_lock g(m);
        // The copy is let go only when the restore has reported that it waits; released sooner, it
        // could end before the restore asked and the test would prove nothing about the order.
        cv.wait(g, [&] { return waiting; });
        go = true;
    }
    cv.notify_all();
    copier.join();
    restorer.join();
    ::backup::between_steps({});
    ::backup::when_a_copy_waits({});
    EXPECT_EQ(made["success"], true) << made.dump();
    ASSERT_EQ(restored["success"], true) << restored.dump();
    // The answer describes the safety copy made before the restore, not the copy that was
    // restored.
    EXPECT_EQ(restored["data"]["kind"], "PRE_RESTORE");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM users WHERE username = 'later'"), 0);
}

// The refusals that need nothing of a copy answer while another copy holds the turn (held here
// by the test), as they answer alone: a bad session, a name not listed, a cashier, a wrong word,
// a wrong PIN.
TEST_F(BackupCommandsTest, RefusalsThatNeedNoCopyAnswerBesideARunningOne) {
    const std::string name = as_owner("backup_create")["data"]["fileName"];
    const std::string cashier = h.session("CASHIER");
    struct Case {
        const char* what;
        std::string command;
        json args;
    };
    const std::vector<Case> cases = {
        {"restore, a bad session",
         "backup_restore",
         {{"sessionToken", "nope"}, {"fileName", name}}},
        {"restore, a name not listed",
         "backup_restore",
         {{"sessionToken", owner}, {"fileName", "x.db"}}},
        {"restore, a cashier", "backup_restore", {{"sessionToken", cashier}, {"fileName", name}}},
        {"reset, a bad session",
         "reset_trial_data",
         {{"sessionToken", "nope"}, {"request", {{"pin", "1234"}, {"confirm", "مسح"}}}}},
        {"reset, the wrong word",
         "reset_trial_data",
         {{"sessionToken", owner}, {"request", {{"pin", "1234"}, {"confirm", "no"}}}}},
        {"reset, the wrong PIN",
         "reset_trial_data",
         {{"sessionToken", owner}, {"request", {{"pin", "9999"}, {"confirm", "مسح"}}}}},
    };
    // The answers with the turn free are the yardstick for those given while it is taken.
    std::vector<json> alone;
    for (const auto& c : cases) {
        alone.push_back(call(c.command, c.args));
        EXPECT_EQ(alone.back()["success"], false) << c.what;
    }
    std::optional<::backup::CopyTurn> turn;
    turn.emplace();
    for (std::size_t i = 0; i < cases.size() && turn; ++i) {
        auto answer =
            std::async(std::launch::async, [&] { return call(cases[i].command, cases[i].args); });
        // Only a guard against hanging the run: the answer needs no copy to end.
        const bool answered = answer.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        // Giving the turn back lets a stuck call finish; otherwise get() would wait for good. It
        // also ends the loop, whose condition tests turn.
        if (!answered) turn.reset();
        EXPECT_TRUE(answered) << cases[i].what;
        EXPECT_EQ(answer.get(), alone[i]) << cases[i].what;
    }
    turn.reset();
    // No safety copy was taken for any of them.
    EXPECT_EQ(as_owner("backup_list")["data"]["backups"].size(), 1u);
}

// A folder whose name is not UTF-8 still lists, copies and restores; what the answers show of
// it has U+FFFD in place of the byte.
TEST_F(BackupCommandsTest, AFolderNamedInAnotherEncodingStillServes) {
    // The byte 0xFF never occurs in UTF-8, so this name cannot go into JSON as it is.
    const fs::path docs = h.home.documents().parent_path() / "docs\xFF";
    test_support::ScopedEnv env("XDG_DOCUMENTS_DIR", docs.string());
    // EF BF BD is U+FFFD written in UTF-8.
    const std::string shown =
        (h.home.documents().parent_path() / "docs\xEF\xBF\xBD" / "TALVIK Backups").string();
    EXPECT_EQ(as_owner("backup_list")["data"]["folder"], shown);
    const auto made = as_owner("backup_create");
    ASSERT_EQ(made["success"], true) << made.dump();
    EXPECT_EQ(made["data"]["path"], shown + "/" + made["data"]["fileName"].get<std::string>());
    EXPECT_EQ(as_owner("backup_list")["data"]["backups"], json::array({made["data"]}));
    // A restore is asked for by file name alone, so it does not depend on the altered folder path
    // in the answers.
    const auto restored = as_owner("backup_restore", {{"fileName", made["data"]["fileName"]}});
    ASSERT_EQ(restored["success"], true) << restored.dump();
    EXPECT_TRUE(restored["data"]["path"].get<std::string>().starts_with(shown + "/"));
    // The check uses the true folder, since the path shown does not exist on disk.
    EXPECT_TRUE(
        fs::exists(docs / "TALVIK Backups" / restored["data"]["fileName"].get<std::string>()));
}

TEST_F(BackupCommandsTest, RestoresOnlyAListedNameAndEndsTheSessions) {
    const auto made = as_owner("backup_create")["data"];
    const std::string name = made["fileName"];
    h.add_user("later", "CASHIER");

    const std::string not_found = "النسخة دي مش موجودة في فولدر النسخ الاحتياطي.";
    // A path out of the folder, the full path of a listed copy, the right name with its first
    // letter replaced by a capital T, and an empty name get the same answer: only the exact listed
    // name will do.
    for (const std::string& bad :
         {std::string("../TALVIK/Devu/data.db"), made["path"].get<std::string>(),
          std::string("T") + name.substr(1), std::string("")}) {
        EXPECT_EQ(as_owner("backup_restore", {{"fileName", bad}}), failure("HR_ERROR", not_found))
            << bad;
    }
    const auto cashier = h.session("CASHIER");
    EXPECT_EQ(call("backup_restore", {{"sessionToken", cashier}, {"fileName", name}}),
              failure("HR_ERROR", app::kAccessDeniedText.text()));

    const auto restored = as_owner("backup_restore", {{"fileName", name}});
    ASSERT_EQ(restored["success"], true) << restored.dump();
    EXPECT_EQ(restored["data"]["kind"], "PRE_RESTORE");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM users WHERE username = 'later'"), 0);
    // The copy was taken with this owner signed in, so going back to it would not by itself end
    // the session; the restore has to do so.
    EXPECT_EQ(as_owner("backup_list")["error"]["code"], "AUTH_ERROR");
}

// Two stored names that differ only in bytes that are not UTF-8 are listed under one name:
// that name restores neither, so the owner renames one first.
TEST_F(BackupCommandsTest, ANameThatTwoCopiesShareIsRefused) {
    const auto made = as_owner("backup_create")["data"];
    // This user is missing from all three copies and so shows whether a restore took place.
    h.add_user("later", "CASHIER");
    const fs::path first = folder() / "talvik-devu-20240101-000000-old\xFF.db";
    const fs::path second = folder() / "talvik-devu-20240101-000000-old\xFE.db";
    fs::copy_file(made["path"].get<std::string>(), first);
    fs::copy_file(made["path"].get<std::string>(), second);
    const std::string shown = "talvik-devu-20240101-000000-old\xEF\xBF\xBD.db";
    const auto listed = as_owner("backup_list")["data"]["backups"];
    // The copy just made comes first, which leaves the two at 1 and 2.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1]["fileName"], shown);
    EXPECT_EQ(listed[2]["fileName"], shown);

    EXPECT_EQ(as_owner("backup_restore", {{"fileName", shown}}),
              failure("HR_ERROR",
                      "فيه أكتر من نسخة بالاسم ده في فولدر النسخ الاحتياطي. غيّر اسم واحدة منهم "
                      "وجرّب تاني."));
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM users WHERE username = 'later'"), 1);
    EXPECT_EQ(as_owner("backup_list")["data"]["backups"].size(), 3u) << "no safety copy";

    // Renamed, each restores.
    fs::rename(second, folder() / "talvik-devu-20240101-000000-older.db");
    // Only the first file still shows under this name; it is found by the shown form although its
    // stored name holds the raw byte.
    const auto restored = as_owner("backup_restore", {{"fileName", shown}});
    ASSERT_EQ(restored["success"], true) << restored.dump();
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM users WHERE username = 'later'"), 0);
}

TEST_F(BackupCommandsTest, OpensTheFolderForTheOwner) {
    EXPECT_EQ(as_owner("backup_open_folder"), json({{"success", true}, {"data", nullptr}}));
    EXPECT_TRUE(fs::is_directory(folder())) << "the folder is made before it is opened";
    EXPECT_EQ(launcher->opened(), std::vector<std::string>{folder().string()});

    const auto cashier = h.session("CASHIER");
    // This command refuses by role with AUTH_FORBIDDEN, where listing and copying answer HR_ERROR.
    EXPECT_EQ(call("backup_open_folder", {{"sessionToken", cashier}})["error"]["code"],
              "AUTH_FORBIDDEN");
    // Still the owner's one call: the cashier is refused before the launcher is reached.
    EXPECT_EQ(launcher->opened().size(), 1u);

    // A desktop without the opener: the system's own words.
    h.state.launcher = std::make_shared<platform::ProcessLauncher>("talvik-no-such-opener");
    EXPECT_EQ(as_owner("backup_open_folder"),
              failure("OPEN_FOLDER_FAILED", "No such file or directory"));
}

TEST_F(BackupCommandsTest, ResetTrialDataTakesAnObjectOrAnArray) {
    // With both flags left out, stock is zeroed and the menu stays.
    const auto first =
        as_owner("reset_trial_data", {{"request", {{"pin", "1234"}, {"confirm", "مسح"}}}});
    ASSERT_EQ(first["success"], true) << first.dump();
    EXPECT_EQ(first["data"]["ordersDeleted"], 0);
    EXPECT_EQ(first["data"]["stockZeroed"], true);
    EXPECT_EQ(first["data"]["menuWiped"], false);
    // The array form goes by place: PIN, confirming word, zero the stock, wipe the menu.
    const auto second = as_owner("reset_trial_data", {{"request", {"1234", "مسح", false, true}}});
    ASSERT_EQ(second["success"], true) << second.dump();
    EXPECT_EQ(second["data"]["menuWiped"], true);
    EXPECT_NE(second["data"]["backupFile"], first["data"]["backupFile"]);
    EXPECT_EQ(as_owner("reset_trial_data", {{"request", {"1234", "no", true, false}}}),
              failure("HR_ERROR", "اكتب «مسح» علشان تأكد."));
    // The flags may be left off the array's end, with the object's defaults.
    struct Short {
        nlohmann::json request;
        bool stock_zeroed;
    };
    for (const auto& c :
         std::vector<Short>{{{"1234", "مسح"}, true}, {{"1234", "مسح", false}, false}}) {
        const auto reply = as_owner("reset_trial_data", {{"request", c.request}});
        ASSERT_EQ(reply["success"], true) << c.request.dump() << reply.dump();
        EXPECT_EQ(reply["data"]["stockZeroed"], c.stock_zeroed) << c.request.dump();
        EXPECT_EQ(reply["data"]["menuWiped"], false) << c.request.dump();
    }
    const std::string head = "invalid args `request` for command `reset_trial_data`: ";
    struct Refused {
        nlohmann::json request;
        std::string detail;
    };
    // Two to four elements are taken; one is too few and five too many.
    for (const auto& c : std::vector<Refused>{
             {{"1234"}, "invalid length 1, expected struct ResetTrialDataDto with 2 to 4 elements"},
             {{"1234", "مسح", true, false, true},
              "invalid length 5, expected fewer elements in array"},
         }) {
        // h.call is used because a rejection is plain text, not an envelope to parse.
        const auto r =
            h.call("reset_trial_data", {{"sessionToken", owner}, {"request", c.request}});
        EXPECT_TRUE(r.rejected) << c.request.dump();
        EXPECT_EQ(r.body, head + c.detail);
    }
    // Unlike a restore, the resets above leave the session in place.
    EXPECT_EQ(h.session_state(owner), "valid") << "the owner stays signed in";
}

}  // namespace
