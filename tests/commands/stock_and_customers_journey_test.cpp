// Through the router, as the page calls it: the owner counts the milk and the cups, a sale
// happens before the stocktake is finalised, a wrong waste entry is taken back as a correction,
// and the customer of the sale shows the visit, the favourite and the WhatsApp receipt.

#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "infrastructure/platform/recording_launcher.hpp"
#include "support/command_calls.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

// Signs in an owner, fills a small shop and opens a shift, so each test can sell and count at
// once. The tests name the seeded rows by fixed ids, which follow from the insert order.
class StockAndCustomersJourney : public test_support::CommandCalls {
protected:
    StockAndCustomersJourney() {
        // The launcher member is already built when this body runs, and it replaces the state's
        // launcher before any command can open something.
        h.state.launcher = launcher;
        owner = h.session("OWNER");
        // The first rows get id 1: product 1 is the milk bottle with 20 in stock at 2500 cents,
        // product 2 the cups with 100 at 500. Adding a row ahead of these would shift the ids used
        // in the tests.
        h.conn->exec(
            "INSERT INTO categories (name) VALUES ('Drinks');"
            "INSERT INTO products (category_id, name, selling_price_cents, cost_price_cents, "
            "stock, search_token) VALUES (1, 'Milk bottle', 2500, 1500, 20, 'milk');"
            "INSERT INTO products (category_id, name, selling_price_cents, cost_price_cents, "
            "stock, search_token) VALUES (1, 'Cups', 500, 100, 100, 'cups');"
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "cost_per_base_unit_milli_cents, search_token) "
            "VALUES ('M1', 'لبن', 'DAIRY', 'ML', 10000000, 10000, 'm');"
            "UPDATE store_settings SET value = 'Corner' WHERE key = 'store_name';"
            "INSERT INTO customers (phone, name, created_at, updated_at) "
            "VALUES ('01012345678', 'منى', datetime('now'), datetime('now'));");
        // The owner is the only user at this point, so the query without a filter finds the right
        // id; it must come after the session is made.
        h.conn->exec(
            fmt::format("INSERT INTO shifts (cashier_id, opened_at, opening_cash_cents, "
                        "status) VALUES ({}, datetime('now'), 0, 'OPEN');",
                        h.value("SELECT id FROM users")));
    }

    // Hides the inherited call and sets the owner's token, replacing any token already in args.
    // Args must be an object, so a command without arguments is given json::object(). Tests for
    // another user go through h.call instead.
    json call(const std::string& name, json args) {
        args["sessionToken"] = owner;
        return CommandCalls::call(name, std::move(args));
    }

    std::int64_t stock(int product) {
        return h.value(fmt::format("SELECT stock FROM products WHERE id = {}", product));
    }

    // Shared with the router's state, so the test can read what the commands opened.
    std::shared_ptr<platform::RecordingLauncher> launcher =
        std::make_shared<platform::RecordingLauncher>();
    std::string owner;
};

TEST_F(StockAndCustomersJourney, CountSellFinaliseCorrectAndMessageTheCustomer) {
    // The owner counts: two bottles of milk short, the cups right.
    auto session = call("create_stocktake_session", {{"input", {{"productIds", {1, 2}}}}});
    // Stops with the whole reply in the message, since the id read next would be missing from a
    // refusal.
    ASSERT_EQ(session["success"], true) << session.dump();
    const auto sid = session["data"]["id"].get<std::int64_t>();
    auto counted =
        call("record_stocktake_count",
             {{"input", {{"sessionId", sid}, {"productId", 1}, {"physicalQuantity", 18}}}});
    // 18 counted against 20 on record.
    EXPECT_EQ(counted["data"]["variance"], -2);
    // The array form of the input: session, product, counted quantity.
    counted = call("record_stocktake_count", {{"input", json::array({sid, 2, 100})}});
    EXPECT_EQ(counted["data"]["variance"], 0);

    // A sale before the stocktake is finalised: three bottles and ten cups to the customer.
    const json request = {
        {"items",
         {{{"productId", 1}, {"quantity", 3}, {"modifiers", json::array()}, {"note", nullptr}},
          {{"productId", 2}, {"quantity", 10}, {"modifiers", json::array()}, {"note", nullptr}}}},
        {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 12500}}}},
        {"expectedTotalCents", 12500},
        {"clientRequestId", "journey-1"}};
    const auto sale =
        call("complete_sale", {{"request", request}, {"extras", {{"customerId", 1}}}});
    // The request's 12500 is 3 * 2500 + 10 * 500, and the payment matches it exactly.
    ASSERT_EQ(sale["success"], true) << sale.dump();
    const auto order_id = sale["data"]["orderId"].get<std::int64_t>();
    EXPECT_EQ(stock(1), 17);
    EXPECT_EQ(stock(2), 90);

    // Finalised: the shortage comes off, the units sold since the count stay sold.
    const auto done = call("finalize_stocktake", {{"input", {{"sessionId", sid}}}});
    ASSERT_EQ(done["success"], true) << done.dump();
    EXPECT_EQ(done["data"]["status"], "COMMITTED");
    // The difference found at the count is applied to today's stock: 17 - 2 = 15. Writing the
    // counted 18 instead would bring the three sold bottles back.
    EXPECT_EQ(stock(1), 15);
    EXPECT_EQ(stock(2), 90);
    // The item keeps the 20 on record at the time of the count, not the 17 left after the sale, so
    // the variance of -2 still adds up.
    EXPECT_EQ(done["data"]["items"][0]["systemQuantity"], 20);
    EXPECT_EQ(done["data"]["items"][0]["variance"], -2);
    // A second run would take the two missing bottles off again, so the session can be finalised
    // only once.
    EXPECT_EQ(call("finalize_stocktake", {{"input", {{"sessionId", sid}}}})["error"],
              json({{"code", "STOCKTAKE_FINALIZE_ERROR"},
                    {"message", fmt::format("Stocktaking session {} has already been finalized "
                                            "and is immutable",
                                            sid)}}));
    // Reading the session back must point to the same stock movement as the finalising reply,
    // which shows that the link was stored.
    const auto listed = call("list_stocktake_sessions", json::object());
    EXPECT_EQ(listed["data"][0]["items"][0]["adjustedMovementId"],
              done["data"]["items"][0]["adjustedMovementId"]);

    // A waste entry typed wrong, then taken back as an entry correction.
    const auto waste = call(
        "adjust_raw_material_stock",
        {{"input", {{"rawMaterialId", 1}, {"quantityDeltaMilli", -500000}, {"reason", "هالك"}}}});
    ASSERT_EQ(waste["success"], true) << waste.dump();
    auto losses = call("stock_losses_recent", {{"days", 60}});
    ASSERT_EQ(losses["data"].size(), 1u) << losses.dump();
    EXPECT_EQ(losses["data"][0]["kind"], "WASTE");
    // 500000 thousandths are 500 units; at 10000 thousandths of a cent each that is 5000 cents.
    // The loss is given as a positive value although the change was negative.
    EXPECT_EQ(losses["data"][0]["valueCents"], 5000);
    const auto marked = call("stock_losses_mark_correction",
                             {{"ids", {losses["data"][0]["id"]}}, {"reason", nullptr}});
    // The data is the number of entries marked.
    EXPECT_EQ(marked, json({{"success", true}, {"data", 1}}));
    // The same 60 days as before, so the entry is gone because of the mark and not because of the
    // window.
    EXPECT_EQ(call("stock_losses_recent", {{"days", 60}})["data"], json::array());
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM connector_report_sync WHERE hash = 'dirty'"), 1);

    // The customer: one visit, the favourites, and the receipt opened on the desktop.
    const auto visits = call("customer_visits", {{"customerId", 1}});
    ASSERT_EQ(visits["data"].size(), 1u) << visits.dump();
    EXPECT_EQ(visits["data"][0]["items"], "3 × Milk bottle، 10 × Cups");
    EXPECT_EQ(visits["data"][0]["totalCents"], 12500);
    const auto favorites = call("customer_favorites", {{"customerId", 1}});
    ASSERT_EQ(favorites["data"].size(), 2u) << favorites.dump();
    // Ranked by units and not by money: ten cups bring 5000 cents, three bottles 7500.
    EXPECT_EQ(favorites["data"][0]["productName"], "Cups");  // more units
    EXPECT_EQ(favorites["data"][0]["unitPriceCents"], 500);
    const auto receipt = call("whatsapp_order", {{"orderId", order_id}, {"kind", "RECEIPT"}});
    ASSERT_EQ(receipt["success"], true) << receipt.dump();
    // The leading 0 of the stored number gives way to the country code 20.
    EXPECT_EQ(receipt["data"]["phone"], "201012345678");
    // Amounts are written in pounds, without decimals when they are whole: 7500 cents is 75 and
    // 12500 is 125.
    EXPECT_EQ(receipt["data"]["text"],
              "أهلاً منى 👋\nشكراً لزيارتك Corner\nطلب رقم 1\n• 3 × Milk bottle = 75\n"
              "• 10 × Cups = 50\nالإجمالي: 125 ج.م");
    // The size is asserted before the first entry is read; the address opened must be the one
    // given to the page.
    ASSERT_EQ(launcher->opened().size(), 1u);
    EXPECT_EQ(launcher->opened()[0], receipt["data"]["url"]);
    const auto listed_customers = call("customers_list", {{"search", "0101"}});
    EXPECT_EQ(listed_customers["data"][0]["visits"], 1);
}

TEST_F(StockAndCustomersJourney, GuardsAndRefusalsAnswerInTheirCodes) {
    const auto cashier = h.session("CASHIER");
    // Goes straight to h.call, because the fixture's own call would put the owner's token over the
    // cashier's.
    const auto as = [&](const std::string& name, json args) {
        args["sessionToken"] = cashier;
        return json::parse(h.call(name, args).body);
    };
    EXPECT_EQ(as("stock_losses_recent", {{"days", 1}})["error"],
              json({{"code", "AUTH_FORBIDDEN"}, {"message", "التصحيح ده للمالك بس."}}));
    EXPECT_EQ(as("stock_losses_mark_correction", {{"ids", json::array()}})["error"]["code"],
              "AUTH_FORBIDDEN");
    const std::string denied =
        "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← "
        "الصلاحيات».";
    EXPECT_EQ(as("list_stocktake_sessions", json::object())["error"],
              json({{"code", "AUTH_FORBIDDEN"}, {"message", denied}}));
    // The same denial comes under a code of its own for creating a session and for listing
    // customers, while others answer AUTH_FORBIDDEN. The input here is empty, and the reply is
    // still about access, so the permission is checked before the products.
    EXPECT_EQ(as("create_stocktake_session", {{"input", json::object()}})["error"],
              json({{"code", "STOCKTAKE_CREATE_ERROR"}, {"message", denied}}));
    EXPECT_EQ(as("whatsapp_customer", {{"customerId", 1}, {"kind", "BALANCE"}})["error"],
              json({{"code", "AUTH_FORBIDDEN"}, {"message", denied}}));
    EXPECT_EQ(as("customers_list", json::object())["error"],
              json({{"code", "CUSTOMERS_LIST_ERROR"}, {"message", denied}}));
    // A cashier may ask for favourites; the list is empty because this test sells nothing.
    EXPECT_EQ(as("customer_favorites", {{"customerId", 1}}),
              json::parse(R"({"success":true,"data":[]})"));
    // The cashier is let through here too, so the answer is about the unknown order and not about
    // access.
    EXPECT_EQ(as("whatsapp_order", {{"orderId", 9}, {"kind", "RECEIPT"}})["error"],
              json({{"code", "WHATSAPP_ERROR"}, {"message", "Order with ID 9 was not found"}}));
    // None of the refusals above may reach the desktop.
    EXPECT_TRUE(launcher->opened().empty());

    // A failing handler does not fail the message.
    auto unstartable = std::make_shared<platform::RecordingLauncher>(false);
    // The first launcher is replaced, so the next message is recorded only on this one, built with
    // false to act as a handler that does not start.
    h.state.launcher = unstartable;
    const auto balance = call("whatsapp_customer", {{"customerId", 1}, {"kind", "BALANCE"}});
    EXPECT_EQ(balance["data"]["text"], "أهلاً منى 💳\nرصيدك في Corner دلوقتي 0 ج.م");
    // The attempt is recorded even though it failed, and the text was still returned for the page
    // to use.
    EXPECT_EQ(unstartable->opened().size(), 1u);

    // These two use h.call with the owner's token because they need the rejected flag, which the
    // parsed reply does not carry: days must be whole, and ids must be numbers, not text.
    EXPECT_TRUE(h.call("customers_list", {{"sessionToken", owner}, {"awayDays", 1.5}}).rejected);
    EXPECT_TRUE(
        h.call("stock_losses_mark_correction", {{"sessionToken", owner}, {"ids", {"1"}}}).rejected);
    // A limit of 0 is accepted and answered with an empty list, not with an error.
    EXPECT_EQ(call("list_stocktake_sessions", {{"limit", 0}})["data"], json::array());
}

}  // namespace
