/*
 * Drives the forensic log through a real file: a test writes entries with log_event, reads the
 * file back and parses its lines as JSON. No result is taken from log_event, so the content of the
 * file is the evidence. The tests cover the shape of a line, escaping, appending, a file that
 * vanishes, the local time offset and two writers at once. The last ones check that a place which
 * cannot be written neither ends the process nor changes what was there.
 */
#include "core/forensic_log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/thread_id.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::ordered_json;

// GoogleTest builds a new fixture object for each test, so home, and the log path derived from it,
// belong to one test alone.
class ForensicLog : public ::testing::Test {
protected:
    // Spelled out here and not taken from forensic_log::log_file_path(), so that the path test
    // compares two independent answers.
    std::filesystem::path log_path() const { return home.app_dir() / "devu_forensic.log"; }

    // Binary mode keeps a carriage return visible to the checks. A file that cannot be opened
    // gives an empty string, not an error.
    std::string contents() const {
        std::ifstream in(log_path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // getline gives no extra empty item after a final newline, so the size is the number of
    // entries when each ends in one.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::stringstream ss(contents());
        for (std::string line; std::getline(ss, line);) out.push_back(line);
        return out;
    }

    test_support::ScopedDataHome home;
};

TEST_F(ForensicLog, PathIsInTheDataFolderWhichIsCreated) {
    const auto path = forensic_log::log_file_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, log_path());
    // Asking for the path is enough to create the folder, as nothing has been logged yet.
    EXPECT_TRUE(std::filesystem::is_directory(home.app_dir()));
}

TEST_F(ForensicLog, LineHasTheSevenKeysInOrder) {
    forensic_log::log_event("INFO", "Bootstrap", "init_database", std::nullopt,
                            "Opening SQLite database at /x/data.db");
    const auto text = contents();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // A pretty printer puts a space after each colon. The details used here contain no colon, so a
    // match could only come from the layout.
    EXPECT_EQ(text.find(": "), std::string::npos) << "not compact: " << text;

    // Keeps the keys in the order of the text; plain nlohmann::json would sort them and defeat the
    // check below.
    const auto j = ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("timestamp", "thread_id", "level", "component",
                                             "operation", "duration_ms", "details"));
    // The fraction may be missing or have 3, 6 or 9 digits. The offset must be numeric, so a Z for
    // UTC does not match.
    EXPECT_THAT(
        j["timestamp"].get<std::string>(),
        ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                "(\\.[0-9]{3}|\\.[0-9]{6}|\\.[0-9]{9})?[+-][0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(j["thread_id"], thread_id::current_text());
    EXPECT_EQ(j["level"], "INFO");
    EXPECT_EQ(j["component"], "Bootstrap");
    EXPECT_EQ(j["operation"], "init_database");
    EXPECT_TRUE(j["duration_ms"].is_null());
    EXPECT_EQ(j["details"], "Opening SQLite database at /x/data.db");
}

TEST_F(ForensicLog, DurationIsNullUnlessFinite) {
    // JSON has no form for NaN or infinity, so both must end up like a missing duration.
    const std::vector<std::optional<double>> durations{
        std::nullopt, std::nan(""), std::numeric_limits<double>::infinity(), 12.5};
    for (const auto& d : durations) forensic_log::log_event("INFO", "C", "op", d, "x");
    const auto got = lines();
    ASSERT_EQ(got.size(), durations.size());
    // Checks the raw text of the first three lines: the key has to stay with a null, not be left
    // out.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(got[i]);
        EXPECT_THAT(got[i], ::testing::HasSubstr(R"("duration_ms":null,)"));
    }
    EXPECT_EQ(ordered_json::parse(got[3])["duration_ms"], 12.5);
}

TEST_F(ForensicLog, DetailsAreEscapedOnOneLineAndArabicStaysUtf8) {
    // The raw newline matters most: unescaped, it would split the entry, and lines() would return
    // three items for two entries.
    const std::string tricky = "say \"hi\" \\ path\nnext\tend\x01";
    const std::string arabic = "تم البيع: قهوة";
    forensic_log::log_event("ERROR", "CheckoutService", "checkout_failed", std::nullopt, tricky);
    forensic_log::log_event("INFO", "ProductService", "create", std::nullopt, arabic);

    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    // In a raw literal \n is a backslash and a letter, so this compares the escaped form. Parsing
    // the line then has to restore the original text.
    EXPECT_THAT(got[0], ::testing::HasSubstr(R"("details":"say \"hi\" \\ path\nnext\tend\u0001")"));
    EXPECT_EQ(ordered_json::parse(got[0])["details"], tricky);
    EXPECT_THAT(got[1], ::testing::HasSubstr("\"details\":\"" + arabic + "\""));
    EXPECT_EQ(got[1].find("\\u"), std::string::npos);
}

TEST_F(ForensicLog, EntriesAreAppended) {
    forensic_log::log_event("INFO", "A", "one", std::nullopt, "first");
    forensic_log::log_event("INFO", "A", "two", std::nullopt, "second");
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ordered_json::parse(got[0])["details"], "first");
    EXPECT_EQ(ordered_json::parse(got[1])["details"], "second");
}

// The file stays open between entries; one removed since, alone or with its folder, is made
// again for the next entry rather than written unseen.
TEST_F(ForensicLog, AFileRemovedBetweenEntriesIsMadeAgain) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"the file", [&] { std::filesystem::remove(log_path()); }},
        {"its folder", [&] { std::filesystem::remove_all(home.app_dir()); }},
    };
    for (const auto& [what, remove] : cases) {
        SCOPED_TRACE(what);
        forensic_log::log_event("INFO", "A", "op", std::nullopt, "before");
        remove();
        forensic_log::log_event("INFO", "A", "op", std::nullopt, "after");
        const auto got = lines();
        // The earlier entry went away with the file, so one line is left. Writing on through the
        // old handle would leave no file at the path, and so no lines.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(ordered_json::parse(got[0])["details"], "after");
    }
}

TEST_F(ForensicLog, TimestampCarriesTheLocalOffset) {
    // POSIX zone strings count hours westward, so the signs look reversed: XXX-2 is two hours east
    // of UTC, which is +02:00.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"XXX-2", "+02:00"}, {"XXX+5", "-05:00"}, {"UTC0", "+00:00"}};
    for (const auto& [tz, suffix] : cases) {
        SCOPED_TRACE(tz);
        test_support::ScopedEnv zone("TZ", tz);
        // Starts each zone without a file, so got[0] is the entry of this round.
        std::filesystem::remove(log_path());
        forensic_log::log_event("INFO", "A", "op", std::nullopt, "x");
        const auto got = lines();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_THAT(ordered_json::parse(got[0])["timestamp"].get<std::string>(),
                    ::testing::EndsWith(suffix));
    }
}

TEST_F(ForensicLog, TwoThreadsWriteWholeLines) {
    constexpr int per_thread = 200;
    // Makes each entry longer than 4096 bytes, so that entries written in pieces would be likely
    // to mix.
    const std::string payload(4096, 'p');
    auto writer = [&](const char* name) {
        for (int i = 0; i < per_thread; ++i) {
            forensic_log::log_event("INFO", name, "op", std::nullopt, payload);
        }
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();

    const auto got = lines();
    ASSERT_EQ(got.size(), 2u * per_thread);
    // Collects the thread ids seen under each writer's name. Each name must have exactly one, and
    // the two must differ.
    std::map<std::string, std::set<std::string>> threads_by_component;
    for (const auto& line : got) {
        const auto j = ordered_json::parse(line);  // throws on a torn line
        EXPECT_EQ(j["details"], payload);
        threads_by_component[j["component"]].insert(j["thread_id"]);
    }
    ASSERT_EQ(threads_by_component.size(), 2u);
    ASSERT_EQ(threads_by_component["A"].size(), 1u);
    ASSERT_EQ(threads_by_component["B"].size(), 1u);
    EXPECT_NE(*threads_by_component["A"].begin(), *threads_by_component["B"].begin());
}

TEST_F(ForensicLog, ReadOnlyFileIsLeftUnchanged) {
    forensic_log::log_event("INFO", "A", "op", std::nullopt, "kept");
    const auto before = contents();
    ASSERT_EQ(::chmod(log_path().c_str(), 0444), 0);
    // An unprivileged child, so that the file mode holds even when the tests run as root.
    ::chmod(home.data_home().parent_path().c_str(), 0755);
    // The block runs in a child process, so giving up root there leaves the test process as it
    // was. The group is changed first, because after setuid the child may no longer do so. Exit
    // code 2 means the ids could not be dropped, 3 that the file is still writable, and 0 that
    // log_event returned normally.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
            if (::access(log_path().c_str(), W_OK) == 0) std::_Exit(3);
            forensic_log::log_event("INFO", "A", "op", std::nullopt, "lost");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(contents(), before);
}

TEST_F(ForensicLog, UnusablePlacesAreSwallowed) {
    // The file name taken by a folder: opening fails.
    std::filesystem::create_directories(log_path());
    forensic_log::log_event("INFO", "A", "op", std::nullopt, "lost");
    // Nothing may be created inside the folder that stands in the file's place.
    EXPECT_TRUE(std::filesystem::is_empty(log_path()));

    // No data folder at all: the path cannot be resolved.
    test_support::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    // Both variables have to go, because the XDG rules fall back to a folder under HOME when
    // XDG_DATA_HOME is unset.
    test_support::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(forensic_log::log_file_path());
    forensic_log::log_event("INFO", "A", "op", std::nullopt, "lost");
}

}  // namespace
