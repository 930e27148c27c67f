// The bridge in front of the real router, on a fresh migrated database: what a browser page
// (or an external test) gets from `talvik --serve`.

#include <gtest/gtest.h>
#include <httplib.h>

#include "infrastructure/platform/bridge.hpp"
#include "support/router_harness.hpp"

namespace {

// Both commands carry the right key, so the answers come from the real router behind the bridge: a
// known name gives 200 with a JSON envelope, the same name with one letter added gives 400 in
// plain text.
TEST(BridgeWithRouter, AnswersDatabaseHealthAndRefusesUnknownNames) {
    test_support::ScopedDataHome home;
    test_support::RouterHarness harness;
    const context::AppContext ctx = context::generate_context();
    // With empty options neither the port nor the key is fixed here, so the client below takes
    // both from the started bridge.
    bridge::Bridge b(harness.router, ctx, {});
    b.start();

    httplib::Client client("127.0.0.1", b.port());
    const httplib::Headers key{{"X-Bridge-Key", b.key()}};

    auto health = client.Post("/invoke/get_database_health", key, "{}", "application/json");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const auto envelope = nlohmann::ordered_json::parse(health->body);
    EXPECT_EQ(envelope["success"], true);
    // The ordered parse keeps the keys as they stand in the body, so comparing this list checks
    // their order as well as their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : envelope["data"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"isHealthy", "journalMode", "foreignKeysEnabled",
                                              "busyTimeoutMs", "synchronousMode",
                                              "appliedMigrationsCount", "databasePath"}));
    EXPECT_EQ(envelope["data"]["isHealthy"], true);
    EXPECT_EQ(envelope["data"]["journalMode"], "wal");

    auto unknown = client.Post("/invoke/get_database_healthy", key, "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
    EXPECT_EQ(unknown->get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(unknown->body, "Command get_database_healthy not found");
    b.stop();
}

}  // namespace
