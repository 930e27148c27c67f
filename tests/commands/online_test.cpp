// The online platform commands through the router, with the real vault (gnome-keyring on a
// private bus) and the loopback fake platform.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/command_calls.hpp"
#include "support/fake_platform.hpp"
#include "support/keyring.hpp"

namespace {

using nlohmann::json;

class OnlineCommands : public test_support::CommandCalls {
protected:
    void SetUp() override {
        if (const auto why = test_support::keyring_unavailable()) GTEST_SKIP() << *why;
        owner = h.session("OWNER");
    }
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
    EXPECT_EQ(pair(cashier, "  ")["error"],
              (json{{"code", "AUTH_FORBIDDEN"},
                    {"message", "Access denied: Owner privilege required for this operation"}}));
    EXPECT_EQ(pair(owner, "  ")["error"],
              (json{{"code", "CONNECTOR_PAIR_FAILED"},
                    {"message", "Connector pairing failed: Pairing code cannot be empty"}}));
    fake.script("pair", {401, "{}"});
    EXPECT_EQ(pair(owner, "CODE")["error"]["message"],
              "Connector unauthorized: PAIRING_CODE_INVALID_OR_EXPIRED");
    EXPECT_TRUE(fake.requests()[0].body.find("\"deviceFingerprint\":\"") != std::string::npos);

    EXPECT_EQ(data("owner_recovery_mode", json::object()), "LOCAL_ONLY");
    const auto paired = pair(owner, " CODE ");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    EXPECT_EQ(paired["data"]["state"], "PAIRED_ONLINE");
    EXPECT_EQ(paired["data"]["platformBaseUrl"], fake.base_url());
    EXPECT_EQ(data("owner_recovery_mode", json::object()), "PLATFORM");

    const auto status = data("connector_status", {{"sessionToken", cashier}});
    EXPECT_EQ(
        status.dump(),
        json::parse(
            R"({"state":"PAIRED_ONLINE","isPaired":true,"tenantId":"T1","deviceId":"D1",)"
            R"("platformBaseUrl":")" +
            fake.base_url() + R"(","pairedAt":)" + status["pairedAt"].dump() +
            R"(,"lastHeartbeatAt":null,"lastCatalogHash":null,"pendingOutboxCount":0,"catalogSkipped":[]})")
            .dump());

    EXPECT_EQ(error("connector_unpair", {{"sessionToken", cashier}})["code"], "AUTH_FORBIDDEN");
    EXPECT_EQ(data("connector_reconnect", {{"sessionToken", cashier}})["state"], "PAIRED_ONLINE");
    EXPECT_EQ(data("connector_unpair", {{"sessionToken", owner}})["state"], "UNPAIRED");
    const auto heard = fake.requests().size();
    EXPECT_EQ(data("connector_reconnect", {{"sessionToken", owner}})["state"], "UNPAIRED");
    EXPECT_EQ(fake.requests().size(), heard) << "an unpaired desk calls nobody";
    EXPECT_EQ(error("connector_status", {{"sessionToken", "nope"}})["code"], "AUTH_ERROR");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OnlineCommands, ReconnectReportsAFailedPull) {
    const auto paired = pair(owner, "CODE");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    fake.script("orders", {500, "busy"});
    EXPECT_EQ(error("connector_reconnect", {{"sessionToken", owner}}),
              (json{{"code", "CONNECTOR_RECONNECT_FAILED"},
                    {"message", "Connector network error: HTTP 500: busy"}}));
}

TEST_F(OnlineCommands, AForgottenOwnerPinIsResetWithAPlatformCode) {
    const auto recover = [&](const std::string& code, const std::string& pin) {
        return call("recover_owner_pin_via_platform", {{"recoveryCode", code}, {"newPin", pin}});
    };
    EXPECT_EQ(recover("X", "9876")["error"]["code"], "NOT_PAIRED");
    const auto paired = pair(owner, "CODE");
    ASSERT_EQ(paired["success"], true) << paired.dump();
    EXPECT_EQ(recover("X", "98a6")["error"]["code"], "RECOVER_PIN_ERROR");
    fake.script("owner-recovery/verify", {500, R"({"hint":"HTTP 400: no"})"});
    EXPECT_EQ(recover("X", "9876")["error"]["code"], "NETWORK");
    EXPECT_EQ(recover("WRONG", "9876")["error"],
              (json{{"code", "RECOVERY_CODE_INVALID"},
                    {"message",
                     "الكود غلط أو انتهى. الكود بيشتغل مرة واحدة ولمدة 15 دقيقة؛ اطلب "
                     "كود جديد من TALVIK."}}));
    fake.add_recovery_code("ABCD-1234");
    fake.expire_access_token();  // refreshed once, then accepted
    const auto done = recover(" ABCD-1234 ", "9876");
    ASSERT_EQ(done["success"], true) << done.dump();
    EXPECT_EQ(done["data"], "user1");
    EXPECT_EQ(h.session_state(owner), "Session is invalid or has been revoked");
    const auto verify = fake.requests_to("owner-recovery/verify");
    EXPECT_EQ(verify.back().body, R"({"code":"ABCD-1234"})");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'OWNER_PIN_RECOVERED'"), 1);
}

}  // namespace
