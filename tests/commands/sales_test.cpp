/*
 * Drives the held_orders_save and held_orders_load commands through a router and checks the reply
 * text and what is left in the database. The held list travels as one string of JSON text, which
 * the load must hand back unchanged. One test opens the same database file with two routers in
 * turn, and the others use an in-process harness. A reply is either a JSON envelope with data or
 * an error code, or a rejected call whose body is plain text.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/bounds.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

// The line break, the two spaces and the key order are deliberate: parsing this text and dumping
// it again would change all three, so an equal reply means the text was kept and not rebuilt.
const std::string kHeld =
    "[{\"id\":\"h-1\",\"label\":\"طاولة 4\",\"heldAt\":\"2026-03-01T10:00:00Z\",\n"
    "  \"lines\":[{\"productId\":7,\"quantity\":2}],\"manualDiscount\":0}]";

TEST(HeldCartCommands, AHeldCartSurvivesClosingAndReopeningTheFile) {
    test_support::DbFile file;
    const auto token = file.session("CASHIER");
    {
        test_support::FileRouter before(file.db_path());
        // With nothing saved the data is the two-character text "[]", a string and not an array.
        EXPECT_EQ(before.call("held_orders_load", {{"sessionToken", token}}).body,
                  R"({"success":true,"data":"[]"})");
        EXPECT_EQ(
            before.call("held_orders_save", {{"sessionToken", token}, {"payloadJson", kHeld}}).body,
            R"({"success":true,"data":null})");
    }
    file.conn.reset();  // nothing holds the file open any more

    // The first router is destroyed at the end of its block, so this one has only the file to read
    // from.
    test_support::FileRouter after(file.db_path());
    const auto r = after.call("held_orders_load", {{"sessionToken", token}});
    // Has to stop here, because a rejected body is plain text that json::parse would throw on.
    ASSERT_FALSE(r.rejected) << r.body;
    const auto reply = json::parse(r.body);
    EXPECT_EQ(reply["data"], kHeld) << "the text as sent, byte for byte";
}

TEST(HeldCartCommands, RefusalsAnswerHrErrorInTheUsersWords) {
    test_support::RouterHarness h;
    const auto token = h.session("CASHIER");
    // Takes json, so a C++ string becomes a JSON string: save("{}") sends the text of an object,
    // not an object.
    const auto save = [&](json payload) {
        return json::parse(h.call("held_orders_save",
                                  {{"sessionToken", token}, {"payloadJson", std::move(payload)}})
                               .body);
    };
    EXPECT_EQ(save("{}"),
              json({{"success", false},
                    {"error",
                     {{"code", "HR_ERROR"}, {"message", "بيانات الطلبات المعلقة مش مفهومة."}}}}));
    // 2'097'153 is 2 * 1024 * 1024 + 1. Blanks are no JSON list either, so getting this message
    // shows that length is judged before content.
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

// A held cart's line keeps a sale line's bound: past it the save is refused at the door with the
// bound's words, a signed-out caller hears of the session first, and nothing is stored; the edge
// itself is kept.
TEST(HeldCartCommands, ALineQuantityPastASaleLinesBoundIsRefusedAndNothingIsStored) {
    test_support::RouterHarness h;
    const auto token = h.session("CASHIER");
    // The first line's quantity is always 1 and only the second varies, so the bound has to be
    // applied beyond the first line.
    const auto held = [](const json& quantity) {
        return json::array({{{"id", "h-1"},
                             {"label", "طاولة 4"},
                             {"heldAt", 1767225600000},
                             {"cart", json::array({{{"quantity", 1}}, {{"quantity", quantity}}})},
                             {"discountEgp", ""}}})
            .dump();
    };
    const std::string past(bounds::kLineQuantity.text);
    struct Case {
        const char* what;
        std::string token;
        json quantity;
        std::optional<json> error;  // none: stored
    };
    // The stored case must stay last, since each refusal expects an empty table.
    // 18'446'744'073'709'551'615 is 2^64 - 1, which would turn into -1 as a signed number and pass
    // an upper bound; 10'000.5 would pass if cut to 10'000.
    const std::vector<Case> cases = {
        {"a line of 10,001", token, 10'001, json{{"code", "HR_ERROR"}, {"message", past}}},
        {"a line past 64 bits", token, json(std::uint64_t{18'446'744'073'709'551'615u}),
         json{{"code", "HR_ERROR"}, {"message", past}}},
        {"a fraction past the bound", token, 10'000.5,
         json{{"code", "HR_ERROR"}, {"message", past}}},
        {"signed out", "gone", 10'001,
         json{{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}},
        {"a line of 10,000", token, 10'000, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto payload = held(c.quantity);
        const auto reply = json::parse(
            h.call("held_orders_save", {{"sessionToken", c.token}, {"payloadJson", payload}}).body);
        if (c.error) {
            EXPECT_EQ(reply["error"], *c.error) << c.what;
            EXPECT_EQ(h.count("held_orders_state"), 0) << c.what;
        } else {
            EXPECT_EQ(reply["success"], true) << c.what << ": " << reply.dump();
            const auto load =
                json::parse(h.call("held_orders_load", {{"sessionToken", token}}).body);
            EXPECT_EQ(load["data"], payload) << c.what;
        }
    }
}

}  // namespace
