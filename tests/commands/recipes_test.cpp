// The recipes commands through the router: the owner's journey from raw materials to a
// latte's margin, the screens the cost-bearing reads need, and the answers of refused calls.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/command_calls.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

using test_support::kScreenDenied;

// Opens one session per role and keeps the tokens, so a test picks its caller by the token it
// sends. The tests make their own categories, products and materials through commands, and rely on
// ids starting at 1 in an otherwise empty set of tables.
class RecipesCommands : public test_support::CommandCalls {
protected:
    RecipesCommands()
        : owner(h.session("OWNER")), cashier(h.session("CASHIER")), manager(h.session("MANAGER")) {}

    // Members are initialised in this declaration order whatever the constructor's list says, so
    // keep the two in step: the sessions are opened owner, cashier, manager.
    std::string owner, cashier, manager;
};

TEST_F(RecipesCommands, OwnerCostsALatteFromMilkBeansAndItsLargeOption) {
    const std::int64_t category =
        data("create_category", {{"sessionToken", owner}, {"input", {{"name", "Hot"}}}})["id"];
    // The product's own cost and stock are zero, so the costs expected further down can come only
    // from the recipe and the option.
    const std::int64_t latte = data("create_product", {{"sessionToken", owner},
                                                       {"input",
                                                        {{"categoryId", category},
                                                         {"name", "Latte"},
                                                         {"costPriceCents", 0},
                                                         {"sellingPriceCents", 4000},
                                                         {"stock", 0}}}})["id"];
    // The reply's data is the bare id here and for the option below, whereas the category and
    // product commands answer with a record whose `id` has to be picked out.
    const std::int64_t group =
        data("create_modifier_group",
             {{"sessionToken", owner},
              {"input", {{"name", "Size"}, {"isRequired", false}, {"allowMultiple", false}}}});
    const std::int64_t large =
        data("create_modifier_option",
             {{"sessionToken", owner},
              {"input", {{"groupId", group}, {"name", "Large"}, {"priceDeltaCents", 500}}}});

    // 1 ml of milk costs 0.04 cents (40 milli-cents), 1 g of beans 0.5 cents (500).
    const auto milk = data("create_raw_material", {{"sessionToken", owner},
                                                   {"input",
                                                    {{"sku", "RM-0001"},
                                                     {"name", "Milk"},
                                                     {"category", "DAIRY"},
                                                     {"baseUnit", "ML"},
                                                     {"initialStockMilli", 10'000'000},
                                                     {"costPerBaseUnitMilliCents", 40}}}});
    EXPECT_EQ(milk["currentStockMilli"], 10'000'000);
    // The array form in declaration order reads the same record.
    const auto beans =
        data("create_raw_material",
             {{"sessionToken", owner},
              {"input", {"RM-0002", "Beans", "COFFEE_BEANS", "G", 1'000'000, nullptr, 500}}});
    // nlohmann builds an object from a braced list only when every element is a pair led by a
    // string. The mixed list above therefore goes out as an array, read by position, with null
    // holding the place of a field the milk's object form leaves out.
    EXPECT_EQ(beans["baseUnit"], "G");

    // 200 ml of milk (8 cents) and 18 g of beans (9 cents); the large option adds 100 ml (4).
    const auto recipe = data("set_product_recipe",
                             {{"sessionToken", owner},
                              {"input",
                               {{"productId", latte},
                                {"items",
                                 {{{"rawMaterialId", milk["id"]}, {"quantityMilli", 200'000}},
                                  {{"rawMaterialId", beans["id"]}, {"quantityMilli", 18'000}}}}}}});
    EXPECT_EQ(recipe["version"], 1);
    // Cents are quantityMilli times milli-cents divided by 1,000,000: 200'000 * 40 gives 8 and
    // 18'000 * 500 gives 9. Both divide exactly, so this total says nothing about how a fraction
    // of a cent would be rounded.
    EXPECT_EQ(recipe["totalCostCents"], 17);
    const auto line = data("set_modifier_option_recipe", {{"sessionToken", owner},
                                                          {"input",
                                                           {{"modifierOptionId", large},
                                                            {"rawMaterialId", milk["id"]},
                                                            {"quantityMilli", 100'000}}}});
    EXPECT_EQ(line["lineCostCents"], 4);

    // Called without the `data` helper so that the raw reply text can be compared, which also
    // fixes the order of the keys. `{large}` becomes a one-element array.
    const auto r = h.call(
        "calculate_product_cost",
        {{"sessionToken", owner}, {"productId", latte}, {"selectedModifierOptionIds", {large}}});
    // Stops here on a rejected call, printing its body, instead of going on to a long text
    // comparison that could not match.
    ASSERT_FALSE(r.rejected) << r.body;
    // The total is 17 + 4 = 21 and the profit 4000 - 21 = 3979. The margin is 3979 / 4000 = 9947.5
    // basis points, and the expected 9947 shows that the fraction is dropped. Beans come before
    // milk although milk was sent first and has the lower id; name order and highest cost first
    // would both fit these two rows. The option's milk stays a line of its own after the recipe's
    // lines and is not merged with the recipe's milk.
    EXPECT_EQ(r.body, R"({"success":true,"data":{"productId":1,"productName":"Latte",)"
                      R"("sellingPriceCents":4000,"baseRecipeCostCents":17,"modifierCostsCents":4,)"
                      R"("totalCostCents":21,"grossProfitCents":3979,"marginPercentageBp":9947,)"
                      R"("ingredients":[{"rawMaterialId":2,"rawMaterialName":"Beans",)"
                      R"("quantityMilli":18000,"baseUnit":"G","costPerBaseUnitMilliCents":500,)"
                      R"("lineCostCents":9},{"rawMaterialId":1,"rawMaterialName":"Milk",)"
                      R"("quantityMilli":200000,"baseUnit":"ML","costPerBaseUnitMilliCents":40,)"
                      R"("lineCostCents":8},{"rawMaterialId":1,"rawMaterialName":"Milk",)"
                      R"("quantityMilli":100000,"baseUnit":"ML","costPerBaseUnitMilliCents":40,)"
                      R"("lineCostCents":4}]}})");

    const auto active =
        data("get_active_recipe_for_product", {{"sessionToken", owner}, {"productId", latte}});
    // Setting the option's recipe must leave the product's recipe alone: the active one still has
    // the id returned above, and the history holds that single version.
    EXPECT_EQ(active["id"], recipe["id"]);
    EXPECT_EQ(data("list_recipe_history", {{"sessionToken", owner}, {"productId", latte}}).size(),
              1u);
    // A product without a recipe, here an id that was never created, is a success with null data,
    // so callers have to handle null instead of an error.
    EXPECT_EQ(call("get_active_recipe_for_product", {{"sessionToken", owner}, {"productId", 99}}),
              json::parse(R"({"success":true,"data":null})"));
    EXPECT_EQ(
        call("remove_modifier_option_recipe",
             {{"sessionToken", owner}, {"modifierOptionId", large}, {"rawMaterialId", milk["id"]}}),
        json::parse(R"({"success":true,"data":null})"));
}

TEST_F(RecipesCommands, CostBearingReadsNeedOneOfTheirScreens) {
    // Arguments are complete except for the token, which the loop adds. The ids point at rows that
    // do not exist here, so a caller who gets past the screen check may still receive a not-found
    // error.
    const std::vector<std::pair<std::string, json>> reads = {
        {"list_raw_materials", {{"filter", json::object()}}},
        {"get_raw_material", {{"id", 1}}},
        {"get_recipe_by_id", {{"recipeId", 1}}},
        {"list_recipe_history", {{"productId", 1}}},
        {"get_active_recipe_for_product", {{"productId", 1}}},
        {"get_modifier_option_recipes", {{"modifierOptionId", 1}}},
        {"calculate_product_cost",
         {{"productId", 1}, {"selectedModifierOptionIds", json::array()}}},
        {"get_inventory_status", json::object()},
        {"get_movement_history", {{"filter", json::object()}}},
    };
    for (const auto& [name, args] : reads) {
        // The table entry is const, so the token goes into a copy, which is then reused with a
        // different token for each caller.
        json sent = args;
        sent["sessionToken"] = cashier;
        EXPECT_EQ(call(name, sent),
                  (json{{"success", false},
                        {"error", {{"code", "AUTH_FORBIDDEN"}, {"message", kScreenDenied}}}}))
            << name;
        // An unknown token must give a different code from a known user without the screen, so
        // that a client can tell a lost session from a missing permission.
        sent["sessionToken"] = "nope";
        EXPECT_EQ(call(name, sent)["error"]["code"], "AUTH_ERROR") << name;
        for (const auto& token : {owner, manager}) {
            sent["sessionToken"] = token;
            // Success is not demanded, since the rows are missing; the reply just must not be a
            // screen refusal. When a reply has no `error`, indexing the mutable JSON yields null,
            // which also differs from the code.
            EXPECT_NE(call(name, sent)["error"]["code"], "AUTH_FORBIDDEN") << name;
        }
    }
    // A cashier given the purchases screen may pick raw materials, but sees no recipe costs.
    {
        // The inner block limits how long the connection is held: the handle is destroyed at the
        // closing brace, before the next command needs the database.
        auto conn = h.state.db.lock();
        db::run(*conn,
                "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
                "VALUES ('CASHIER', 'PURCHASES', 1, '2024-01-01 00:00:00')");
    }
    // The list is empty because this test creates no materials; what counts is that the same call,
    // refused in the loop above, now succeeds.
    EXPECT_EQ(call("list_raw_materials", {{"sessionToken", cashier}, {"filter", json::object()}}),
              json::parse(R"({"success":true,"data":[]})"));
    // The purchases screen opens the material list but not the recipe history, so the two reads
    // must not share one list of accepted screens.
    EXPECT_EQ(
        call("list_recipe_history", {{"sessionToken", cashier}, {"productId", 1}})["error"]["code"],
        "AUTH_FORBIDDEN");
}

// Reads report a closed screen as AUTH_FORBIDDEN, while these writes wrap the same message in the
// code of the command. A client that looks for AUTH_FORBIDDEN alone would miss these refusals.
TEST_F(RecipesCommands, WritesAnswerARefusedScreenUnderTheirOwnCode) {
    struct Case {
        std::string name;
        json args;
        std::string code;
    };
    // The inputs have to be well formed, because a mistyped argument rejects the call outright and
    // no error code would come back to compare. They need no existing rows: the refusal is
    // expected before any lookup matters.
    const Case cases[] = {
        {"create_raw_material",
         {{"input", {{"sku", "A"}, {"name", "B"}, {"category", "DAIRY"}, {"baseUnit", "G"}}}},
         "CREATE_RAW_MATERIAL_ERROR"},
        {"adjust_raw_material_stock",
         {{"input", {{"rawMaterialId", 1}, {"quantityDeltaMilli", 1}, {"reason", "x"}}}},
         "ADJUST_RAW_MATERIAL_ERROR"},
        {"toggle_raw_material_active", {{"id", 1}}, "TOGGLE_RAW_MATERIAL_ERROR"},
        {"set_product_recipe",
         {{"input", {{"productId", 1}, {"items", json::array()}}}},
         "SET_RECIPE_ERROR"},
        {"set_modifier_option_recipe",
         {{"input", {{"modifierOptionId", 1}, {"rawMaterialId", 1}, {"quantityMilli", 1}}}},
         "SET_MODIFIER_RECIPE_ERROR"},
        {"remove_modifier_option_recipe",
         {{"modifierOptionId", 1}, {"rawMaterialId", 1}},
         "REMOVE_MODIFIER_RECIPE_ERROR"},
        {"adjust_stock",
         {{"input", {{"productId", 1}, {"quantityDelta", 1}, {"reason", "x"}}}},
         "STOCK_ADJUST_ERROR"},
    };
    for (const auto& c : cases) {
        json sent = c.args;
        sent["sessionToken"] = cashier;
        EXPECT_EQ(
            call(c.name, sent),
            (json{{"success", false}, {"error", {{"code", c.code}, {"message", kScreenDenied}}}}))
            << c.name;
    }
}

// Separates the two ways a call can fail: a rejection, whose body is plain text starting with
// "invalid args", and an ordinary reply with `success` false and an error code.
TEST_F(RecipesCommands, MistypedArgumentsRejectTheCall) {
    struct Case {
        std::string name;
        json args;
    };
    // Covers a fraction for an id, missing arguments, text for a flag, arrays of the wrong shape
    // and limits out of range. 4294967296 is 2^32, one more than an unsigned 32-bit integer can
    // hold.
    const Case cases[] = {
        {"get_raw_material", {{"id", 1.5}}},
        {"list_raw_materials", json::object()},
        {"list_raw_materials", {{"filter", {{"onlyActive", "yes"}}}}},
        {"list_raw_materials", {{"filter", json::array({nullptr, nullptr, nullptr})}}},
        {"adjust_raw_material_stock", {{"input", json::array({1, 5, "x"})}}},
        {"calculate_product_cost", {{"productId", 1}}},
        {"get_movement_history", {{"filter", {{"limit", -1}}}}},
        {"get_movement_history", {{"filter", {{"limit", 4294967296}}}}},
    };
    for (const auto& c : cases) {
        json sent = c.args;
        // The owner's token rules out a missing permission as the cause of the failure.
        sent["sessionToken"] = owner;
        const auto r = h.call(c.name, sent);
        EXPECT_TRUE(r.rejected) << c.name << " " << c.args.dump() << ": " << r.body;
        // `rfind` with position 0 looks at the start alone, so this is a prefix test; the rest of
        // the text varies with the argument at fault.
        EXPECT_EQ(r.body.rfind("invalid args `", 0), 0u) << r.body;
    }
    // The adjustment's array form may end in null.
    const auto r = h.call("adjust_raw_material_stock",
                          {{"sessionToken", owner}, {"input", json::array({1, 5, "x", nullptr})}});
    // With the fourth slot present, even as null, the input is accepted and the command runs as
    // far as the lookup. No material exists in this test, so the failure now arrives as an error
    // reply, not as a rejection.
    EXPECT_EQ(r.body, R"({"success":false,"error":{"code":"ADJUST_RAW_MATERIAL_ERROR",)"
                      R"("message":"Raw material with ID 1 was not found"}})");
}

}  // namespace
