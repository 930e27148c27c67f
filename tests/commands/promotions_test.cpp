/*
 * Runs the promotion commands as an owner and as a cashier and compares their answers. The cashier
 * is refused managing promotions but may read the active ones. Badly formed arguments are rejected
 * before the session is looked at, while well-formed but invalid values come back as an error
 * envelope.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/command_calls.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

using test_support::kScreenDenied;

class PromotionCommands : public test_support::CommandCalls {
protected:
    PromotionCommands() : owner(h.session("OWNER")), cashier(h.session("CASHIER")) {}

    std::string owner, cashier;
};

TEST_F(PromotionCommands, ScreenRefusalsAndTheActiveList) {
    const json offer = {{"name", "خصم"}, {"kind", "AMOUNT"}, {"amountCents", 100}};
    const json refused = {{"sessionToken", cashier}, {"promotion", offer}};
    // The whole envelope is compared, so an extra field would fail too; both sides are dumped from
    // json objects, which sort their keys.
    EXPECT_EQ(call("promotion_save", refused).dump(),
              json({{"success", false},
                    {"error", {{"code", "PROMOTION_SAVE_ERROR"}, {"message", kScreenDenied}}}})
                  .dump());
    EXPECT_EQ(call("promotions_list", {{"sessionToken", cashier}})["error"]["code"],
              "PROMOTIONS_LIST_ERROR");
    EXPECT_EQ(call("promotion_delete",
                   {{"sessionToken", cashier}, {"promotionId", 1}})["error"]["message"],
              kScreenDenied);
    EXPECT_EQ(call("promotion_save", {{"sessionToken", owner}, {"promotion", offer}})["success"],
              true);
    // Exactly one: the owner's offer. The cashier's refused save must have stored nothing.
    EXPECT_EQ(call("promotions_active_now", {{"sessionToken", cashier}})["data"].size(), 1u);
    EXPECT_EQ(call("promotions_list", {{"sessionToken", owner}})["data"][0]["name"], "خصم");
}

TEST_F(PromotionCommands, ArgumentsAreCheckedBeforeTheSession) {
    // Each case also carries a bad token, so a rejection instead of a session error proves that
    // the arguments are read first.
    const json cases[] = {
        {{"sessionToken", "nope"}, {"promotion", {{"days", {256}}}}},
        {{"sessionToken", "nope"}, {"promotion", {{"name", nullptr}}}},
        {{"sessionToken", "nope"},
         {"promotion",
          {{"items", {{{"productId", 1}, {"productName", nullptr}, {"quantity", 1}}}}}}},
    };
    for (const auto& args : cases)
        EXPECT_TRUE(h.call("promotion_save", args).rejected) << args.dump();
    EXPECT_TRUE(
        h.call("promotion_delete", {{"sessionToken", owner}, {"promotionId", 3.5}}).rejected);
    // Day 7 passes the argument reader, unlike 256 above, and is refused by the promotion rules.
    EXPECT_EQ(
        call("promotion_save",
             {{"sessionToken", owner},
              {"promotion",
               {{"name", "x"}, {"kind", "PERCENT"}, {"percent", 5}, {"days", {7}}}}})["error"]
                                                                                     ["message"],
        "يوم مش معروف.");
}

TEST_F(PromotionCommands, RemovingAnUnknownPromotionIsNotFound) {
    EXPECT_EQ(
        call("promotion_delete", {{"sessionToken", owner}, {"promotionId", 42}}).dump(),
        json({{"success", false},
              {"error", {{"code", "PROMOTION_DELETE_ERROR"}, {"message", "العرض ده مش موجود."}}}})
            .dump());
    call("promotion_save",
         {{"sessionToken", owner},
          {"promotion", {{"name", "خصم"}, {"kind", "AMOUNT"}, {"amountCents", 100}}}});
    // Id 1 relies on the promotion just saved being the first in a new table.
    EXPECT_EQ(h.call("promotion_delete", {{"sessionToken", owner}, {"promotionId", 1}}).body,
              R"({"success":true,"data":null})");
    EXPECT_EQ(h.count("promotions"), 0);
}

}  // namespace
