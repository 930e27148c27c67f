#include "core/app_data_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct EnvCase {
    const char* what;
    std::optional<std::string> xdg;  // relative to the temp folder when it starts with '/'
    bool with_home;
    fs::path expected;  // relative to the temp folder
};

TEST(AppDataDir, FindsTheFolderAndCreatesItWithItsParents) {
    const std::vector<EnvCase> cases{
        {"XDG_DATA_HOME with missing parents", "/x/y/data", true, "x/y/data/TALVIK/Devu"},
        {"XDG_DATA_HOME unset", std::nullopt, true, "home/.local/share/TALVIK/Devu"},
        {"XDG_DATA_HOME empty", "", true, "home/.local/share/TALVIK/Devu"},
        {"XDG_DATA_HOME relative is ignored", "relative/data", true,
         "home/.local/share/TALVIK/Devu"},
        {"XDG_DATA_HOME without HOME", "/data", false, "data/TALVIK/Devu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir tmp;
        std::optional<std::string> xdg = c.xdg;
        if (xdg && xdg->starts_with('/')) xdg = tmp.path().string() + *xdg;
        test_support::ScopedEnv xdg_env("XDG_DATA_HOME", xdg);
        test_support::ScopedEnv home_env(
            "HOME", c.with_home ? std::optional((tmp.path() / "home").string()) : std::nullopt);

        const auto dir = persistence::app_data_dir();
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, tmp.path() / c.expected);
        EXPECT_TRUE(fs::is_directory(*dir));

        // A second call finds what the first made and keeps its contents.
        std::ofstream(*dir / "data.db") << "x";
        const auto again = persistence::app_data_dir();
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *dir);
        EXPECT_TRUE(fs::exists(*dir / "data.db"));
    }
}

TEST(AppDataDir, NoUserFolderIsAnError) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt}, {"", ""}, {"relative", "also/relative"}};
    for (const auto& [xdg, home] : cases) {
        test_support::ScopedEnv xdg_env("XDG_DATA_HOME", xdg);
        test_support::ScopedEnv home_env("HOME", home);
        const auto dir = persistence::app_data_dir();
        ASSERT_FALSE(dir);
        EXPECT_EQ(dir.error(), "Failed to resolve standard OS AppData directory");
    }
}

TEST(AppDataDir, AFileInThePlaceOfTheFolderIsReturnedUntouched) {
    test_support::TempDir tmp;
    test_support::ScopedEnv xdg_env("XDG_DATA_HOME", tmp.path().string());
    fs::create_directories(tmp.path() / "TALVIK");
    std::ofstream(tmp.path() / "TALVIK" / "Devu") << "not a folder";

    const auto dir = persistence::app_data_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, tmp.path() / "TALVIK" / "Devu");
    EXPECT_TRUE(fs::is_regular_file(*dir));
}

TEST(AppDataDir, CreationFailureCarriesTheSystemText) {
    test_support::TempDir tmp;
    std::ofstream(tmp.path() / "plain-file") << "x";
    test_support::ScopedEnv xdg_env("XDG_DATA_HOME", (tmp.path() / "plain-file" / "data").string());

    const auto dir = persistence::app_data_dir();
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error(), "Failed to create application data directory: " +
                               std::generic_category().message(ENOTDIR));
}

// The lock holds against other processes whatever becomes of its file: a child that asks while
// the parent holds it is refused as held elsewhere (also once the file is removed or replaced
// under the holder, after which a lock on the file alone would let it in), and gets it once
// the parent has let go. Nothing but the lock file appears in the folder.
TEST(FolderLock, AnotherProcessIsRefusedUntilTheHolderLetsGo) {
    test_support::TempDir tmp;
    const auto child_asks = [&] {
        return test_support::exit_status_of_child([&] {
            const auto lock = persistence::lock_folder(tmp.path());
            return lock ? 0 : lock.error().held_elsewhere ? 1 : 2;
        });
    };
    const auto file = tmp.path() / "talvik.lock";
    const std::vector<std::pair<const char*, std::function<void()>>> under_the_holder = {
        {"the lock file as it is", [] {}},
        {"the lock file removed", [&] { fs::remove(file); }},
        {"the lock file replaced",
         [&] {
             fs::remove(file);
             std::ofstream(file) << "";
         }},
    };
    for (const auto& [what, change] : under_the_holder) {
        SCOPED_TRACE(what);
        {
            const auto held = persistence::lock_folder(tmp.path());
            ASSERT_TRUE(held) << held.error().text;
            change();
            EXPECT_EQ(child_asks(), 1);
            // A second open in this process is another holder too.
            const auto again = persistence::lock_folder(tmp.path());
            ASSERT_FALSE(again);
            EXPECT_TRUE(again.error().held_elsewhere);
        }
        EXPECT_EQ(child_asks(), 0);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"talvik.lock"});

    // An older build running on the folder locks the file only.
    {
        const auto older = persistence::lock_path(file, O_RDWR, LOCK_EX | LOCK_NB);
        ASSERT_TRUE(older);
        EXPECT_EQ(child_asks(), 1);
    }
    EXPECT_EQ(child_asks(), 0);

    const auto no_folder = persistence::lock_folder(tmp.path() / "missing");
    ASSERT_FALSE(no_folder);
    EXPECT_FALSE(no_folder.error().held_elsewhere);
    EXPECT_FALSE(no_folder.error().read_only);
    EXPECT_EQ(no_folder.error().text, std::generic_category().message(ENOENT));
}

// A folder the process cannot write to is refused as such (its database could take no
// journal, and the lock could not be kept), before anything is made in it.
TEST(FolderLock, AFolderThatTakesNoWritesIsRefused) {
    test_support::TempDir tmp;
    const auto folder = tmp.path() / "data";
    fs::create_directories(folder);
    fs::permissions(tmp.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0555));
    const int status = test_support::exit_status_of_child([&] {
        if (!test_support::give_up_root()) return 3;
        const auto lock = persistence::lock_folder(folder);
        if (lock) return 0;
        return lock.error().read_only && !lock.error().held_elsewhere &&
                       lock.error().text == std::generic_category().message(EACCES)
                   ? 1
                   : 2;
    });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fs::is_empty(folder));
    fs::permissions(folder, fs::perms(0755));
}

}  // namespace
