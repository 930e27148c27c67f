/*
 * Tests how backup files are named, listed, stored and thinned out. The file name is the record:
 * date and kind are parsed from it and the size is read from disk, so the naming and listing tests
 * create real files in a temporary folder. Listing yields entries newest first, and pruning takes
 * such a listing and returns the automatic entries chosen for deletion. The retention tests touch
 * no disk: they pass made-up listings and compare the chosen days, order included.
 */
#include "application/backup/files.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using backup::BackupEntryDto;

// The stream is a temporary, so it is flushed and closed when the statement ends and the size on
// disk is right for the next call. An existing file is truncated.
void touch(const fs::path& path, std::string_view bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(BackupFileNames, GrammarTable) {
    test_support::TempDir dir;
    struct Case {
        std::string name;
        std::string created_at;  // empty: not a backup file
        std::string kind;
    };
    // The kind is the text after the time, upper-cased with dashes turned into underscores. It may
    // be empty, but the dash before it may not be missing. Prefix and extension are
    // case-sensitive, digits must be ASCII, and the date must exist: 29 February passes for 2024
    // and fails for 2023.
    const std::vector<Case> cases{
        {"talvik-devu-20240515-083000-auto.db", "2024-05-15 08:30:00", "AUTO"},
        {"talvik-devu-20240515-083000-manual.db", "2024-05-15 08:30:00", "MANUAL"},
        {"talvik-devu-20240515-083000-pre-restore.db", "2024-05-15 08:30:00", "PRE_RESTORE"},
        {"talvik-devu-20240515-083000-pre-reset.db", "2024-05-15 08:30:00", "PRE_RESET"},
        {"talvik-devu-20240515-083000-old-copy.db", "2024-05-15 08:30:00", "OLD_COPY"},
        {"talvik-devu-20240515-083000-.db", "2024-05-15 08:30:00", ""},
        {"talvik-devu-20240229-235959-auto.db", "2024-02-29 23:59:59", "AUTO"},
        {"talvik-devu-20240515-083000.db", "", ""},
        {"Talvik-devu-20240515-083000-auto.db", "", ""},
        {"talvik-devu-20240515-083000-auto.DB", "", ""},
        {"talvik-devu-20241315-083000-auto.db", "", ""},
        {"talvik-devu-20240230-083000-auto.db", "", ""},
        {"talvik-devu-20230229-083000-auto.db", "", ""},
        {"talvik-devu-20240515-243000-auto.db", "", ""},
        {"talvik-devu-20240515_083000-auto.db", "", ""},
        {"talvik-devu-20240515-083000auto.db", "", ""},
        {"talvik-devu-٢٠٢٤0515-083000-auto.db", "", ""},
        {"talvik-devu-.db", "", ""},
        {".talvik-devu-20240515-083000-auto.db.partial", "", ""},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        // The three bytes written here are the size 3 expected in the entry below.
        touch(path, "abc");
        const auto entry = backup::parse_backup_file_name(path);
        if (c.created_at.empty()) {
            EXPECT_FALSE(entry.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_EQ(*entry, (BackupEntryDto{c.name, path.string(), 3, c.created_at, c.kind, path}))
            << c.name;
    }
    // The name fits the grammar, so the refusal comes from the absent file alone.
    EXPECT_FALSE(backup::parse_backup_file_name(dir.path() / "talvik-devu-20240515-083000-x.db"))
        << "a name whose file is gone";
}

TEST(BackupFileNames, ListsNewestFirstAndSkipsTheRest) {
    test_support::TempDir dir;
    for (const char* name :
         {"talvik-devu-20240515-083000-manual.db", "talvik-devu-20240515-083000-pre-restore.db",
          "talvik-devu-20240516-070000-auto.db", "talvik-devu-20240101-000000-old-copy.db",
          "talvik-devu-٢-auto.db", "notes.txt", "talvik-devu-20240515-083000-pre-reset.db"}) {
        touch(dir.path() / name);
    }
    std::vector<std::string> names;
    for (const auto& e : backup::list_backups(dir.path())) names.push_back(e.file_name);
    // Three files share the second 08:30:00, and they come out in descending name order:
    // "pre-restore" before "pre-reset" (t sorts after e), then "manual". This keeps the order the
    // same whatever order the directory is read in.
    EXPECT_EQ(names, (std::vector<std::string>{"talvik-devu-20240516-070000-auto.db",
                                               "talvik-devu-20240515-083000-pre-restore.db",
                                               "talvik-devu-20240515-083000-pre-reset.db",
                                               "talvik-devu-20240515-083000-manual.db",
                                               "talvik-devu-20240101-000000-old-copy.db"}));
    EXPECT_TRUE(backup::list_backups(dir.path() / "missing").empty());
}

TEST(BackupFolder, FallsBackAndIsMadePrivate) {
    test_support::ScopedDataHome home;
    EXPECT_EQ(backup::backups_dir(), home.documents() / "TALVIK Backups");
    {
        // With both variables empty no documents folder can be worked out, which forces the
        // fallback inside the application's own folder. The block limits the override to this one
        // check.
        test_support::ScopedEnv no_docs("XDG_DOCUMENTS_DIR", "");
        test_support::ScopedEnv no_home("HOME", "");
        EXPECT_EQ(backup::backups_dir(), home.app_dir() / "backups");
    }
    const fs::path folder = backup::backups_dir();
    EXPECT_FALSE(fs::exists(folder)) << "choosing the folder never creates it";
    EXPECT_EQ(backup::prepare_folder(folder), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file-type bits that stat also returns. What is left must give the owner
    // full access and nobody else any.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(backup::prepare_folder(folder), std::nullopt) << "an existing folder is fine";
}

TEST(BackupFolder, RefusesALinkAndAFile) {
    test_support::TempDir dir;
    const fs::path real = dir.path() / "real";
    fs::create_directory(real);
    // A valid backup behind the link makes the empty listing below meaningful: it is empty because
    // of the link, not for lack of files.
    touch(real / "talvik-devu-20240515-083000-auto.db");
    const fs::path link = dir.path() / "link";
    fs::create_directory_symlink(real, link);
    EXPECT_EQ(backup::prepare_folder(link),
              "the backups folder " + link.string() + " is a symbolic link");
    EXPECT_TRUE(backup::list_backups(link).empty()) << "a linked folder lists nothing";
    touch(dir.path() / "file");
    EXPECT_EQ(backup::prepare_folder(dir.path() / "file"),
              "the backups folder " + (dir.path() / "file").string() + " is not a folder");
}

// The day doubles as file name and path, so a pruned entry can be compared directly with a date.
// The order of the input is kept, and callers pass it newest first.
std::vector<BackupEntryDto> autos(const std::vector<std::string>& days) {
    std::vector<BackupEntryDto> out;
    for (const auto& d : days) out.push_back({d, d, 1, d + " 03:00:00", "AUTO", {}});
    return out;
}

std::vector<std::string> days_between(std::chrono::sys_days from, std::chrono::sys_days to) {
    std::vector<std::string> out;  // newest first, as the listing gives them
    // Both ends are included, so 9 to 15 May gives seven days.
    for (auto d = to; d >= from; d -= std::chrono::days{1}) {
        const std::chrono::year_month_day ymd{d};
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        out.emplace_back(buf);
    }
    return out;
}

std::vector<std::string> pruned_days(const std::vector<BackupEntryDto>& listing) {
    std::vector<std::string> out;
    for (const auto& e : backup::auto_backups_to_prune(listing)) out.push_back(e.file_name);
    return out;
}

TEST(BackupRetention, RuleTable) {
    using namespace std::chrono;
    struct Case {
        std::string what;
        std::vector<std::string> listing;
        std::vector<std::string> pruned;
    };
    // The seven newest stay. Of the rest, the newest of each ISO week stays, for four weeks. In
    // the last case 5 January, 29, 16 and 9 December are those four. 30 and 23 December lose to a
    // newer copy of their own week, and 2 December would open a fifth week.
    const std::vector<Case> cases{
        {"seven", days_between(sys_days{2024y / May / 9}, sys_days{2024y / May / 15}), {}},
        {"eight: the eighth is its week's",
         days_between(sys_days{2024y / May / 8}, sys_days{2024y / May / 15}),
         {}},
        {"two of one earlier week",
         days_between(sys_days{2024y / May / 7}, sys_days{2024y / May / 15}),
         {"2024-05-07"}},
        // 2024-12-30 (Monday) and 2025-01-05 (Sunday) are both week 1 of 2025.
        {"ISO week across the year end",
         {"2025-01-14", "2025-01-13", "2025-01-12", "2025-01-11", "2025-01-10", "2025-01-09",
          "2025-01-08", "2025-01-05", "2024-12-30", "2024-12-29", "2024-12-23", "2024-12-16",
          "2024-12-09", "2024-12-02"},
         {"2024-12-30", "2024-12-23", "2024-12-02"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pruned_days(autos(c.listing)), c.pruned) << c.what;
}

TEST(BackupRetention, WorkedExampleAndOtherKinds) {
    using namespace std::chrono;
    auto listing = autos(days_between(sys_days{2024y / March / 31}, sys_days{2024y / May / 15}));
    // Hand-made, manual and safety copies are never chosen, however old.
    listing.push_back({"m", "m", 1, "2020-01-01 00:00:00", "MANUAL", {}});
    listing.push_back({"r", "r", 1, "2020-01-01 00:00:00", "PRE_RESTORE", {}});
    listing.push_back({"z", "z", 1, "2020-01-01 00:00:00", "PRE_RESET", {}});
    listing.push_back({"o", "o", 1, "2020-01-01 00:00:00", "OLD_COPY", {}});
    // The listing holds 46 automatic days. 9 to 15 May stay as the seven newest, then 8 May, 5
    // May, 28 April and 21 April as the newest left in their weeks. That keeps 11 and prunes 35,
    // with everything before 21 April gone because the four weeks are used up.
    std::vector<std::string> expected{"2024-05-07", "2024-05-06"};
    for (const auto& d : days_between(sys_days{2024y / April / 29}, sys_days{2024y / May / 4}))
        expected.push_back(d);
    for (const auto& d : days_between(sys_days{2024y / April / 22}, sys_days{2024y / April / 27}))
        expected.push_back(d);
    for (const auto& d : days_between(sys_days{2024y / March / 31}, sys_days{2024y / April / 20}))
        expected.push_back(d);
    EXPECT_EQ(expected.size(), 35u);
    EXPECT_EQ(pruned_days(listing), expected);
}

}  // namespace
