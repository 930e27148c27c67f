// The staff commands through the router: first run to a signed-in cashier, and how each
// command answers its refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/auth.hpp"
#include "commands/auth_admin.hpp"
#include "commands/users.hpp"
#include "domain/pin_guard.hpp"
#include "support/command_calls.hpp"

namespace {

using nlohmann::json;

// Joins three command groups into one list, because the tests cross between them: a user made by
// one command signs in through another and is then refused or listed by a third.
std::vector<app::CommandRow> staff_rows() {
    std::vector<app::CommandRow> rows;
    for (const auto part :
         {commands::auth::rows(), commands::auth_admin::rows(), commands::users::rows()}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// Besides the harness h, the tests use two helpers of the base: data for the payload of a
// successful reply, and error for the code and message of a refused one.
class StaffCommands : public test_support::CommandCalls {
protected:
    StaffCommands() : CommandCalls(staff_rows()) {}
};

TEST_F(StaffCommands, FromFirstRunToASignedInCashierAndItsTabs) {
    // The steps from here on depend on their order. The business type can be set only while no
    // owner exists, and creating the owner closes both setup commands, as the end of the test
    // checks.
    EXPECT_EQ(data("check_admin_exists"), false);
    EXPECT_EQ(data("business_type"), "DEVU");
    // The spaces around the kind are trimmed before it is matched and answered.
    EXPECT_EQ(data("set_initial_business_type", {{"kind", " RESTAURANT "}}), "RESTAURANT");

    const auto admin =
        data("setup_initial_admin",
             {{"input", {{"username", " owner "}, {"fullName", "المالك"}, {"pin", "1234"}}}});
    // The username was sent as " owner " and is stored trimmed, which is why the login below
    // succeeds with the bare name.
    EXPECT_EQ(admin["username"], "owner");
    EXPECT_EQ(admin["role"], "OWNER");
    EXPECT_EQ(data("check_admin_exists"), true);
    EXPECT_EQ(data("business_type"), "RESTAURANT");

    const auto owner = data("login", {{"input", {{"username", "owner"}, {"pin", "1234"}}}});
    const std::string owner_token = owner["sessionToken"];
    const auto cashier = data(
        "create_user",
        {{"sessionToken", owner_token},
         {"input",
          {{"username", "sara"}, {"fullName", "Sara"}, {"role", "CASHIER"}, {"pin", "2468"}}}});
    EXPECT_EQ(cashier["isActive"], true);

    // A record may also be sent as an array, its values matched to the fields by position: here
    // username, then pin.
    const auto signed_in = data("login", {{"input", json::array({"sara", "2468"})}});
    EXPECT_EQ(signed_in["userId"], cashier["id"]);
    EXPECT_EQ(data("my_tabs", {{"sessionToken", signed_in["sessionToken"]}}),
              json::array({"BAR", "EXPENSES", "INBOX", "POS", "RETURNS", "TABLES"}));
    // Only the first entry is checked for the owner. It is POS, whereas the cashier's list above
    // begins with BAR.
    EXPECT_EQ(data("my_tabs", {{"sessionToken", owner_token}}).front(), "POS");

    // First run is over.
    EXPECT_EQ(error("setup_initial_admin", {{"input", json::array({"again", "Again", "5678"})}}),
              (json{{"code", "SETUP_FAILED"},
                    {"message", "Access denied: Initial admin owner already configured"}}));
    EXPECT_EQ(
        error("set_initial_business_type", {{"kind", "DEVU"}}),
        (json{{"code", "SETUP_FAILED"},
              {"message", "Access denied: Business type is changed from the store settings"}}));
}

TEST_F(StaffCommands, UserRecordsTravelWithTheirKeysInOrder) {
    // Opening this session creates user 1, so the user created next gets id 2, as the expected
    // text says.
    const auto owner = h.session("OWNER");
    const auto r = h.call(
        "create_user",
        {{"sessionToken", owner}, {"input", json::array({"omar", "Omar", "MANAGER", "1357"})}});
    ASSERT_FALSE(r.rejected) << r.body;
    // Only the start of the body is compared, up to the opening quote of createdAt, since the time
    // differs on each run. Working on the text keeps the key order in the check.
    EXPECT_EQ(r.body.rfind(R"({"success":true,"data":{"id":2,"username":"omar","fullName":"Omar",)"
                           R"("role":"MANAGER","isActive":true,"createdAt":")",
                           0),
              0u)
        << r.body;
    const auto list = data("list_users", {{"sessionToken", owner}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["username"], "omar");
}

TEST_F(StaffCommands, RefusalsAnswerUnderTheirCodes) {
    // The order of these three lines fixes the ids the cases rely on: the owner is user 1, the
    // manager user 2 and the cashier user 3.
    const auto owner = h.session("OWNER");
    const auto manager = h.session("MANAGER");
    const auto cashier = h.session("CASHIER");
    const std::string owner_only = "Access denied: Owner privilege required for this operation";
    // Each row holds a command, its arguments and the whole error object expected. The rows run in
    // order on one database with the same three sessions, so a new row must leave those users and
    // tokens usable for the rows after it. A role refusal can come under the command's own code,
    // as in LIST_USERS_ERROR, or under AUTH_FORBIDDEN for the permission commands, while a blank
    // or unknown token gives AUTH_ERROR.
    const struct {
        const char* command;
        json args;
        json error;
    } cases[] = {
        {"list_users",
         {{"sessionToken", cashier}},
         {{"code", "LIST_USERS_ERROR"}, {"message", owner_only}}},
        {"get_user",
         {{"sessionToken", cashier}, {"userId", 1}},
         {{"code", "GET_USER_ERROR"},
          {"message", "Access denied: Only owner or account holder can view user profile"}}},
        {"deactivate_user",
         {{"sessionToken", owner}, {"userId", 1}},
         {{"code", "DEACTIVATE_USER_ERROR"}, {"message", "Cannot deactivate your own account"}}},
        {"reactivate_user",
         {{"sessionToken", owner}, {"userId", 99}},
         {{"code", "REACTIVATE_USER_ERROR"}, {"message", "Database error: User ID 99 not found"}}},
        {"update_user",
         {{"sessionToken", owner},
          {"input", {{"userId", 1}, {"fullName", "Boss"}, {"role", "CASHIER"}}}},
         {{"code", "UPDATE_USER_ERROR"},
          {"message", "Cannot downgrade the last active owner to cashier"}}},
        {"create_user",
         {{"sessionToken", owner}, {"input", json::array({"x", "X", "CASHIER", "1234"})}},
         {{"code", "CREATE_USER_ERROR"},
          {"message",
           "Invalid username: Username must be at least 3 characters and contain only "
           "alphanumeric characters or underscores"}}},
        {"list_role_permissions",
         {{"sessionToken", manager}},
         {{"code", "AUTH_FORBIDDEN"}, {"message", "الصلاحيات للمالك بس."}}},
        {"set_role_permission",
         {{"sessionToken", manager}, {"input", json::array({"CASHIER", "HR", true})}},
         {{"code", "AUTH_FORBIDDEN"}, {"message", "الصلاحيات للمالك بس."}}},
        {"set_role_permission",
         {{"sessionToken", owner},
          {"input", {{"role", "OWNER"}, {"tab", "HR"}, {"allowed", true}}}},
         {{"code", "PERMISSIONS_ERROR"}, {"message", "الصلاحيات بتتحدد للمدير أو الكاشير بس."}}},
        {"reset_user_pin",
         {{"sessionToken", manager}, {"input", {{"userId", 1}, {"newPin", "1234"}}}},
         {{"code", "RESET_PIN_ERROR"}, {"message", owner_only}}},
        {"change_pin",
         {{"sessionToken", cashier}, {"input", {{"oldPin", "1"}, {"newPin", "1234"}}}},
         {{"code", "CHANGE_PIN_ERROR"}, {"message", "Invalid PIN format: Incorrect old PIN"}}},
        {"my_tabs",
         {{"sessionToken", " "}},
         {{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}},
        {"create_user",
         {{"sessionToken", "unknown"}, {"input", json::array({"omar", "Omar", "CASHIER", "1234"})}},
         {{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}},
    };
    // The command name is printed on a mismatch to tell which row failed, and the remaining rows
    // still run.
    for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.error) << c.command;
    pin_guard::clear("user3");  // the wrong old PIN above counted against the cashier's name

    // The owner's token is valid, so the fractional userId alone causes the rejection. Only the
    // start of the message is compared, leaving the wording of the reason after it open.
    const auto rejected =
        h.call("reset_user_pin",
               {{"sessionToken", owner}, {"input", {{"userId", 1.5}, {"newPin", "1234"}}}});
    EXPECT_TRUE(rejected.rejected);
    EXPECT_EQ(rejected.body.rfind("invalid args `input` for command `reset_user_pin`: ", 0), 0u)
        << rejected.body;
}

TEST_F(StaffCommands, ADeactivatedUsersTokensFailAndStayRevokedAfterReactivation) {
    // The owner's session is opened first so that the cashier becomes user 2, the id used below.
    const auto owner = h.session("OWNER");
    const auto cashier = h.session("CASHIER");  // user 2
    EXPECT_EQ(data("deactivate_user", {{"sessionToken", owner}, {"userId", 2}})["isActive"], false);
    // While the account is off, the reply names the account as the reason, not the token.
    EXPECT_EQ(error("my_tabs", {{"sessionToken", cashier}}),
              (json{{"code", "AUTH_ERROR"}, {"message", "User account is deactivated"}}));
    EXPECT_EQ(data("reactivate_user", {{"sessionToken", owner}, {"userId", 2}})["isActive"], true);
    // Reactivating restores the account but not its old sessions: the same token is still refused,
    // now as revoked, so the cashier has to sign in again.
    EXPECT_EQ(
        error("my_tabs", {{"sessionToken", cashier}}),
        (json{{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has been revoked"}}));
}

TEST_F(StaffCommands, AGrantShowsInTheNextMyTabsAndAPinResetEndsTheSession) {
    const auto owner = h.session("OWNER");
    const auto manager = h.session("MANAGER");  // user 2
    const auto matrix =
        data("set_role_permission",
             {{"sessionToken", owner},
              {"input", {{"role", "MANAGER"}, {"tab", "REPORTS"}, {"allowed", true}}}});
    // The size is asserted first because the next check indexes into the matrix; a shorter list
    // would make that access invalid.
    ASSERT_EQ(matrix.size(), 24u);
    // The entry is found by position, so inserting a tab ahead of REPORTS moves it. The grant
    // turned on the manager's flag and left the cashier's off.
    EXPECT_EQ(matrix[7], (json{{"tab", "REPORTS"},
                               {"manager", true},
                               {"cashier", false},
                               {"ownerOnly", false},
                               {"sensitive", true}}));
    // The manager's token was issued before the grant, so finding REPORTS here shows that tabs are
    // worked out at the time of the call and not fixed at sign-in.
    const auto tabs = data("my_tabs", {{"sessionToken", manager}});
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "REPORTS"), tabs.end());

    // The array stands for userId 2 and newPin "7777", in that order.
    const auto r =
        h.call("reset_user_pin", {{"sessionToken", owner}, {"input", json::array({2, "7777"})}});
    // A success with nothing to return still carries the data key, set to null.
    EXPECT_EQ(r.body, R"({"success":true,"data":null})");
    // The token worked a few lines above, so it is the owner's PIN reset that ended the manager's
    // session.
    EXPECT_EQ(error("my_tabs", {{"sessionToken", manager}})["message"],
              "Session is invalid or has been revoked");
}

TEST_F(StaffCommands, TheOwnerTestShowsTheDatabaseTextAlone) {
    {
        // The block releases the connection before the command runs. Renaming the table makes the
        // command's query fail inside the database engine, after the arguments have been accepted.
        auto conn = h.state.db.lock();
        conn->exec("ALTER TABLE users RENAME TO users_elsewhere");
    }
    // The engine's message comes through bare, without the "Database error: " prefix that
    // reactivate_user puts before its text in the refusal cases.
    EXPECT_EQ(error("check_admin_exists", json::object()),
              (json{{"code", "AUTH_ERROR"}, {"message", "no such table: users"}}));
}

}  // namespace
