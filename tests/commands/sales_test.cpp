#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/db_file.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

const std::string kHeld =
    "[{\"id\":\"h-1\",\"label\":\"طاولة 4\",\"heldAt\":\"2026-03-01T10:00:00Z\",\n"
    "  \"lines\":[{\"productId\":7,\"quantity\":2}],\"manualDiscount\":0}]";

TEST(HeldCartCommands, AHeldCartSurvivesClosingAndReopeningTheFile) {
    test_support::DbFile file;
    const auto token = file.session("CASHIER");
    {
        test_support::FileRouter before(file.db_path());
        EXPECT_EQ(before.call("held_orders_load", {{"sessionToken", token}}).body,
                  R"({"success":true,"data":"[]"})");
        EXPECT_EQ(
            before.call("held_orders_save", {{"sessionToken", token}, {"payloadJson", kHeld}}).body,
            R"({"success":true,"data":null})");
    }
    file.conn.reset();  // nothing holds the file open any more

    test_support::FileRouter after(file.db_path());
    const auto r = after.call("held_orders_load", {{"sessionToken", token}});
    ASSERT_FALSE(r.rejected) << r.body;
    const auto reply = json::parse(r.body);
    EXPECT_EQ(reply["data"], kHeld) << "the text as sent, byte for byte";
}

TEST(HeldCartCommands, RefusalsAnswerHrErrorInTheUsersWords) {
    test_support::RouterHarness h;
    const auto token = h.session("CASHIER");
    const auto save = [&](json payload) {
        return json::parse(h.call("held_orders_save",
                                  {{"sessionToken", token}, {"payloadJson", std::move(payload)}})
                               .body);
    };
    EXPECT_EQ(save("{}"),
              json({{"success", false},
                    {"error",
                     {{"code", "HR_ERROR"}, {"message", "بيانات الطلبات المعلقة مش مفهومة."}}}}));
    EXPECT_EQ(save(std::string(2'097'153, ' ')),
              json({{"success", false},
                    {"error",
                     {{"code", "HR_ERROR"},
                      {"message", "الطلبات المعلقة كتير قوي. رجّع أو امسح شوية منها."}}}}));
    EXPECT_EQ(json::parse(h.call("held_orders_load", {{"sessionToken", "gone"}}).body)["error"],
              json({{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}));

    const auto missing = h.call("held_orders_save", {{"sessionToken", token}});
    EXPECT_TRUE(missing.rejected);
    EXPECT_TRUE(
        missing.body.starts_with("invalid args `payloadJson` for command `held_orders_save`: "))
        << missing.body;
    const auto not_text =
        h.call("held_orders_save", {{"sessionToken", token}, {"payloadJson", json::array()}});
    EXPECT_TRUE(not_text.rejected) << "the list travels as text, not as JSON";
    EXPECT_EQ(h.count("held_orders_state"), 0);
}

}  // namespace
