// The health report of a data folder whose path is not UTF-8 (any bytes are allowed in a Linux
// path): the path is answered with U+FFFD for what does not convert, not refused.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/router_harness.hpp"

namespace {

TEST(DatabaseHealthPath, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
    test_support::RouterHarness h;
    const std::filesystem::path home = h.home.data_home().parent_path() / "caf\xe9-\xff\xfe";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);

    const auto r = h.call("get_database_health");
    ASSERT_FALSE(r.rejected) << r.body;
    const auto body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["success"], true) << r.body;
    const std::string shown =
        (h.home.data_home().parent_path() / "caf\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd" / "TALVIK" /
         "Devu" / "data.db")
            .string();
    EXPECT_EQ(body["data"]["databasePath"], shown);
}

}  // namespace
