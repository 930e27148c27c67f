/*
 * Drives the login and logout commands through a router and checks their JSON answers along with
 * the session rows they leave. The fixture adds one cashier, mona, over its own connection while
 * the router works on the same file. Failures come in two forms: a refused login is an envelope
 * with an error code, while arguments that cannot be read are rejected before the command runs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/auth.hpp"
#include "domain/pin_guard.hpp"
#include "support/command_calls.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

std::vector<app::CommandRow> auth_rows() {
    // One call, so begin and end come from the same range.
    const auto rows = commands::auth::rows();
    return {rows.begin(), rows.end()};
}

// The login and logout commands through the router, on their own connection to the test file.
class AuthCommands : public test_support::MigratedFile {
protected:
    AuthCommands() {
        pin_guard::clear("mona");  // these commands count on the process-wide guard
        add_user("mona", "CASHIER", "2468");
    }

    // Wrong PINs counted by one test would otherwise still count against mona in the next.
    ~AuthCommands() override { pin_guard::clear("mona"); }

    platform::InvokeResult call(const std::string& command, json args) {
        return router.call(command, std::move(args));
    }
    json envelope(const std::string& command, json args) {
        return test_support::reply(router, command, std::move(args));
    }

    test_support::FileRouter router{db_path(), auth_rows()};
};

TEST_F(AuthCommands, LoginAnswersTheSessionAndLogoutEndsIt) {
    const auto ok = call("login", {{"input", {{"username", "mona"}, {"pin", "2468"}}}});
    ASSERT_FALSE(ok.rejected) << ok.body;
    const auto reply = json::parse(ok.body);
    // The token is not known beforehand, so it is read from the answer and put back into the
    // expected text, which then fixes the field order too.
    const std::string token = reply["data"]["sessionToken"];
    EXPECT_EQ(ok.body,
              R"({"success":true,"data":{"userId":1,"username":"mona","fullName":"Full mona",)"
              R"("role":"CASHIER","sessionToken":")" +
                  token + R"("}})");

    const auto out = call("logout_session", {{"sessionToken", token}});
    EXPECT_EQ(out.body, R"({"success":true,"data":null})");
    // Logout marks the row as revoked and keeps it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions WHERE is_revoked = 1"), 1);
    EXPECT_EQ(call("logout_session", {{"sessionToken", "never issued"}}).body,
              R"({"success":true,"data":null})");
}

TEST_F(AuthCommands, LoginFailuresAnswerLoginFailedWithTheDisplayText) {
    // The input is also taken as an array in the order username, PIN.
    const json array_form = {{"input", json::array({"mona", "0000"})}};
    EXPECT_EQ(
        call("login", array_form).body,
        R"({"success":false,"error":{"code":"LOGIN_FAILED","message":"Invalid username, PIN, or password"}})");
    // One wrong PIN above and four here make five, after which even the right PIN is refused for
    // five minutes.
    for (int i = 0; i < 4; ++i) envelope("login", array_form);
    EXPECT_EQ(envelope("login", {{"input", {{"username", "mona"}, {"pin", "2468"}}}})["error"],
              (json{{"code", "LOGIN_FAILED"},
                    {"message", "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة."}}));
}

TEST_F(AuthCommands, MissingOrMistypedArgumentsAreRejectedBeforeAnyBody) {
    struct Case {
        std::string command;
        json args;
        std::string text;
    };
    const Case cases[] = {
        {"login", json::object(), "invalid args `input` for command `login`: "},
        {"login",
         {{"input", {{"username", "mona"}}}},
         "invalid args `input` for command `login`: "},
        {"login",
         {{"input", {{"username", "mona"}, {"pin", 2468}}}},
         "invalid args `input` for command `login`: "},
        {"logout_session", json::object(),
         "invalid args `sessionToken` for command `logout_session`: "},
        {"logout_session",
         {{"sessionToken", nullptr}},
         "invalid args `sessionToken` for command `logout_session`: "},
    };
    // Only the start is compared, as the reader's own detail follows the colon.
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        EXPECT_TRUE(r.rejected) << c.args.dump();
        EXPECT_TRUE(r.body.starts_with(c.text)) << r.body;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
}

}  // namespace
