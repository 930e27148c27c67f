/*
 * Drives the catalogue commands for categories, products, modifier groups and options through the
 * router harness and checks their JSON answers and the rows they leave. Each test starts with
 * three signed-in users, an owner, a cashier and a manager, and builds what it needs through the
 * commands. Three kinds of outcome are kept apart: an answer with data, an error envelope with the
 * command's code and message, and a rejection of arguments that cannot be read. The last two tests
 * follow product edits into the stock ledger and past the limits on stored values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/catalog.hpp"
#include "core/bounds.hpp"
#include "support/command_calls.hpp"
#include "support/file_rows.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

using test_support::kScreenDenied;

// The rows are fetched once so that begin and end belong to the same range, then copied into the
// vector the harness takes.
std::vector<app::CommandRow> catalog_rows() {
    const auto rows = commands::catalog::rows();
    return {rows.begin(), rows.end()};
}

class CatalogCommands : public test_support::CommandCalls {
protected:
    // The base comes first, so h is ready when the sessions are made.
    CatalogCommands()
        : CommandCalls(catalog_rows()),
          owner(h.session("OWNER")),
          cashier(h.session("CASHIER")),
          manager(h.session("MANAGER")) {}

    // Returns the new id. Category names are unique, so a test needs a different name for each
    // category.
    std::int64_t new_category(const std::string& name) {
        return data("create_category",
                    {{"sessionToken", owner}, {"input", {{"name", name}}}})["id"];
    }

    // Holds what create_product needs; the update tests add id, trackInventory, isActive and
    // isAvailableOnline to it. The stock of 4 is the starting point for the ledger test.
    json product_input(std::int64_t category, const std::string& name) {
        return {{"categoryId", category},
                {"name", name},
                {"costPriceCents", 1000},
                {"sellingPriceCents", 3500},
                {"stock", 4}};
    }

    std::string owner, cashier, manager;
};

TEST_F(CatalogCommands, OwnerBuildsAMenuAndACashierFindsItByAnotherLetterForm) {
    // The spaces around the name are there to be trimmed: the answer holds it without them.
    // Left-out fields come back as sort order 0, active and available online.
    const auto r =
        h.call("create_category", {{"sessionToken", owner}, {"input", {{"name", " مشروبات "}}}});
    ASSERT_FALSE(r.rejected) << r.body;
    // Compared as text and not as parsed JSON, so the order of the fields counts too.
    EXPECT_EQ(r.body,
              R"({"success":true,"data":{"id":1,"name":"مشروبات","sortOrder":0,"isActive":true,)"
              R"("isAvailableOnline":true}})");
    const auto product = data(
        "create_product", {{"sessionToken", owner}, {"input", product_input(1, "قهوة بالحليب")}});
    EXPECT_EQ(product["categoryName"], "مشروبات");
    // The search token writes the final ة of the first word as ه, and the cashier's query below is
    // spelled with ه, so it matches by the token although the stored name differs.
    EXPECT_EQ(product["searchToken"], "قهوه بالحليب");
    // The count catches a field added to or lost from the answer, which the checks by name would
    // miss.
    EXPECT_EQ(product.size(), 14u);
    const std::int64_t pid = product["id"];

    const std::int64_t group =
        data("create_modifier_group",
             {{"sessionToken", owner},
              {"input", {{"name", "الحجم"}, {"isRequired", true}, {"allowMultiple", false}}}});
    // Linking has no result, so the whole envelope is compared.
    EXPECT_EQ(call("link_product_modifier",
                   {{"sessionToken", owner}, {"input", {{"productId", pid}, {"groupId", group}}}}),
              json::parse(R"({"success":true,"data":null})"));
    for (auto [name, price] : {std::pair{"صغير", 0}, std::pair{"كبير", 1000}}) {
        data("create_modifier_option",
             {{"sessionToken", owner},
              {"input", json::array({group, name, price})}});  // the positional form
    }

    const auto found = data("search_products", {{"sessionToken", cashier}, {"query", "قهوه"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], pid);
    const auto mods =
        data("get_product_modifiers", {{"sessionToken", cashier}, {"productId", pid}});
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0]["name"], "الحجم");
    EXPECT_EQ(mods[0]["isRequired"], true);
    ASSERT_EQ(mods[0]["options"].size(), 2u);
    // Index 1 is the second option created, with its surcharge of 1000.
    EXPECT_EQ(mods[0]["options"][1]["priceDeltaCents"], 1000);
    EXPECT_EQ(mods[0]["options"][1]["groupId"], group);
    // Reading needs no more than a cashier's session.
    EXPECT_EQ(data("list_products", {{"sessionToken", cashier}, {"activeOnly", true}}).size(), 1u);
    // A null categoryId means no filter, the same as leaving it out.
    EXPECT_EQ(data("list_products",
                   {{"sessionToken", cashier}, {"categoryId", nullptr}, {"activeOnly", false}})
                  .size(),
              1u);
    EXPECT_EQ(data("list_categories", {{"sessionToken", cashier}, {"activeOnly", true}}).size(),
              1u);
}

TEST_F(CatalogCommands, WritesWithoutAResultAnswerDataNull) {
    const auto cat = new_category("Tea");
    const std::int64_t pid = data(
        "create_product", {{"sessionToken", owner}, {"input", product_input(cat, "Mint")}})["id"];
    const json null_reply = json::parse(R"({"success":true,"data":null})");
    json update = product_input(cat, "Mint");
    update["id"] = pid;
    update["trackInventory"] = true;
    update["isActive"] = true;
    update["isAvailableOnline"] = true;
    // The group id is needed only to make the option, so it stays inside the lambda.
    const std::int64_t option = [&] {
        const std::int64_t g =
            data("create_modifier_group",
                 {{"sessionToken", owner},
                  {"input", {{"name", "G"}, {"isRequired", false}, {"allowMultiple", true}}}});
        return data("create_modifier_option",
                    {{"sessionToken", owner},
                     {"input", {{"groupId", g}, {"name", "o"}, {"priceDeltaCents", 5}}}})
            .get<std::int64_t>();
    }();
    // The calls run in this order: the option is changed before it is deleted. Two of them have
    // nothing to act on, since the product was never linked to a group and category 999 does not
    // exist, and they still answer success with null. The category update is sent as an array by
    // place: id, name, sort order, active, available online.
    const std::vector<std::pair<std::string, json>> calls = {
        {"update_category",
         {{"sessionToken", manager}, {"input", json::array({cat, "Tea", 2, true, false})}}},
        {"update_product", {{"sessionToken", manager}, {"input", update}}},
        {"set_product_active",
         {{"sessionToken", manager}, {"productId", pid}, {"isActive", false}}},
        {"update_modifier_option",
         {{"sessionToken", manager}, {"optionId", option}, {"name", "O"}, {"priceDeltaCents", 6}}},
        {"unlink_product_modifier",
         {{"sessionToken", manager}, {"productId", pid}, {"groupId", 1}}},
        {"delete_modifier_option", {{"sessionToken", manager}, {"optionId", option}}},
        {"delete_category", {{"sessionToken", manager}, {"id", 999}}},
    };
    for (const auto& [name, args] : calls) EXPECT_EQ(call(name, args), null_reply) << name;
}

TEST_F(CatalogCommands, FailuresCarryTheCommandsCodeAndMessage) {
    const auto cat = new_category("Tea");
    const std::int64_t pid = data(
        "create_product", {{"sessionToken", owner}, {"input", product_input(cat, "Mint")}})["id"];
    // One above the cap of 100,000,000 cents, which is the 1,000,000 named in the message.
    json too_dear = product_input(cat, "Gold");
    too_dear["sellingPriceCents"] = 100'000'001;
    // Only the scheme is at fault here, so the refusal can come from nothing but the https rule.
    json http = product_input(cat, "Pic");
    http["onlineImageUrl"] = "http://x.test/p.png";
    struct Case {
        std::string command;
        json args;
        std::string code;
        std::string message;
    };
    // No case succeeds, so each one meets the same data: one category, one product, and no
    // modifier group or option. That shows which checks come first. Updating option 1, which does
    // not exist, is refused for the cashier's role, for a negative price and for a blank name
    // before the missing option is reported. Likewise a negative price for group 1 is refused
    // before the foreign key could fail. A bad session answers AUTH_ERROR in place of the
    // command's own code.
    const std::vector<Case> cases = {
        {"create_category",
         {{"sessionToken", cashier}, {"input", {{"name", "X"}}}},
         "CATEGORY_CREATE_ERROR",
         kScreenDenied},
        {"create_category",
         {{"sessionToken", owner}, {"input", {{"name", "Tea"}}}},
         "CATEGORY_CREATE_ERROR",
         "Database error: UNIQUE constraint failed: categories.name"},
        {"update_category",
         {{"sessionToken", owner}, {"input", json::array({999, "X", 0, true, true})}},
         "CATEGORY_UPDATE_ERROR",
         "Database error: Category not found"},
        {"delete_category",
         {{"sessionToken", cashier}, {"id", cat}},
         "CATEGORY_DELETE_ERROR",
         kScreenDenied},
        {"create_product",
         {{"sessionToken", owner}, {"input", too_dear}},
         "PRODUCT_CREATE_ERROR",
         "السعر أكبر من المسموح (أقصى سعر 1,000,000 ج). غالباً اتكتب بأصفار زيادة."},
        {"create_product",
         {{"sessionToken", owner}, {"input", http}},
         "PRODUCT_CREATE_ERROR",
         "رابط الصورة يجب أن يبدأ بـ https://"},
        {"create_product",
         {{"sessionToken", owner}, {"input", product_input(77, "X")}},
         "PRODUCT_CREATE_ERROR",
         "Category 77 is inactive"},
        {"set_product_active",
         {{"sessionToken", owner}, {"productId", 999}, {"isActive", true}},
         "PRODUCT_SET_ACTIVE_ERROR",
         "Database error: Product not found"},
        {"set_product_active",
         {{"sessionToken", cashier}, {"productId", pid}, {"isActive", true}},
         "PRODUCT_SET_ACTIVE_ERROR",
         kScreenDenied},
        {"create_modifier_group",
         {{"sessionToken", cashier},
          {"input", {{"name", "G"}, {"isRequired", false}, {"allowMultiple", false}}}},
         "MODIFIER_GROUP_CREATE_ERROR",
         kScreenDenied},
        {"create_modifier_option",
         {{"sessionToken", owner},
          {"input", {{"groupId", 999}, {"name", "o"}, {"priceDeltaCents", 1}}}},
         "MODIFIER_OPTION_CREATE_ERROR",
         "Database error: FOREIGN KEY constraint failed"},
        {"create_modifier_option",
         {{"sessionToken", owner},
          {"input", {{"groupId", 1}, {"name", "o"}, {"priceDeltaCents", -1}}}},
         "MODIFIER_OPTION_CREATE_ERROR",
         "Financial amount cannot be negative"},
        {"update_modifier_option",
         {{"sessionToken", cashier}, {"optionId", 1}, {"name", "o"}, {"priceDeltaCents", 1}},
         "HR_ERROR",
         "هذه العملية متاحة لحساب المدير فقط."},
        {"update_modifier_option",
         {{"sessionToken", owner}, {"optionId", 1}, {"name", "o"}, {"priceDeltaCents", -1}},
         "HR_ERROR",
         "المبلغ لا يمكن أن يكون سالبًا."},
        {"update_modifier_option",
         {{"sessionToken", owner}, {"optionId", 1}, {"name", " "}, {"priceDeltaCents", 1}},
         "HR_ERROR",
         "اكتب اسم الاختيار."},
        {"update_modifier_option",
         {{"sessionToken", owner}, {"optionId", 1}, {"name", "o"}, {"priceDeltaCents", 1}},
         "HR_ERROR",
         "الاختيار غير موجود."},
        {"delete_modifier_option",
         {{"sessionToken", cashier}, {"optionId", 1}},
         "HR_ERROR",
         "هذه العملية متاحة لحساب المدير فقط."},
        {"link_product_modifier",
         {{"sessionToken", owner}, {"input", {{"productId", pid}, {"groupId", 999}}}},
         "MODIFIER_LINK_ERROR",
         "Database error: FOREIGN KEY constraint failed"},
        {"link_product_modifier",
         {{"sessionToken", cashier}, {"input", {{"productId", pid}, {"groupId", 1}}}},
         "MODIFIER_LINK_ERROR",
         kScreenDenied},
        {"unlink_product_modifier",
         {{"sessionToken", cashier}, {"productId", pid}, {"groupId", 1}},
         "HR_ERROR",
         "هذه العملية متاحة لحساب المدير فقط."},
        {"get_product_modifiers",
         {{"sessionToken", "stale"}, {"productId", pid}},
         "AUTH_ERROR",
         "Session is invalid or has expired"},
        {"list_products",
         {{"sessionToken", ""}, {"activeOnly", true}},
         "AUTH_ERROR",
         "Session is invalid or has expired"},
        {"create_product",
         {{"sessionToken", "stale"}, {"input", product_input(cat, "X")}},
         "AUTH_ERROR",
         "Session is invalid or has expired"},
    };
    for (const auto& c : cases) {
        const auto reply = call(c.command, c.args);
        // The whole envelope is compared, so no data key may come with an error.
        EXPECT_EQ(reply,
                  json({{"success", false}, {"error", {{"code", c.code}, {"message", c.message}}}}))
            << c.command << " " << c.args.dump();
    }
}

TEST_F(CatalogCommands, MalformedArgumentsAreRejectedBeforeAnyEnvelope) {
    struct Case {
        std::string command;
        json args;
        std::string text;  // the whole rejection, or its start when the reader's detail follows
    };
    // A missing argument is named along with its command, while a missing field inside input is
    // named alone; an empty input names productId, the first it lacks. The number 2147483648 is
    // one above the largest 32-bit signed integer, so its type is right and its value is not.
    // Booleans do not accept 1, and whole numbers do not accept 12.5, 1.5 or "1". The sort order
    // may be left out when a category is created, but null is refused for it in an update.
    const std::vector<Case> cases = {
        {"list_categories",
         {{"sessionToken", owner}},
         "invalid args `activeOnly` for command `list_categories`: command list_categories "
         "missing required key activeOnly"},
        {"list_products",
         {{"activeOnly", true}},
         "invalid args `sessionToken` for command `list_products`: command list_products missing "
         "required key sessionToken"},
        {"list_categories",
         {{"sessionToken", owner}, {"activeOnly", "yes"}},
         "invalid args `activeOnly` for command `list_categories`: invalid type"},
        {"list_products",
         {{"sessionToken", owner}, {"categoryId", "1"}, {"activeOnly", true}},
         "invalid args `categoryId` for command `list_products`: invalid type"},
        {"create_category",
         {{"sessionToken", owner}, {"input", {{"sortOrder", 1}}}},
         "invalid args `input` for command `create_category`: missing field `name`"},
        {"create_category",
         {{"sessionToken", owner}, {"input", {{"name", "x"}, {"sortOrder", 2147483648LL}}}},
         "invalid args `input` for command `create_category`: invalid value"},
        {"create_category",
         {{"sessionToken", owner}, {"input", json::array({"x"})}},
         "invalid args `input` for command `create_category`: invalid length 1"},
        {"update_category",
         {{"sessionToken", owner},
          {"input",
           {{"id", 1},
            {"name", "x"},
            {"sortOrder", nullptr},
            {"isActive", true},
            {"isAvailableOnline", true}}}},
         "invalid args `input` for command `update_category`: invalid type"},
        {"create_modifier_group",
         {{"sessionToken", owner},
          {"input", {{"name", "G"}, {"isRequired", 1}, {"allowMultiple", false}}}},
         "invalid args `input` for command `create_modifier_group`: invalid type"},
        {"create_modifier_group",
         {{"sessionToken", owner}, {"input", {{"name", "G"}, {"isRequired", true}}}},
         "invalid args `input` for command `create_modifier_group`: missing field `allowMultiple`"},
        {"create_modifier_option",
         {{"sessionToken", owner},
          {"input", {{"groupId", 1}, {"name", "o"}, {"priceDeltaCents", 12.5}}}},
         "invalid args `input` for command `create_modifier_option`: invalid type"},
        {"link_product_modifier",
         {{"sessionToken", owner}, {"input", json::object()}},
         "invalid args `input` for command `link_product_modifier`: missing field `productId`"},
        {"update_product",
         {{"sessionToken", owner},
          {"input",
           {{"id", 1},
            {"categoryId", 1},
            {"name", "x"},
            {"costPriceCents", 0},
            {"sellingPriceCents", 1},
            {"stock", 0},
            {"isActive", true},
            {"isAvailableOnline", true}}}},
         "invalid args `input` for command `update_product`: missing field `trackInventory`"},
        {"search_products",
         {{"sessionToken", owner}},
         "invalid args `query` for command `search_products`: command search_products missing "
         "required key query"},
        {"delete_category",
         {{"sessionToken", owner}, {"id", 1.5}},
         "invalid args `id` for command `delete_category`: invalid type"},
    };
    for (const auto& c : cases) {
        // h.call gives the raw result; a rejected call has no envelope to parse.
        const auto r = h.call(c.command, c.args);
        EXPECT_TRUE(r.rejected) << c.command << " " << c.args.dump() << " -> " << r.body;
        EXPECT_TRUE(r.body.starts_with(c.text)) << r.body;
    }
    // A key given twice inside the record refuses the record.
    const auto dup = h.call_text("create_category", R"({"sessionToken":")" + owner +
                                                        R"(","input":{"name":"a","name":"b"}})");
    // The call goes in as text, because a parsed JSON object cannot hold the same key twice.
    EXPECT_TRUE(dup.rejected);
    EXPECT_TRUE(
        dup.body.starts_with("invalid args `input` for command `create_category`: duplicate"))
        << dup.body;
    // Taken only now, as a lock held by the test would keep the commands from the database. The
    // empty table shows that no rejected call had created a category.
    auto conn = h.state.db.lock();
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM categories"), 0);
}

TEST_F(CatalogCommands, StockEditThroughTheCommandWritesTheLedger) {
    const auto cat = new_category("Tea");
    const std::int64_t pid = data(
        "create_product", {{"sessionToken", owner}, {"input", product_input(cat, "Mint")}})["id"];
    json update = product_input(cat, "Mint");
    update["id"] = pid;
    update["trackInventory"] = true;
    update["isActive"] = true;
    update["isAvailableOnline"] = false;
    // The product was created with 4, so this is a change of 10 - 4 = 6.
    update["stock"] = 10;
    data("update_product", {{"sessionToken", manager}, {"input", update}});
    data("update_product", {{"sessionToken", manager}, {"input", update}});  // same stock again
    auto conn = h.state.db.lock();
    // The table must end up with a single row: neither the starting stock nor the repeated update
    // writes one.
    auto st = conn->prepare(
        "SELECT quantity_delta, balance_after, reference_type FROM inventory_movements");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_int(0), 6);
    EXPECT_EQ(st.get_int(1), 10);
    EXPECT_EQ(st.get_text(2), "PRODUCT_EDIT");
    EXPECT_FALSE(st.step());
}

// A product an older file holds beyond today's bounds (a 149-character name, a price above the
// cap, five billion in stock) is edited through the form as it was found: a value sent back as
// stored, or moved toward its bound, passes; one moved away from it, or a new value past it,
// keeps the bound and nothing is written.
TEST_F(CatalogCommands, AProductStoredBeyondTodaysBoundsIsStillEditedThroughItsForm) {
    const auto cat = new_category("Tea");
    const std::int64_t pid = data(
        "create_product", {{"sessionToken", owner}, {"input", product_input(cat, "Mint")}})["id"];
    // Two bytes a letter in UTF-8, so 298 bytes for 149 characters.
    const std::string long_name = test_support::repeated("ن", 149);
    constexpr std::int64_t kOldPrice = 200'000'000;  // above the cap of 100,000,000
    // Too large for 32 bits, hence the 64-bit type.
    constexpr std::int64_t kOldStock = 5'000'000'000;
    // The form as the page would send it back untouched; each case changes one key in its own
    // copy. Its cost price of 1000 matches the value the loop puts back.
    const json as_found = [&] {
        json form = product_input(cat, long_name);
        form["id"] = pid;
        form["sellingPriceCents"] = kOldPrice;
        form["stock"] = kOldStock;
        form["trackInventory"] = true;
        form["isActive"] = true;
        form["isAvailableOnline"] = false;
        return form;
    }();
    // Taken from the bounds themselves, so the test follows a change of wording.
    const std::string name_text(bounds::kName.text);
    const std::string price_text(bounds::kPriceCents.text);
    const std::string stock_text(bounds::kStockUnits.text);
    struct Case {
        const char* what;
        // The same key names the field in the form and in the row read back.
        const char* key;
        json value;
        std::string refusal;  // empty: stored
    };
    // The price may go from 200,000,000 to 199,999,999, which is still over the cap but nearer to
    // it, and not to 200,000,001. The stock likewise passes at 4,999,999,999 and fails at
    // 5,000,000,001. The last name is as long as the stored one, but it is a different text, so it
    // counts as a new value and the bound applies.
    const std::vector<Case> cases = {
        {"the cost price edited, the rest as found", "costPriceCents", 1200, ""},
        {"the stock lowered toward its bound", "stock", kOldStock - 1, ""},
        {"the price lowered toward the cap", "sellingPriceCents", kOldPrice - 1, ""},
        {"the name shortened within its bound", "name", "نعناع", ""},
        {"the stock raised further", "stock", kOldStock + 1, stock_text},
        {"the price raised further", "sellingPriceCents", kOldPrice + 1, price_text},
        {"another over-long name", "name", test_support::repeated("م", 149), name_text},
    };
    for (const auto& c : cases) {
        json form = as_found;
        {
            // Each case starts from the product as the older file held it.
            auto conn = h.state.db.lock();
            // Written with SQL because the command would refuse these as new values; the block
            // gives the lock back before the command runs.
            db::run(*conn,
                    "UPDATE products SET name = ?1, cost_price_cents = 1000, "
                    "selling_price_cents = ?2, stock = ?3 WHERE id = ?4",
                    long_name, kOldPrice, kOldStock, pid);
        }
        form[c.key] = c.value;
        // The state after the reset and before the call; the lambda's lock ends with it.
        const std::string before = [&] {
            auto conn = h.state.db.lock();
            return test_support::every_row(*conn);
        }();
        const auto envelope = call("update_product", {{"sessionToken", manager}, {"input", form}});
        // Held to the end of this round and released before the next one resets the product.
        auto conn = h.state.db.lock();
        if (c.refusal.empty()) {
            EXPECT_EQ(envelope["success"], true) << c.what << ": " << envelope.dump();
            auto st = conn->prepare(
                "SELECT name, cost_price_cents, selling_price_cents, stock FROM products "
                "WHERE id = ?1");
            st.bind_all(pid);
            ASSERT_TRUE(st.step());
            // Keyed like the form, so that c.key picks the edited value from the row.
            const json stored{{"name", st.get_text(0)},
                              {"costPriceCents", st.get_int(1)},
                              {"sellingPriceCents", st.get_int(2)},
                              {"stock", st.get_int(3)}};
            EXPECT_EQ(stored[c.key], c.value) << c.what;
        } else {
            EXPECT_EQ(envelope["error"]["message"], c.refusal) << c.what;
            // The same dump as before the call: a refused edit leaves no trace in it.
            EXPECT_EQ(test_support::every_row(*conn), before) << c.what;
        }
    }
}

}  // namespace
