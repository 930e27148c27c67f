// The order and table commands through the router: a waiter's order and a guest's QR order
// followed from the inbox to the receipt, and the commands' own argument and session rules.

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/command_calls.hpp"
#include "support/router_harness.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

// Follows orders through the commands with three sessions: an owner who sets up the tables, a
// cashier with an open shift who accepts, takes payment and completes, and a waiter who has the
// cashier's role but no shift. Guests send no session and name their table by its QR token. The
// helpers wrap the calls the tests repeat, and what an order leaves behind is read from the inbox,
// the print jobs and the cash drawer.
class OrderCommands : public test_support::CommandCalls {
protected:
    OrderCommands() {
        owner = h.open_session(h.add_user("owner", "OWNER"));
        const std::int64_t cashier_id = h.add_user("cashier", "CASHIER");
        cashier = h.open_session(cashier_id);
        waiter = h.open_session(h.add_user("waiter", "CASHIER"));
        // The shift is opened for the cashier alone. The waiter can place table orders without
        // one.
        test_support::insert_shift(*h.conn, {.cashier_id = cashier_id});
        const auto category = test_support::seed_category(*h.conn);
        // Untracked, so orders of tea do not depend on a stock count. At 1500 a cup, the default
        // two cups of items() come to 3000.
        tea = test_support::seed_product(
            *h.conn, category,
            {.name = "شاي", .selling_price_cents = 1500, .track_inventory = false});
        // The two printers are set to opposite moments: the receipt printer prints on a sale and
        // not on acceptance, the bar printer the other way round. A job's type therefore tells
        // which step asked for it.
        db::run(*h.conn,
                "INSERT INTO printers (name, role, endpoint, is_enabled, auto_print_on_sale, "
                "auto_print_on_accept) VALUES ('كاشير', 'RECEIPT', 'R', 1, 1, 0), "
                "('بار', 'BAR', 'B', 1, 0, 1)");
    }

    // Gives back the created table, whose id and qrToken the tests use to order at it.
    json table(const std::string& number) {
        return data("create_table",
                    {{"sessionToken", owner}, {"input", {{"tableNumber", number}}}});
    }
    json items(int quantity = 2) const {
        return json::array({{{"productId", tea}, {"quantity", quantity}}});
    }
    // Takes a token, since the inbox is read by whichever session a test wants to try.
    json inbox(const std::string& token) {
        return data("get_order_inbox", {{"sessionToken", token}});
    }
    // Returned as text, so one comparison covers both counts.
    std::string counters(const std::string& token) {
        return data("get_inbox_counters", {{"sessionToken", token}}).dump();
    }
    // Moves an order as the cashier and gives back the order as it then stands.
    json move(std::int64_t id, const std::string& status) {
        return data("update_order_status",
                    {{"sessionToken", cashier}, {"input", {{"orderId", id}, {"status", status}}}});
    }
    // Counts the jobs of one type over all orders and printers, so the expected numbers below are
    // running totals.
    std::int64_t jobs(const std::string& type) {
        return h.count("SELECT COUNT(1) FROM print_jobs WHERE job_type = '" + type + "'");
    }

    std::string owner, cashier, waiter;
    std::int64_t tea = 0;
};

TEST_F(OrderCommands, AWaitersAndAGuestsOrdersFromInboxToReceipt) {
    const auto three = table("3");
    const auto five = table("5");

    // The waiter names the table by its id, which the session allows. The same order without a
    // session is refused in the next test.
    const auto by_waiter = data("create_unified_order", {{"sessionToken", waiter},
                                                         {"input",
                                                          {{"orderType", "DINE_IN"},
                                                           {"orderChannel", "TABLE_QR"},
                                                           {"tableId", three["id"]},
                                                           {"items", items()},
                                                           {"paymentMethod", "CASH"}}}});
    EXPECT_EQ(by_waiter["orderStatus"], "PENDING");
    EXPECT_EQ(by_waiter["tableNumber"], "3");

    // The guest's phone sends no session at all.
    const auto by_guest =
        data("create_unified_order", {{"input",
                                       {{"orderType", "DINE_IN"},
                                        {"orderChannel", "TABLE_QR"},
                                        {"tableToken", five["qrToken"]},
                                        {"items", items(1)},
                                        {"paymentMethod", "CASH"},
                                        {"customerInfo", {{"customerNotes", "من الطاولة"}}}}}});
    // With no session there is no cashier to record on the order.
    EXPECT_EQ(by_guest["cashierId"], nullptr);
    // One tea at 1500.
    EXPECT_EQ(by_guest["totalCents"], 1500);

    auto list = inbox(cashier);
    // Both orders are in one list, the waiter's first, as it was placed first.
    ASSERT_EQ(list["dineInOrders"].size(), 2u);
    EXPECT_EQ(list["dineInOrders"][0]["id"], by_waiter["id"]);
    EXPECT_EQ(list["dineInOrders"][1]["itemCount"], 1);
    EXPECT_EQ(counters(cashier), R"({"pendingDineInCount":2,"pendingOnlineCount":0})");
    EXPECT_EQ(data("list_tables", {{"sessionToken", waiter}})[1]["status"], "ACTIVE");

    // Accepting prints one bar ticket per order and no receipt, as the printers were set up.
    for (const auto& o : {by_waiter, by_guest}) move(o["id"], "ACCEPTED");
    EXPECT_EQ(jobs("BAR_TICKET"), 2);
    EXPECT_EQ(jobs("RECEIPT"), 0);
    // The counters cover pending orders, so they drop to zero on acceptance, while the inbox goes
    // on listing the orders until they are completed.
    EXPECT_EQ(counters(cashier), R"({"pendingDineInCount":0,"pendingOnlineCount":0})");
    EXPECT_EQ(inbox(cashier)["dineInOrders"][1]["orderStatus"], "ACCEPTED");

    for (const auto& o : {by_waiter, by_guest}) {
        const auto paid = data(
            "update_payment_status",
            {{"sessionToken", cashier}, {"input", {{"orderId", o["id"]}, {"status", "PAID"}}}});
        // The payment is recorded as a single row on the order.
        EXPECT_EQ(paid["paymentStatus"], "PAID");
        EXPECT_EQ(paid["payments"].size(), 1u);
    }
    // Two teas and one tea: 3000 + 1500 = 4500. The pattern leaves out drawer movements made for
    // other reasons.
    EXPECT_EQ(h.value("SELECT SUM(amount_cents) FROM cash_drawer_movements WHERE reason LIKE "
                      "'Sale #% Payment'"),
              4500);

    for (const auto& o : {by_waiter, by_guest}) {
        EXPECT_EQ(move(o["id"], "COMPLETED")["orderStatus"], "COMPLETED");
    }
    // By now there is one receipt for each order. The bar tickets are still two, so completing an
    // order did not print its ticket again.
    EXPECT_EQ(jobs("RECEIPT"), 2);
    EXPECT_EQ(jobs("BAR_TICKET"), 2);
    // Completed orders leave the inbox, and with no open order left both tables read as available.
    list = inbox(cashier);
    EXPECT_TRUE(list["dineInOrders"].empty() && list["onlineOrders"].empty());
    for (const auto& t : data("list_tables", {{"sessionToken", cashier}})) {
        EXPECT_EQ(t["status"], "AVAILABLE") << t.dump();
        EXPECT_EQ(t["activeOrderCount"], 0);
    }
    // An order that has left the inbox can still be read by its id.
    const auto details =
        data("get_order_details", {{"sessionToken", cashier}, {"orderId", by_guest["id"]}});
    EXPECT_EQ(details["orderStatus"], "COMPLETED");
    EXPECT_EQ(details["paymentMethod"], "CASH");
}

TEST_F(OrderCommands, SessionsAndArgumentsAreCheckedBeforeAnyOrder) {
    const auto three = table("3");
    // A valid order in itself, reused with different sessions, so the session alone decides the
    // answers.
    const json by_id{{"orderType", "DINE_IN"},
                     {"orderChannel", "TABLE_QR"},
                     {"tableId", three["id"]},
                     {"items", items()},
                     {"paymentMethod", "CASH"}};
    const json auth_expired{{"code", "AUTH_ERROR"},
                            {"message", "Session is invalid or has expired"}};
    EXPECT_EQ(call("create_unified_order", {{"input", by_id}})["error"], auth_expired)
        << "a guest cannot name a table by id";
    // A token of blanks gets the same answer as no token at all.
    EXPECT_EQ(call("create_unified_order", {{"sessionToken", "  "}, {"input", by_id}})["error"],
              auth_expired);
    // A null token is a valid argument, so the call gets as far as the order's own rule: a counter
    // order needs a cashier. That is why the code differs from the two above.
    EXPECT_EQ(
        call("create_unified_order", {{"sessionToken", nullptr},
                                      {"input",
                                       {{"orderType", "COUNTER"},
                                        {"orderChannel", "COUNTER"},
                                        {"items", items()},
                                        {"paymentMethod", "CASH"}}}})["error"],
        json({{"code", "CREATE_ORDER_ERROR"},
              {"message", "Unauthorized action: Cashier session required for counter orders"}}));
    // The three refused calls have written no order.
    EXPECT_EQ(h.count("orders"), 0);

    // The same kind of input by position, eleven values with null for those left out. Two teas
    // make the 3000 expected as the total.
    const json as_array = json::array({"DINE_IN", "TABLE_QR", three["id"], nullptr, items(),
                                       nullptr, "CASH", 3000, nullptr, nullptr, "req-9"});
    const auto created =
        call("create_unified_order", {{"sessionToken", waiter}, {"input", as_array}});
    EXPECT_EQ(created["data"]["totalCents"], 3000);
    // A successful answer leaves the error key out altogether and does not set it to null.
    EXPECT_FALSE(created.contains("error"));
    json longer = as_array;
    // A twelfth value is refused and not ignored, so a list that has slipped out of step cannot
    // pass.
    longer.push_back(1);
    const auto refused =
        h.call("create_unified_order", {{"sessionToken", waiter}, {"input", longer}});
    EXPECT_TRUE(refused.rejected);
    EXPECT_TRUE(refused.body.starts_with("invalid args `input` for command `create_unified_order`"))
        << refused.body;

    // A missing argument rejects the call with plain text. The whole sentence is compared, as it
    // names both the key and the command.
    const auto missing = h.call("get_order_details", {{"sessionToken", cashier}});
    EXPECT_TRUE(missing.rejected);
    EXPECT_EQ(missing.body,
              "invalid args `orderId` for command `get_order_details`: command "
              "get_order_details missing required key orderId");
    // A number sent as text is not converted.
    EXPECT_TRUE(
        h.call("get_order_details", {{"sessionToken", cashier}, {"orderId", "1"}}).rejected);
    // A missing session token is also an argument error, found before there is any session to
    // check.
    EXPECT_TRUE(h.call("get_order_inbox", json::object())
                    .body.starts_with("invalid args `sessionToken` for command `get_order_inbox`"));
    EXPECT_TRUE(h.call("resolve_table_qr", {{"qrToken", three["qrToken"]}}).rejected)
        << "a table's token is no session";
    // The number 1 is not taken for true.
    EXPECT_TRUE(h.call("set_table_active",
                       {{"sessionToken", owner}, {"tableId", three["id"]}, {"isActive", 1}})
                    .rejected);

    // The id is well formed and merely unknown, so this is an answer with an error object and not
    // a rejected call.
    const auto failed = call("get_order_details", {{"sessionToken", cashier}, {"orderId", 77}});
    EXPECT_EQ(
        failed,
        json({{"success", false},
              {"error",
               {{"code", "ORDER_DETAILS_ERROR"}, {"message", "Order with ID 77 was not found"}}}}));
    EXPECT_EQ(call("resolve_table_qr", {{"sessionToken", cashier}, {"qrToken", "tbl_x"}})["error"],
              json({{"code", "QR_RESOLVE_ERROR"},
                    {"message", "Table with QR token 'tbl_x' was not found"}}));
    // The order made from as_array is still open on this table, so READY is accepted but the reply
    // reads ACTIVE. The input is again given by position, as a list of one.
    EXPECT_EQ(data("update_table_status", {{"sessionToken", owner},
                                           {"tableId", three["id"]},
                                           {"input", json::array({"READY"})}})["status"],
              "ACTIVE")
        << "the open order shows through the stored status";
    // The waiter's session is valid, but its role may not create tables. The refusal carries the
    // command's own code.
    EXPECT_EQ(call("create_table",
                   {{"sessionToken", waiter}, {"input", {{"tableNumber", "8"}}}})["error"]["code"],
              "CREATE_TABLE_ERROR");
}

TEST_F(OrderCommands, ATableIsRenamedAndReadByItsId) {
    const auto three = table("3");
    const auto renamed =
        data("update_table", {{"sessionToken", owner},
                              {"tableId", three["id"]},
                              {"input", {{"tableNumber", "3A"}, {"displayLabel", "الجنينة"}}}});
    EXPECT_EQ(renamed["tableNumber"], "3A");
    EXPECT_EQ(renamed["displayLabel"], "الجنينة");
    EXPECT_EQ(renamed["qrToken"], three["qrToken"]) << "the printed code stays valid";
    // The whole object is compared, so the update has to return the table just as a later read
    // does.
    EXPECT_EQ(data("get_table_by_id", {{"sessionToken", cashier}, {"tableId", three["id"]}}),
              renamed);
    EXPECT_EQ(call("get_table_by_id", {{"sessionToken", cashier}, {"tableId", 99}})["error"],
              json({{"code", "TABLE_GET_ERROR"}, {"message", "Table with ID 99 was not found"}}));
}

// A guest's phone reads the menu with its table's token alone: prices without costs or stock,
// active products only, and nothing for an unknown or switched-off table.
TEST_F(OrderCommands, AGuestReadsTheMenuWithTheTableTokenAlone) {
    const auto five = table("5");
    const auto category = test_support::seed_category(*h.conn, "حلويات");
    // Switched off, in a category of its own. Had it been listed, the menu would hold two products
    // instead of one.
    test_support::seed_product(*h.conn, category,
                               {.name = "كيك", .selling_price_cents = 3000, .is_active = false});
    const auto menu = data("table_menu", {{"qrToken", five["qrToken"]}});
    EXPECT_EQ(menu["table"]["tableNumber"], "5");
    ASSERT_EQ(menu["products"].size(), 1U);
    // Comparing the whole object means an extra key, such as a cost or a stock count, would fail
    // the test. The category's name is copied from the answer because the constructor left it to
    // the seed's default.
    EXPECT_EQ(menu["products"][0], json({{"id", tea},
                                         {"categoryName", menu["products"][0]["categoryName"]},
                                         {"name", "شاي"},
                                         {"sellingPriceCents", 1500},
                                         {"soldOut", false},
                                         {"modifierGroups", json::array()}}));

    EXPECT_EQ(call("table_menu", {{"qrToken", "tbl_x"}})["error"],
              json({{"code", "QR_RESOLVE_ERROR"},
                    {"message", "Table with QR token 'tbl_x' was not found"}}));
    // The token itself stays the same. The refusal below comes from the table being switched off,
    // and names the table by its number.
    data("set_table_active",
         {{"sessionToken", owner}, {"tableId", five["id"]}, {"isActive", false}});
    EXPECT_EQ(call("table_menu", {{"qrToken", five["qrToken"]}})["error"]["message"],
              "Table '5' is inactive");
}

// What the guest's page offers can be ordered: a product's required choices come with it, and
// a product marked sold out is the one an order of one is refused for, by its name.
TEST_F(OrderCommands, TheTableMenuOffersWhatAnOrderFromItAccepts) {
    const auto five = table("5");
    const auto category = test_support::seed_category(*h.conn, "مخبوزات");
    const auto latte = test_support::seed_product(
        *h.conn, category,
        {.name = "لاتيه", .selling_price_cents = 4000, .track_inventory = false});
    const auto large = test_support::seed_option(*h.conn, "كبير");
    // The seeded option comes with a group, found here through the option. Naming it and making it
    // required lets the menu show a choice that an order cannot leave out.
    db::run(*h.conn,
            "UPDATE modifier_groups SET name = 'الحجم', is_required = 1 WHERE id = "
            "(SELECT group_id FROM modifier_options WHERE id = ?1)",
            large);
    db::run(*h.conn, "UPDATE modifier_options SET price_delta_cents = 500 WHERE id = ?1", large);
    // Ties the group to the latte alone, so the other products can be ordered without options.
    db::run(*h.conn,
            "INSERT INTO product_modifier_links (product_id, group_id) "
            "SELECT ?1, group_id FROM modifier_options WHERE id = ?2",
            latte, large);
    // The croissant has none in stock and will be sold out; the muffin has three, enough for the
    // one ordered below.
    test_support::seed_product(*h.conn, category, {.name = "كرواسون", .stock = 0});
    test_support::seed_product(*h.conn, category, {.name = "مافن", .stock = 3});
    const auto cookie =
        test_support::seed_product(*h.conn, category, {.name = "كوكيز", .stock = 0});
    // The cookie's own stock is 0, but it has a recipe and there is plenty of flour. It must show
    // as available, and its order must go through.
    const auto flour = test_support::seed_material(*h.conn, {.stock_milli = 1'000'000});
    test_support::seed_recipe(*h.conn, cookie, {{flour, 1000}});

    const auto menu = data("table_menu", {{"qrToken", five["qrToken"]}});
    // Keyed by name, so the comparison below does not depend on the order in which the menu lists
    // the products.
    std::map<std::string, bool> sold_out;
    for (const auto& p : menu["products"]) {
        sold_out[p["name"].get<std::string>()] = p["soldOut"].get<bool>();
        if (p["id"] == latte) {
            // The ids come from the database, so the expected JSON is put together round them.
            const std::string group = std::to_string(h.value(
                "SELECT group_id FROM modifier_options WHERE id = " + std::to_string(large)));
            EXPECT_EQ(p["modifierGroups"],
                      json::parse(R"([{"id":)" + group +
                                  R"(,"name":"الحجم","isRequired":true,"allowMultiple":false,)"
                                  R"("options":[{"id":)" +
                                  std::to_string(large) + R"(,"groupId":)" + group +
                                  R"(,"name":"كبير","priceDeltaCents":500}]}])"));
        }
    }
    // The complete map is compared, so a product missing from the menu or one too many fails as
    // well.
    EXPECT_EQ(sold_out, (std::map<std::string, bool>{{"شاي", false},
                                                     {"لاتيه", false},
                                                     {"كرواسون", true},
                                                     {"مافن", false},
                                                     {"كوكيز", false}}));

    // Each product ordered once from the table, its required choices taken as offered.
    for (const auto& p : menu["products"]) {
        // Starts as an explicit empty array, so a product without choices sends [] and not null.
        // For a required group the first option offered is taken.
        json options = json::array();
        for (const auto& g : p["modifierGroups"])
            if (g["isRequired"].get<bool>()) options.push_back(g["options"][0]["id"]);
        // Sent as the guest's phone would, with the table's token and no session, using the ids
        // just as the menu gave them.
        const auto answer =
            call("create_unified_order",
                 {{"input",
                   {{"orderType", "DINE_IN"},
                    {"orderChannel", "TABLE_QR"},
                    {"tableToken", five["qrToken"]},
                    {"items",
                     {{{"productId", p["id"]}, {"quantity", 1}, {"modifierOptionIds", options}}}},
                    {"paymentMethod", "CASH"}}}});
        const std::string name = p["name"].get<std::string>();
        if (p["soldOut"].get<bool>()) {
            // Reading with defaults turns an unexpected success into an empty message, and so into
            // a failed comparison naming both texts, instead of an exception.
            EXPECT_EQ(answer.value("error", json::object()).value("message", ""),
                      "Insufficient stock for '" + name + "' (ID " + p["id"].dump() +
                          "): available 0, requested 1");
        } else {
            // For the latte this shows that the option the menu offered meets the required choice.
            EXPECT_EQ(answer["success"], true) << name << ": " << answer.dump();
        }
    }
}

}  // namespace
