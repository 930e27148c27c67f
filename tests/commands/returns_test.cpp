/*
 * Drives sales, returns, payment changes and recent-sales lists through the commands and checks
 * both the replies and the rows they leave behind. The fixture seeds a small shop with SQL, `sell`
 * makes an order through the real sale command, and `return_input` looks up that order's line to
 * build a return for it. The tests share no data but lean on the fixture's fixed ids and its one
 * open shift. Stock, stamps and expected cash are followed from sale to return to correction,
 * while refused calls are checked for the exact answer and, for returns, for leaving no row.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/command_calls.hpp"

namespace {

using nlohmann::json;

// A counter with a latte made of milk and beans, a croissant counted in units, a customer on
// the stamp card, and the cashier's open shift with a float of 200.
class ReturnCommands : public test_support::CommandCalls {
protected:
    ReturnCommands() : owner(h.session("OWNER")), cashier(h.session("CASHIER")) {
        // Later rows and the tests refer to these rows by literal id, so the order of the inserts
        // matters: product 1 is the latte, product 2 the croissant, material 1 the milk and
        // material 2 the beans. The latte is not tracked in units and uses materials through its
        // recipe; the croissant has a stock of 10. The loyalty settings are updated, not inserted,
        // so row 1 must already be there. The shift names user 2, which relies on the owner's
        // session having been opened before the cashier's.
        h.conn->exec(
            "INSERT INTO categories (name) VALUES ('مشروبات');"
            "INSERT INTO products (category_id, name, selling_price_cents, search_token, "
            "track_inventory, stock) VALUES (1, 'لاتيه', 4000, 'l', 0, 0), "
            "(1, 'كرواسون', 2500, 'k', 1, 10);"
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "search_token) VALUES ('M1', 'لبن', 'DAIRY', 'ML', 10000000, 'm'), "
            "('M2', 'بن', 'COFFEE_BEANS', 'G', 1000000, 'b');"
            "INSERT INTO product_recipes (product_id) VALUES (1);"
            "INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli) "
            "VALUES (1, 1, 200000), (1, 2, 18000);"
            "UPDATE loyalty_settings SET enabled = 1, reward_after = 9 WHERE id = 1;"
            "INSERT INTO customers (phone, name, created_at, updated_at) "
            "VALUES ('0100', 'منى', datetime('now'), datetime('now'));"
            "INSERT INTO shifts (cashier_id, opened_at, opening_cash_cents, status) "
            "VALUES (2, datetime('now'), 20000, 'OPEN');");
    }

    // Sells a single line without modifiers, paid in one cash amount, as the cashier. Callers pass
    // `cash` themselves and must match it to price times quantity, such as 8000 for two lattes.
    // Without extras the argument is still sent, as null.
    json sell(std::int64_t product, int quantity, std::int64_t cash, json extras = nullptr) {
        return data(
            "complete_sale",
            {{"sessionToken", cashier},
             {"request",
              {{"items",
                {{{"productId", product}, {"quantity", quantity}, {"modifiers", json::array()}}}},
               {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", cash}}}}}},
             {"extras", std::move(extras)}});
    }
    // The lowest id is enough because `sell` makes orders with one line; an order with several
    // lines would need a lookup by product.
    std::int64_t first_line(std::int64_t order) {
        return h.value("SELECT MIN(id) FROM order_items WHERE order_id = " + std::to_string(order));
    }
    // The quantity is passed on unchecked so that a test can ask for too many. The reason carries
    // spaces on both sides on purpose: the reply is expected to have them trimmed.
    json return_input(std::int64_t order, std::int64_t product, int quantity,
                      std::string method = "CASH") {
        return {{"orderId", order},
                {"items",
                 {{{"orderItemId", first_line(order)},
                   {"productId", product},
                   {"quantity", quantity}}}},
                {"refundMethod", std::move(method)},
                {"reason", " اتدلق "}};
    }
    // Stock is in thousandths of the base unit, so the 200 ml in one latte are 200000 here.
    std::int64_t material(int id) {
        return h.value("SELECT current_stock_milli FROM raw_materials WHERE id = " +
                       std::to_string(id));
    }

    // Initialisation follows this order, which decides whose session is opened first and so which
    // user the seeded shift belongs to.
    std::string owner, cashier;
};

TEST_F(ReturnCommands, ALatteComesBackAnotherSaleGoesToCardAndTheShiftAddsUp) {
    // Two lattes for cash to a stamp-card customer, then a croissant for cash.
    const auto lattes = sell(1, 2, 8000, {{"customerId", 1}})["orderId"].get<std::int64_t>();
    const auto croissant = sell(2, 1, 2500)["orderId"].get<std::int64_t>();
    // One stamp per latte makes 2; the croissant was sold without a customer and adds none.
    ASSERT_EQ(h.value("SELECT SUM(delta) FROM loyalty_ledger"), 2);
    ASSERT_EQ(material(1), 10000000 - 400000);

    const auto details =
        data("get_order_return_details", {{"sessionToken", cashier}, {"orderId", lattes}});
    // Nothing has been returned yet, so everything bought can still come back.
    EXPECT_EQ(details["items"][0]["remainingReturnableQuantity"], 2);
    EXPECT_EQ(details["items"][0]["unitPriceCents"], 4000);

    // One latte of the two is returned, so each effect below should be half of what the sale did:
    // 4000 refunded, one recipe's materials restored, one stamp taken back.
    const auto back =
        data("process_return", {{"sessionToken", cashier}, {"input", return_input(lattes, 1, 1)}});
    EXPECT_EQ(back["totalRefundedCents"], 4000);
    EXPECT_EQ(back["reason"], "اتدلق");
    EXPECT_EQ(material(1), 10000000 - 200000);  // the milk of one latte is back
    EXPECT_EQ(material(2), 1000000 - 18000);    // and its beans
    EXPECT_EQ(h.value("SELECT SUM(delta) FROM loyalty_ledger"), 1);
    EXPECT_EQ(h.value("SELECT stock FROM products WHERE id = 1"), 0);  // not counted in units

    // The owner moves the croissant from cash to card after the shift closed; a cashier may
    // not.
    const auto closed = data(
        "close_shift", {{"sessionToken", cashier}, {"shiftId", 1}, {"actualCashCents", 26500}});
    // The float plus both cash sales less the refund is 26500, the same amount the cashier counted
    // when closing the shift.
    EXPECT_EQ(closed["expectedCashCents"], 20000 + 8000 + 2500 - 4000);
    EXPECT_EQ(closed["cashRefundsCents"], 4000);
    const json to_card = {
        {"orderId", croissant},
        {"payments", {{{"paymentMethod", "CREDIT_CARD"}, {"amountCents", 2500}}}}};
    // Uses the same request the owner sends next, so the role is the only difference between the
    // refusal and the success.
    EXPECT_EQ(call("change_order_payment", {{"sessionToken", cashier}, {"request", to_card}}),
              json::parse(R"({"success":false,"error":{"code":"HR_ERROR",)"
                          R"("message":"هذه العملية متاحة لحساب المدير فقط."}})"));
    const auto changed =
        data("change_order_payment", {{"sessionToken", owner}, {"request", to_card}});
    EXPECT_EQ(changed["paymentMethod"], "CREDIT_CARD");
    EXPECT_EQ(changed["payments"],
              json::parse(R"([{"paymentMethod":"CREDIT_CARD","amountCents":2500}])"));
    // The correction reaches back into a closed shift: the croissant's 2500 were never in the
    // drawer, so the stored expectation falls from 26500 to 24000.
    EXPECT_EQ(h.value("SELECT expected_cash_cents FROM shifts WHERE id = 1"), 24000);

    const auto sales = data("list_recent_sales", {{"sessionToken", cashier}});
    // Asserted before indexing, since reading past the end of the array below would be undefined.
    ASSERT_EQ(sales.size(), 2u);
    // The newest sale comes first. Order numbers start at 1001 here, so the croissant, sold
    // second, is ORD-1002.
    EXPECT_EQ(sales[0]["orderNumber"], "ORD-1002");
    EXPECT_EQ(sales[0]["paymentMethods"], "CREDIT_CARD");
    EXPECT_EQ(sales[0]["status"], "PAID");
    EXPECT_EQ(sales[1]["paymentMethods"], "CASH");
    // A return changes the status but not the total, which stays at the 8000 originally charged.
    EXPECT_EQ(sales[1]["status"], "PARTIALLY_REFUNDED");
    EXPECT_EQ(sales[1]["totalCents"], 8000);
    EXPECT_EQ(data("list_recent_sales", {{"sessionToken", cashier}, {"limit", 1}}).size(), 1u);
}

TEST_F(ReturnCommands, ReturnsNeedTheReturnsScreenAndARefusedOneChangesNothing) {
    // The sale is made before the screen is closed, so that there is a real order the refused
    // calls could have acted on.
    const auto order = sell(2, 2, 5000)["orderId"].get<std::int64_t>();
    // A row with `allowed` 0 takes the returns screen away from the cashier, who could return
    // goods without any such row in the test above.
    h.conn->exec(
        "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
        "VALUES ('CASHIER', 'RETURNS', 0, datetime('now'))");
    const json forbidden = json::parse(
        R"({"success":false,"error":{"code":"AUTH_FORBIDDEN","message":"Access denied: الشاشة )"
        R"(دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات»."}})");
    EXPECT_EQ(call("get_order_return_details", {{"sessionToken", cashier}, {"orderId", order}}),
              forbidden);
    EXPECT_EQ(call("get_return_details_by_number",
                   {{"sessionToken", cashier}, {"orderNumber", "ORD-1001"}}),
              forbidden);
    EXPECT_EQ(
        call("process_return", {{"sessionToken", cashier}, {"input", return_input(order, 2, 1)}}),
        forbidden);
    // Checked in the table as well, because a refusal in the reply alone would not show that
    // nothing was written.
    EXPECT_EQ(h.count("returns"), 0);

    // The owner passes whatever the role table says, with a shift on the device.
    EXPECT_EQ(
        call("process_return", {{"sessionToken", owner}, {"input", return_input(order, 2, 3)}}),
        json::parse(R"({"success":false,"error":{"code":"PROCESS_RETURN_ERROR","message":)"
                    R"("Return quantity exceeded: purchased 2, already returned 0, )"
                    R"(requested 3, maximum allowed 2"}})"));
    // Returning both pieces still works after the refused request for 3, so that attempt used up
    // none of the allowance. The return is booked on shift 1, the open shift seeded for the
    // cashier, although the owner makes it.
    EXPECT_EQ(data("process_return",
                   {{"sessionToken", owner}, {"input", return_input(order, 2, 2)}})["shiftId"],
              1);
}

TEST_F(ReturnCommands, ArgumentsAreReadStrictly) {
    const auto order = sell(2, 1, 2500)["orderId"].get<std::int64_t>();
    // The cases are written as text because a JSON object in memory cannot hold the same key
    // twice. The first one drops the input's closing brace, appends a second `reason` and then
    // closes both the input and the arguments.
    const std::string input = return_input(order, 2, 1).dump();
    struct Case {
        const char* what;
        const char* command;
        std::string args;
    };
    const Case cases[] = {
        {"a repeated key in the input", "process_return",
         R"({"sessionToken":")" + cashier + R"(","input":)" + input.substr(0, input.size() - 1) +
             R"(,"reason":"again"}})"},
        {"a negative quantity", "process_return",
         R"({"sessionToken":")" + cashier +
             R"(","input":{"orderId":1,"items":[{"orderItemId":1,)"
             R"("productId":2,"quantity":-1}],"refundMethod":"CASH","reason":"x"}})"},
        {"no reason", "process_return",
         R"({"sessionToken":")" + cashier +
             R"(","input":{"orderId":1,"items":[],)"
             R"("refundMethod":"CASH"}})"},
        {"a negative limit", "list_recent_sales",
         R"({"sessionToken":")" + cashier + R"(","limit":-1})"},
        {"a fractional limit", "list_recent_sales",
         R"({"sessionToken":")" + cashier + R"(","limit":2.5})"},
    };
    for (const auto& c : cases) {
        // Sends the text as it stands; building a JSON value first would merge the repeated key
        // before the command could see it.
        const auto r = h.call_text(c.command, c.args);
        EXPECT_TRUE(r.rejected) << c.what << ": " << r.body;
        EXPECT_NE(r.body.find("invalid args"), std::string::npos) << c.what << ": " << r.body;
    }
    EXPECT_EQ(h.count("returns"), 0);
    // The payments list is empty as well, but the answer is about the session, so the token is
    // checked before the request's contents are judged.
    EXPECT_EQ(call("change_order_payment",
                   {{"sessionToken", "expired"},
                    {"request", {{"orderId", order}, {"payments", json::array()}}}}),
              json::parse(R"({"success":false,"error":{"code":"AUTH_ERROR",)"
                          R"("message":"Session is invalid or has expired"}})"));
}

TEST_F(ReturnCommands, TheReceiptsNumberOpensItsSaleThroughTheDoorOfEveryCommand) {
    const auto order = sell(2, 1, 2500)["orderId"].get<std::int64_t>();
    const auto by_id =
        data("get_order_return_details", {{"sessionToken", cashier}, {"orderId", order}});
    // Looking up by the printed number must give the very same data as looking up by id, so a
    // screen can use either reply in the same way.
    EXPECT_EQ(data("get_return_details_by_number",
                   {{"sessionToken", cashier}, {"orderNumber", "ORD-1001"}}),
              by_id);
    // The number has to match as a whole: a bare "1" finds nothing, even though ORD-1001 ends in
    // that digit.
    EXPECT_EQ(
        call("get_return_details_by_number", {{"sessionToken", cashier}, {"orderNumber", "1"}}),
        json::parse(R"({"success":false,"error":{"code":"RETURN_DETAILS_ERROR",)"
                    R"("message":"Order number '1' was not found"}})"));
    // 31 characters are one over the limit of 30, and the answer differs from the not-found one in
    // its message, not its code. The parentheses matter: with braces, std::string would hold two
    // characters instead of 31.
    EXPECT_EQ(call("get_return_details_by_number",
                   {{"sessionToken", cashier}, {"orderNumber", std::string(31, '1')}}),
              json::parse(R"({"success":false,"error":{"code":"RETURN_DETAILS_ERROR",)"
                          R"("message":"رقم الفاتورة طويل (أقصى 30 حرف)."}})"));
    // An unknown token gets the session's error and not RETURN_DETAILS_ERROR, so nothing about the
    // order number is revealed without a session.
    EXPECT_EQ(call("get_return_details_by_number",
                   {{"sessionToken", "nope"}, {"orderNumber", "1001"}})["error"]["code"],
              "AUTH_ERROR");
}

}  // namespace
