// The online platform commands through the router, with the real vault (gnome-keyring on a
// private bus) and the loopback fake platform.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/connector/connection.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"
#include "support/command_calls.hpp"
#include "support/fake_platform.hpp"
#include "support/keyring.hpp"

namespace {

using nlohmann::json;

// Sends the platform commands from an owner's session to a fake platform whose next answers can be
// scripted, held back or made to find the access token expired. The tests start unpaired and call
// pair() when they need a link. What a command did is then read from its reply, the requests the
// fake heard, the database and the vault.
class OnlineCommands : public test_support::CommandCalls {
protected:
    void SetUp() override {
        TALVIK_REQUIRE_KEYRING();
        owner = h.session("OWNER");
    }
    // The address goes in with a slash at its end, while the status is expected to show it without
    // one. The token is a parameter so that a cashier can try as well.
    json pair(const std::string& token, const std::string& code) {
        return call("connector_pair",
                    {{"sessionToken", token},
                     {"input", {{"pairingCode", code}, {"platformUrl", fake.base_url() + "/"}}}});
    }
    std::string owner;
    test_support::FakePlatform fake;
};

TEST_F(OnlineCommands, PairStatusAndUnpair) {
    const auto cashier = h.session("CASHIER");
    // The same blank code is sent twice. The cashier is told about the role and the owner about
    // the code, so the role is checked first.
    EXPECT_EQ(pair(cashier, "  ")["error"],
              (json{{"code", "AUTH_FORBIDDEN"},
                    {"message", "Access denied: Owner privilege required for this operation"}}));
    EXPECT_EQ(pair(owner, "  ")["error"],
              (json{{"code", "CONNECTOR_PAIR_FAILED"},
                    {"message", "Connector pairing failed: Pairing code cannot be empty"}}));
    // The owner's refusals read as the owner's words alone, the technical ones keep their kind.
    fake.script("pair", {401, "{}"});
    // The 401 gives the owner's sentence alone. The 500 below keeps the prefix, the status and the
    // platform's own body, \"busy\".
    EXPECT_EQ(pair(owner, "CODE")["error"],
              (json{{"code", "CONNECTOR_PAIR_FAILED"},
                    {"message", "كود الربط غلط أو انتهى. اطلب كود جديد."}}));
    fake.script("pair", {500, "busy"});
    EXPECT_EQ(pair(owner, "CODE")["error"]["message"], "Connector pairing failed: HTTP 500: busy");
    // A plain http address with a host name is refused for its scheme, in a message that carries
    // both languages.
    const auto plain = call(
        "connector_pair",
        {{"sessionToken", owner},
         {"input", {{"pairingCode", "CODE"}, {"platformUrl", "http://platform.example/api"}}}});
    EXPECT_EQ(plain["error"]["message"],
              "رابط المنصة لازم يبدأ بـ https:// (Platform URL must start with https://)");
    // Looks at the first request the platform heard, to see that the desk sends a fingerprint of
    // the device with the code.
    EXPECT_TRUE(fake.requests()[0].body.find("\"deviceFingerprint\":\"") != std::string::npos);

    // Asked without a session. The refused attempts above have left no link behind, so the mode is
    // still local; it changes to PLATFORM once the pairing succeeds.
    EXPECT_EQ(data("owner_recovery_mode", json::object()), "LOCAL_ONLY");
    const auto paired = pair(owner, " CODE ");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    EXPECT_EQ(paired["data"]["state"], "PAIRED_ONLINE");
    EXPECT_EQ(paired["data"]["platformBaseUrl"], fake.base_url());
    EXPECT_EQ(data("owner_recovery_mode", json::object()), "PLATFORM");

    // A cashier may read the status, though not pair or unpair.
    const auto status = data("connector_status", {{"sessionToken", cashier}});
    // Both sides are dumped from parsed JSON, which sorts the keys, so their order in the text
    // below does not matter. The pairing time differs from run to run and is therefore copied from
    // the answer itself.
    EXPECT_EQ(
        status.dump(),
        json::parse(
            R"({"state":"PAIRED_ONLINE","isPaired":true,"tenantId":"T1","deviceId":"D1",)"
            R"("platformBaseUrl":")" +
            fake.base_url() + R"(","pairedAt":)" + status["pairedAt"].dump() +
            R"(,"lastHeartbeatAt":null,"lastCatalogHash":null,"pendingOutboxCount":0,"catalogSkipped":[]})")
            .dump());

    EXPECT_EQ(error("connector_unpair", {{"sessionToken", cashier}})["code"], "AUTH_FORBIDDEN");
    // Reconnecting is open to a cashier, unlike the unpairing refused just above.
    EXPECT_EQ(data("connector_reconnect", {{"sessionToken", cashier}})["state"], "PAIRED_ONLINE");
    EXPECT_EQ(data("connector_unpair", {{"sessionToken", owner}})["state"], "UNPAIRED");
    // The count is taken after the unpairing, so whatever that sent is not held against the
    // reconnect that follows.
    const auto heard = fake.requests().size();
    EXPECT_EQ(data("connector_reconnect", {{"sessionToken", owner}})["state"], "UNPAIRED");
    EXPECT_EQ(fake.requests().size(), heard) << "an unpaired desk calls nobody";
    EXPECT_EQ(error("connector_status", {{"sessionToken", "nope"}})["code"], "AUTH_ERROR");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OnlineCommands, ReconnectReportsAFailedPull) {
    const auto paired = pair(owner, "CODE");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    // Set after the pairing so that the link exists when the pull fails. The status 500 and the
    // body \"busy\" both show in the message, behind the connector's own prefix.
    fake.script("orders", {500, "busy"});
    EXPECT_EQ(error("connector_reconnect", {{"sessionToken", owner}}),
              (json{{"code", "CONNECTOR_RECONNECT_FAILED"},
                    {"message", "Connector network error: HTTP 500: busy"}}));
}

// A platform answer that comes after the owner ended the link (or paired again with the same
// device) changes nothing: no token comes back, nothing is revoked, nothing more is sent.
TEST_F(OnlineCommands, AnswersThatOutliveTheLinkChangeNothing) {
    // Reads the vault directly, so the check does not rest on what a command says about its
    // tokens.
    const auto stored = [](const std::string& account) {
        return platform::vault().get(integration::kVaultService, account);
    };
    const auto unpair = [&] {
        EXPECT_EQ(data("connector_unpair", {{"sessionToken", owner}})["state"], "UNPAIRED");
    };
    const auto pair_again = [&] { EXPECT_EQ(pair(owner, "CODE")["success"], true); };
    struct Case {
        std::string what;
        std::string command;
        json args;
        std::string held;           // the endpoint the command waits on
        std::optional<int> status;  // the held answer, when not the fake's own
        // Run on the test's thread while the command is waiting for the held answer.
        std::function<void()> during;
        // The state expected in the database once the late answer has been dealt with.
        std::string state;
    };
    // The two refresh cases hold the fake's own answer, with new tokens in it; the other two hold
    // a scripted refusal. Between them they cover an answer that could bring tokens back and one
    // that could revoke a link already ended.
    const std::vector<Case> cases{
        {"unpaired during the refresh after a 401 pull", "connector_reconnect", json::object(),
         "refresh", std::nullopt, unpair, "UNPAIRED"},
        {"paired again during the refresh", "connector_reconnect", json::object(), "refresh",
         std::nullopt, pair_again, "PAIRED_ONLINE"},
        {"a 403 on a catalog push after the unpairing",
         "connector_sync_catalog",
         {{"force", true}},
         "catalog",
         403,
         unpair,
         "UNPAIRED"},
        {"a 401 after the unpairing, no refresh token", "connector_sync_tables", json::object(),
         "tables", 401, unpair, "UNPAIRED"},
    };
    // A round can leave the desk paired or unpaired, so each one begins by pairing anew.
    for (const auto& c : cases) {
        ASSERT_EQ(pair(owner, "CODE")["success"], true) << c.what;
        // With the access token expired the order pull gets a 401, and that sends the command to
        // the held refresh.
        if (c.held == "refresh") fake.expire_access_token();
        if (c.status) fake.script(c.held, {*c.status, "{}"});
        fake.hold(c.held);
        // The case is const, so the session token is added to a copy of its arguments.
        auto args = c.args;
        args["sessionToken"] = owner;
        // The fake keeps the requests of earlier rounds. The second refresh case starts with one
        // already heard, so it has to wait for the second and not find the first.
        const auto before = fake.requests_to(c.held).size();
        auto answer = h.start(c.command, args);
        // The link may change only once the command's request is in. Otherwise the command could
        // find the desk unpaired from the start and the late answer would go untested.
        ASSERT_TRUE(fake.wait_for(c.held, before + 1)) << c.what;
        c.during();
        // Counted after during(), because pairing again makes a request of its own, and before the
        // release, so that anything the late answer sets off shows up as a difference.
        const auto heard = fake.requests().size();
        fake.release();
        // Waits for the command to finish before anything is checked. Its reply may be a success
        // or an error; it just has to be a reply.
        EXPECT_FALSE(test_support::FileRouter::wait(answer).rejected) << c.what;

        EXPECT_EQ(fake.requests().size(), heard) << c.what << ": the platform hears nothing more";
        EXPECT_EQ(h.text("SELECT state FROM integration_connection"), c.state) << c.what;
        // A late 403 must not be logged as a revocation, since the owner had already ended the
        // link.
        EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'CONNECTOR_REVOKED'"), 0)
            << c.what;
        const bool paired = c.state == "PAIRED_ONLINE";
        // The entries are named after the device, and both pairings use D1. A late refresh for the
        // old link would therefore overwrite the new link's tokens, so they are compared with the
        // ones the fake holds now.
        EXPECT_EQ(stored("access_token:D1"),
                  paired ? std::optional(fake.access_token()) : std::nullopt)
            << c.what;
        EXPECT_EQ(stored("refresh_token:D1"),
                  paired ? std::optional(fake.refresh_token()) : std::nullopt)
            << c.what;
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OnlineCommands, AForgottenOwnerPinIsResetWithAPlatformCode) {
    // Carries no session token, as an owner who forgot the PIN cannot sign in to get one.
    const auto recover = [&](const std::string& code, const std::string& pin) {
        return call("recover_owner_pin_via_platform", {{"recoveryCode", code}, {"newPin", pin}});
    };
    // Code and PIN are the ones tried again further down; here the missing link alone decides the
    // answer.
    EXPECT_EQ(recover("X", "9876")["error"]["code"], "NOT_PAIRED");
    const auto paired = pair(owner, "CODE");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    // A PIN with a letter in it is refused with a code of its own, apart from the platform's
    // refusals.
    EXPECT_EQ(recover("X", "98a6")["error"]["code"], "RECOVER_PIN_ERROR");
    // The body mentions HTTP 400 while the real status is 500. The answer has to follow the status
    // and read as a network failure, not as a wrong code.
    fake.script("owner-recovery/verify", {500, R"({"hint":"HTTP 400: no"})"});
    EXPECT_EQ(recover("X", "9876")["error"]["code"], "NETWORK");
    EXPECT_EQ(recover("WRONG", "9876")["error"],
              (json{{"code", "RECOVERY_CODE_INVALID"},
                    {"message",
                     "الكود غلط أو انتهى. الكود بيشتغل مرة واحدة ولمدة 15 دقيقة؛ اطلب "
                     "كود جديد من TALVIK."}}));
    fake.add_recovery_code("ABCD-1234");
    fake.expire_access_token();  // refreshed once, then accepted
    // The code is typed with spaces round it, and the request body checked below shows it trimmed.
    const auto done = recover(" ABCD-1234 ", "9876");
    ASSERT_EQ(done["success"], true) << done.dump();
    // The reply is the user name of the owner whose PIN was reset.
    EXPECT_EQ(done["data"], "user1");
    // The reset also ends the session the owner had open before it.
    EXPECT_EQ(h.session_state(owner), "Session is invalid or has been revoked");
    // The list holds the failed attempts as well, so the last entry is the one that was accepted.
    const auto verify = fake.requests_to("owner-recovery/verify");
    EXPECT_EQ(verify.back().body, R"({"code":"ABCD-1234"})");
    // One row after several attempts: the refused ones leave no entry for a recovered PIN.
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'OWNER_PIN_RECOVERED'"), 1);
}

}  // namespace

// Stands after the unnamed namespace has closed, but the fixture and json can still be used, as
// such names stay visible to the end of the source file.
TEST_F(OnlineCommands, FlushCatalogAndTablesOnDemand) {
    const auto cashier = h.session("CASHIER");
    // Without a link, syncing the tables and flushing the outbox are not errors: they report zero
    // work, and the fake hears nothing.
    EXPECT_EQ(data("connector_sync_tables", {{"sessionToken", cashier}}), 0) << "not paired";
    EXPECT_EQ(data("connector_flush_outbox", {{"sessionToken", cashier}}),
              json::parse(R"({"pendingCount":0,"syncedCount":0,"failedCount":0,"errors":[]})"));
    EXPECT_TRUE(fake.requests().empty());
    // A force that is not a boolean is turned away while the arguments are read, so the call is
    // rejected with plain text instead of answering with an error object.
    const auto refused =
        h.call("connector_sync_catalog", {{"sessionToken", cashier}, {"force", "yes"}});
    EXPECT_TRUE(refused.rejected);
    EXPECT_TRUE(
        refused.body.starts_with("invalid args `force` for command `connector_sync_catalog`"))
        << refused.body;
    ASSERT_EQ(pair(owner, "CODE")["success"], true);
    EXPECT_EQ(data("connector_sync_catalog", {{"sessionToken", cashier}, {"force", true}}).dump(),
              R"({"pushed":true,"skipped":[]})");
    // A null force is accepted and counts as not forced. The catalog has not changed since the
    // push above, so nothing is pushed.
    EXPECT_EQ(
        data("connector_sync_catalog", {{"sessionToken", cashier}, {"force", nullptr}})["pushed"],
        false);
    EXPECT_EQ(data("connector_sync_tables", {{"sessionToken", cashier}}), 0);
    // The same command that answered 0 without a link reports a failing platform as an error, with
    // its status and body in the message.
    fake.script("tables", {500, "down"});
    EXPECT_EQ(error("connector_sync_tables", {{"sessionToken", cashier}}),
              (json{{"code", "CONNECTOR_TABLES_SYNC_ERROR"},
                    {"message", "Connector network error: HTTP 500: down"}}));
    fake.script("events", {403, "{}"});
    fake.script("catalog", {403, "{}"});
    // A 403 on the forced push reaches the cashier as the catalog command's own error.
    EXPECT_EQ(error("connector_sync_catalog", {{"sessionToken", cashier}, {"force", true}})["code"],
              "CONNECTOR_CATALOG_SYNC_ERROR");
    EXPECT_EQ(error("connector_flush_outbox", {{"sessionToken", "nope"}})["code"], "AUTH_ERROR");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OnlineCommands, OwnerAccount) {
    const auto set = [&](const std::string& token, const std::string& email,
                         const std::string& password) {
        return call("connector_set_owner_account",
                    {{"sessionToken", token}, {"email", email}, {"password", password}});
    };
    const std::string link_first = "اربط الكافيه بالمنيو الإلكتروني الأول.";
    // Email and password are both wrong as well, yet the answer is about the role.
    EXPECT_EQ(set(h.session("CASHIER"), "bad", "x")["error"],
              (json{{"code", "AUTH_FORBIDDEN"},
                    {"message", "Access denied: Owner privilege required for this operation"}}))
        << "the role comes first";
    // An unknown session gets AUTH_FORBIDDEN from this command, where connector_status answers
    // AUTH_ERROR.
    EXPECT_EQ(set("nope", "a@b.c", "12345678")["error"]["code"], "AUTH_FORBIDDEN");
    struct Case {
        std::string email;
        std::string password;
        std::string code;
        std::string message;
    };
    // The email needs an @ and a dot, but the dot may come before the @, as in o.wner@cafe. The
    // password is measured in characters: the first Arabic one has 7 letters and is refused though
    // it takes 14 bytes in UTF-8, the second has 8 and gets as far as the missing link.
    const std::vector<Case> cases{
        {"owner@cafe", "12345678", "VALIDATION", "اكتب إيميل صحيح."},
        {"ow.ner-cafe", "12345678", "VALIDATION", "اكتب إيميل صحيح."},
        {"o.wner@cafe", "1234567", "VALIDATION", "الباسورد لازم يكون 8 حروف أو أرقام على الأقل."},
        {"o.wner@cafe", "كلمةسري", "VALIDATION", "الباسورد لازم يكون 8 حروف أو أرقام على الأقل."},
        {"o.wner@cafe", "كلمةسرية", "OWNER_ACCOUNT_FAILED", link_first},
    };
    for (const auto& c : cases)
        EXPECT_EQ(set(owner, c.email, c.password)["error"],
                  (json{{"code", c.code}, {"message", c.message}}))
            << c.email << " " << c.password;
    EXPECT_TRUE(fake.requests().empty()) << "not paired: no request";

    ASSERT_EQ(pair(owner, "CODE")["success"], true);
    // The error code stays the same and the status picks the message. The last entry has HTTP 409
    // in its body but a status of 500, so it must read as no connection and not as a taken email.
    const std::vector<std::pair<std::pair<int, std::string>, std::string>> refusals{
        {{409, R"({"error":"EMAIL_TAKEN"})"}, "الإيميل ده مستخدم لكافيه تاني."},
        {{400, R"({"error":"WEAK"})"}, "اتأكد من الإيميل والباسورد."},
        {{500, R"({"error":"HTTP 409"})"},
         "مفيش اتصال بالمنصة دلوقتي. اتأكد من الإنترنت وجرب تاني."},
    };
    for (const auto& [answer, message] : refusals) {
        fake.script("owner-account", {answer.first, answer.second});
        EXPECT_EQ(set(owner, "a@b.c", "12345678")["error"],
                  (json{{"code", "OWNER_ACCOUNT_FAILED"}, {"message", message}}))
            << answer.first;
    }
    // None of the refusals above has cost the desk its link.
    EXPECT_EQ(data("connector_status", {{"sessionToken", owner}})["state"], "PAIRED_ONLINE");

    // The next call has to refresh its token on the way, and still ends in a single successful
    // answer.
    fake.expire_access_token();
    EXPECT_EQ(
        data("connector_set_owner_account",
             {{"sessionToken", owner}, {"email", "  Owner@Cafe.COM "}, {"password", "كلمةسرية "}}),
        0)
        << "no day had any activity";
    // The last request is the one that went through. The email is trimmed and in lower case, while
    // the password keeps its trailing space, which belongs to it.
    const auto accounts = fake.requests_to("owner-account");
    EXPECT_EQ(accounts.back().body, R"({"email":"owner@cafe.com","password":"كلمةسرية "})");
    // The accepted request carries the token in force after the refresh.
    EXPECT_EQ(accounts.back().headers.at("authorization"), "Bearer " + fake.access_token());
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}
