// Account rows whose texts are not UTF-8 (left by an older tool or a damaged file): every
// account read refuses them as a database error, so a login writes no session for an answer
// that could never be sent, and the commands answer their own envelope instead of failing.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "commands/auth.hpp"
#include "commands/users.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

std::vector<app::CommandRow> account_rows() {
    std::vector<app::CommandRow> rows;
    for (const auto part : {commands::auth::rows(), commands::users::rows()}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

class NonUtf8Account : public ::testing::Test {
protected:
    NonUtf8Account() : h(account_rows()) { pin_guard::clear("mona"); }
    ~NonUtf8Account() override { pin_guard::clear("mona"); }

    // "mona" with PIN 2468, whose username or full name is set from the hex bytes given.
    void add_mona(std::string_view username_hex, std::string_view full_name_hex) {
        auto conn = h.state.db.lock();
        const std::string sql =
            "INSERT INTO users (username, full_name, role, pin_hash) VALUES "
            "(CAST(X'" +
            std::string(username_hex) + "' AS TEXT), CAST(X'" + std::string(full_name_hex) +
            "' AS TEXT), 'CASHIER', ?1)";
        db::run(*conn, sql, auth::hash_pin("2468", 4));
    }
    std::int64_t sessions() {
        auto conn = h.state.db.lock();
        return db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM user_sessions")
            .value_or(-1);
    }

    test_support::RouterHarness h;
};

constexpr std::string_view kMonaHex = "6D6F6E61";            // "mona"
constexpr std::string_view kBrokenNameHex = "4D6F6E61C328";  // "Mona" and a broken sequence

TEST_F(NonUtf8Account, LoginWithABrokenFullNameWritesNoSessionAndAnswersLoginFailed) {
    add_mona(kMonaHex, kBrokenNameHex);
    const auto r = h.call("login", {{"input", {{"username", "mona"}, {"pin", "2468"}}}});
    EXPECT_FALSE(r.rejected) << r.body;
    EXPECT_EQ(r.body,
              R"({"success":false,"error":{"code":"LOGIN_FAILED",)"
              R"("message":"Database error: Invalid UTF-8 text at index: 2, name: full_name"}})");
    EXPECT_EQ(sessions(), 0);
}

TEST_F(NonUtf8Account, LoginWithABrokenUsernameWritesNoSession) {
    // The page can only send UTF-8, so only a caller of the service can name this account.
    add_mona("6D6F6E61FF", "4D6F6E61");
    pin_guard::Guard guard;
    auto conn = h.state.db.lock();
    try {
        auth::login(*conn, "mona\xff", "2468", guard, auth::SystemClock::now());
        ADD_FAILURE() << "the login succeeded";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Database error: Invalid UTF-8 text at index: 1, name: username");
    }
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST_F(NonUtf8Account, SessionCheckAndListingAnswerTheirEnvelopes) {
    const std::string owner = h.session("OWNER");
    add_mona(kMonaHex, kBrokenNameHex);
    const std::string mona_token = [&] {
        auto conn = h.state.db.lock();
        return auth::issue_session(*conn, conn->last_insert_rowid(), auth::SystemClock::now());
    }();

    const auto listing = h.call("list_users", {{"sessionToken", owner}});
    EXPECT_FALSE(listing.rejected) << listing.body;
    EXPECT_EQ(listing.body,
              R"({"success":false,"error":{"code":"LIST_USERS_ERROR",)"
              R"("message":"Database error: Invalid UTF-8 text at index: 2, name: full_name"}})");

    const auto profile = h.call("get_user", {{"sessionToken", mona_token}, {"userId", 2}});
    EXPECT_FALSE(profile.rejected) << profile.body;
    EXPECT_EQ(profile.body,
              R"({"success":false,"error":{"code":"AUTH_ERROR",)"
              R"("message":"Database error: Invalid UTF-8 text at index: 2, name: full_name"}})");
}

}  // namespace
