/*
 * Sends the cart, promotion, suggestion and sale commands as JSON and checks their replies, the
 * rows they store and what they log. CheckoutCommands seeds a small catalogue and opens an owner
 * and a cashier session; SaleCommands builds on it with an open shift, a recipe, a coupon and a
 * loyalty customer. Tests build carts with item, send them through recalc or sale, and compare
 * amounts, messages or whole reply bodies. Expected ids and totals are literals that rest on the
 * order and prices of the seeded rows, so a new seed row has to go after the existing ones of its
 * table.
 */
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "support/command_calls.hpp"
#include "support/lone_statements.hpp"
#include "support/scoped_env.hpp"

namespace {

using nlohmann::json;

// A counter with a menu: a latte with sizes and milk options, a croissant, a cake.
class CheckoutCommands : public test_support::CommandCalls {
protected:
    // The owner's session is opened before the cashier's, and that order matters: SaleCommands
    // seeds its shift for cashier_id 2 and the audit check expects user 2, which must be the
    // cashier.
    CheckoutCommands()
        : tz("TZ", "Africa/Cairo"), owner(h.session("OWNER")), cashier(h.session("CASHIER")) {
        // Ids come from insertion order: products 1 latte, 2 croissant, 3 cake, and 4, which is
        // switched off for the inactive case. Options 1 (+1000) and 2 (+500) sit in groups 1 and
        // 2, both linked to the latte. Option 3 sits in group 3, which no product links to, so a
        // cart that uses it must be refused.
        h.conn->exec(
            "INSERT INTO categories (name) VALUES ('مشروبات'), ('مخبوزات');"
            "INSERT INTO products (category_id, name, selling_price_cents, search_token) VALUES "
            "(1, 'لاتيه', 4000, 'l'), (2, 'كرواسون', 2500, 'k'), (2, 'كيك', 3000, 'c'),"
            "(1, 'قديم', 1000, 'o');"
            "UPDATE products SET is_active = 0 WHERE id = 4;"
            "INSERT INTO modifier_groups (name) VALUES ('الحجم'), ('اللبن'), ('غير مربوط');"
            "INSERT INTO modifier_options (group_id, name, price_delta_cents) VALUES "
            "(1, 'كبير', 1000), (2, 'لبن شوفان', 500), (3, 'صوص', 200);"
            "INSERT INTO product_modifier_links (product_id, group_id) VALUES (1, 1), (1, 2);");
    }

    // Prices a cart as the cashier and returns the whole reply, so a test can read either its data
    // or its error. A null discount is left out of the request altogether, while extras is sent
    // even when null.
    json recalc(json items, json extras = nullptr, json discount = nullptr) {
        json request = {{"items", std::move(items)}};
        if (!discount.is_null()) request["discountCents"] = discount;
        return call("recalculate_cart",
                    {{"sessionToken", cashier}, {"request", request}, {"extras", extras}});
    }

    // Builds one cart line. Each option is sent with groupId 1, even options 2 and 3 of other
    // groups; the first test still expects option 2 of group 2 to be priced, so the group sent
    // here does not decide whether an option is valid.
    static json item(std::int64_t product, std::uint32_t qty,
                     std::vector<std::int64_t> options = {}, json note = nullptr) {
        // Starting from an explicit array makes a line without options send [] instead of null.
        json mods = json::array();
        for (auto o : options) mods.push_back({{"optionId", o}, {"groupId", 1}});
        return {{"productId", product}, {"quantity", qty}, {"modifiers", mods}, {"note", note}};
    }

    // Members are initialised in declaration order, so the time zone is set before the sessions
    // below it are opened. The day and hour windows of promotions are expected in Cairo time.
    test_support::ScopedEnv tz;
    std::string owner, cashier;
};

TEST_F(CheckoutCommands, ACartWithOptionsAndNotesIsPricedFromTheCatalog) {
    // Compares the raw body, so key order and null fields are part of the check. Option 2 is given
    // twice and counts twice: 1000 + 500 + 500 = 2000, so the unit is 6000, two of them 12000, and
    // with the croissant's 2500 the subtotal is 14500. Spaces around a note are trimmed and inner
    // runs become one space; a note of spaces alone comes back as null.
    const auto reply =
        h.call("recalculate_cart",
               {{"sessionToken", cashier},
                {"request",
                 {{"items", {item(1, 2, {1, 2, 2}, "  من غير   سكر  "), item(2, 1, {}, " ")}}}}});
    EXPECT_EQ(
        reply.body,
        R"({"success":true,"data":{"lines":[{"productId":1,"productName":"لاتيه","quantity":2,)"
        R"("baseUnitPriceCents":4000,"modifiersTotalCents":2000,"effectiveUnitPriceCents":6000,)"
        R"("lineTotalCents":12000,"modifiersSummary":"كبير, لبن شوفان, لبن شوفان",)"
        R"("note":"من غير سكر","giftPromotionId":null,"promoDiscountCents":0},)"
        R"({"productId":2,"productName":"كرواسون","quantity":1,"baseUnitPriceCents":2500,)"
        R"("modifiersTotalCents":0,"effectiveUnitPriceCents":2500,"lineTotalCents":2500,)"
        R"("modifiersSummary":"","note":null,"giftPromotionId":null,"promoDiscountCents":0}],)"
        R"("subtotalCents":14500,"discountCents":0,"grandTotalCents":14500,"manualDiscountCents":0,)"
        R"("promoDiscountCents":0,"loyaltyDiscountCents":0,"appliedPromotions":[],"couponMessage":null,)"
        R"("couponApplied":false,"stampsEarned":0,"stampsRedeemed":0}})");

    // With notes switched off, a note that is sent is dropped from the priced line; the cart
    // itself is not refused.
    h.conn->exec(
        "INSERT OR REPLACE INTO store_settings (key, value) VALUES ('item_notes_mode', 'OFF')");
    EXPECT_EQ(recalc({item(1, 1, {}, "حار")})["data"]["lines"][0]["note"], nullptr);
}

TEST_F(CheckoutCommands, RefusalsOfTheRepricing) {
    // Makes the latte with option 2 cost 4000 - 5000 = -1000, which the case for a unit price
    // below 0 needs.
    h.conn->exec("UPDATE modifier_options SET price_delta_cents = -5000 WHERE id = 2");
    struct Case {
        std::string what;
        json items;
        json discount;
        std::string message;
    };
    // Some cases also pin the order of the checks: quantity 0 on unknown product 99 must report
    // the quantity, not the product. The manual discount may reach the subtotal but not pass it,
    // so 2501 on a 2500 croissant is one cent too much.
    const std::vector<Case> cases = {
        {"no items", json::array(), nullptr, "Cart cannot be empty for checkout"},
        {"quantity 0 before the unknown product",
         {item(99, 0)},
         nullptr,
         "Quantity must be greater than zero"},
        {"unknown product", {item(99, 1)}, nullptr, "Product with ID 99 was not found"},
        {"inactive product", {item(4, 1)}, nullptr, "Product 4 is inactive and cannot be sold"},
        {"option of a group not linked",
         {item(1, 1, {3})},
         nullptr,
         "Modifier option 3 is invalid or does not belong to product 1"},
        {"unit price below 0 after options",
         {item(1, 1, {2})},
         nullptr,
         "سعر «لاتيه» بعد الإضافات بقى أقل من صفر، راجع أسعار الإضافات."},
        {"negative manual discount", {item(2, 1)}, -1, "Financial amount cannot be negative"},
        {"manual discount above the subtotal",
         {item(2, 1)},
         2501,
         "Price mismatch detected: authoritative total 2500 cents, received 2501 cents"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recalc(c.items, nullptr, c.discount).dump(),
                  json({{"success", false},
                        {"error", {{"code", "CART_RECALC_ERROR"}, {"message", c.message}}}})
                      .dump())
            << c.what;
    }
    EXPECT_EQ(recalc({item(2, 1)}, {{"customerId", 77}})["error"]["message"],
              "العميل ده مش موجود.");
    // The call above leaves redeemReward out and gets as far as the customer lookup; an explicit
    // null is instead rejected along with the arguments, before there is an ordinary error reply.
    const auto big = h.call("recalculate_cart", {{"sessionToken", cashier},
                                                 {"request", {{"items", {item(2, 1)}}}},
                                                 {"extras", {{"redeemReward", nullptr}}}});
    EXPECT_TRUE(big.rejected);
    // The line is written out by hand because item takes an unsigned quantity, which would turn -1
    // into 4294967295. A negative number is rejected as an argument, unlike 0, which gets a
    // CART_RECALC_ERROR reply.
    const auto negative = h.call(
        "recalculate_cart",
        {{"sessionToken", cashier},
         {"request",
          {{"items", {{{"productId", 2}, {"quantity", -1}, {"modifiers", json::array()}}}}}}});
    EXPECT_TRUE(negative.rejected);
    EXPECT_EQ(call("recalculate_cart", {{"sessionToken", "nope"},
                                        {"request", {{"items", {item(2, 1)}}}}})["error"]["code"],
              "AUTH_ERROR");
}

TEST_F(CheckoutCommands, HugeQuantitiesPriceWithCheckedTotals) {
    // A line holds at most its bound; the price of a line at the bound is exact.
    EXPECT_EQ(recalc({item(2, 4'294'967'295u)})["error"]["message"],
              std::string(bounds::kLineQuantity.text));
    // 10,000 croissants at 2500 come to exactly 25,000,000.
    EXPECT_EQ(recalc({item(2, 10'000u)})["data"]["subtotalCents"], 25'000'000);
    // The price is 2^62, so two of them make 2^63, one more than a signed 64-bit integer can hold.
    // The quantity is small, so the refusal comes from the multiplication and not from the
    // quantity bound.
    h.conn->exec("UPDATE products SET selling_price_cents = 4611686018427387904 WHERE id = 2");
    EXPECT_EQ(recalc({item(2, 2)})["error"]["message"],
              "Arithmetic calculation overflow: Line total exceeds i64 bounds");
}

// The owner sets up a combo, a percentage offer and a coupon; the counter's cart gets the
// discounts they give.
TEST_F(CheckoutCommands, TheOwnersPromotionsPriceTheCounterCart) {
    // Saves a promotion as the owner and returns the stored form, which the checks below use to
    // see what was normalised: "combo" becomes "COMBO" and " vip " becomes "VIP". The order of the
    // saves gives the ids 1, 2 and 3 that the cart's reply is compared with.
    const auto save = [&](json promotion) {
        return data("promotion_save", {{"sessionToken", owner}, {"promotion", promotion}});
    };
    const auto combo = save(
        {{"name", "فطار"},
         {"kind", "combo"},
         {"comboPriceCents", 5000},
         {"items", {{{"productId", 1}, {"quantity", 1}}, {{"productId", 2}, {"quantity", 1}}}}});
    EXPECT_EQ(combo["kind"], "COMBO");
    save({{"name", "خصم المخبوزات"}, {"kind", "PERCENT"}, {"percent", 10}, {"categoryId", 2}});
    const auto coupon = save(
        {{"name", "كوبون"}, {"kind", "AMOUNT"}, {"amountCents", 800}, {"couponCode", " vip "}});
    EXPECT_EQ(coupon["couponCode"], "VIP");

    // Latte 4000 + croissant 2500 make the combo (1500 off, spread 923 / 577); the cake's 10 %
    // is 300, which the coupon's 800 beats.
    const auto cart = recalc({item(1, 1), item(2, 1), item(3, 1)}, {{"couponCode", "vip"}})["data"];
    // Promotion 2 is missing from the list because none of its discount is used: the croissant is
    // already in the combo, and on the cake the coupon takes more off.
    EXPECT_EQ(
        cart["appliedPromotions"],
        json::parse(R"([{"promotionId":1,"kind":"COMBO","name":"فطار","discountCents":1500},)"
                    R"({"promotionId":3,"kind":"AMOUNT","name":"كوبون","discountCents":800}])"));
    std::vector<std::int64_t> lines;
    for (const auto& l : cart["lines"]) lines.push_back(l["promoDiscountCents"]);
    // The combo's 1500 is shared by price: 1500 * 4000 / 6500 gives 923 for the latte, and the
    // croissant takes the remaining 577, so the shares add up to the whole. The three lines sum to
    // 2300, and 9500 - 2300 = 7200.
    EXPECT_EQ(lines, (std::vector<std::int64_t>{923, 577, 800}));
    EXPECT_EQ(cart["subtotalCents"], 9500);
    EXPECT_EQ(cart["discountCents"], 2300);
    EXPECT_EQ(cart["grandTotalCents"], 7200);
    EXPECT_EQ(cart["couponApplied"], true);
    EXPECT_EQ(cart["couponMessage"], nullptr);

    // An unknown coupon does not fail the cart. It only adds a message, and the offers that need
    // no code still apply: 1500 for the combo plus 300 for the cake, 1800 in all.
    const auto without =
        recalc({item(1, 1), item(2, 1), item(3, 1)}, {{"couponCode", "nothing"}})["data"];
    EXPECT_EQ(without["promoDiscountCents"], 1800);
    EXPECT_EQ(without["couponMessage"], "الكوبون ده مش موجود.");
    EXPECT_EQ(without["couponApplied"], false);
}

// The window includes its start and excludes its end: 00:00 on Friday applies and 11:00 no longer
// does. Both the list of active promotions and the cart price are checked at each moment, so the
// two commands cannot disagree about the time.
TEST_F(CheckoutCommands, DayAndHourWindowsFollowCairoTime) {
    data("promotion_save", {{"sessionToken", owner},
                            {"promotion",
                             {{"name", "الجمعة"},
                              {"kind", "PERCENT"},
                              {"percent", 10},
                              {"startTime", "00:00"},
                              {"endTime", "11:00"},
                              {"days", {5}}}}});
    using namespace std::chrono;
    // 2025-01-03 and 2025-07-04 are Fridays; Cairo is UTC+2 in winter, UTC+3 in summer.
    const auto utc = [](int y, unsigned m, unsigned d, int hh, int mm) {
        return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
    };
    struct Case {
        std::string what;
        sys_seconds at;
        bool applies;
    };
    // The instants are in UTC and the labels in Cairo time. 2025-01-02 22:00 UTC is already Friday
    // 00:00 in Cairo, while 2025-07-03 21:00 UTC is Friday 00:00 only with the summer offset; a
    // fixed UTC+2 would make it Thursday 23:00 and fail.
    const std::vector<Case> cases = {
        {"23:59 Thursday", utc(2025, 1, 2, 21, 59), false},
        {"00:00 Friday, Thursday in UTC", utc(2025, 1, 2, 22, 0), true},
        {"10:59 Friday", utc(2025, 1, 3, 8, 59), true},
        {"11:00 Friday", utc(2025, 1, 3, 9, 0), false},
        {"23:59 Thursday in summer time", utc(2025, 7, 3, 20, 59), false},
        {"00:00 Friday in summer time", utc(2025, 7, 3, 21, 0), true},
        {"10:59 Friday in summer time", utc(2025, 7, 4, 7, 59), true},
        {"11:00 Friday in summer time", utc(2025, 7, 4, 8, 0), false},
    };
    // The starting time is only a placeholder, as the loop sets the clock before each pair of
    // calls.
    time_text::FixedClock clock(time_text::Clock::now());
    for (const auto& c : cases) {
        clock.set(c.at);
        EXPECT_EQ(data("promotions_active_now", {{"sessionToken", cashier}}).size(),
                  c.applies ? 1u : 0u)
            << c.what;
        // 10 % of the 2500 croissant is 250.
        EXPECT_EQ(recalc({item(2, 1)})["data"]["promoDiscountCents"], c.applies ? 250 : 0)
            << c.what;
    }
}

// Three orders each hold a latte and a cake, so asking with the latte suggests the cake with a
// count of 3. Sending the latte's id twice must not double that count, and the latte itself is not
// suggested back. A fractional id is rejected with the arguments.
TEST_F(CheckoutCommands, SuggestionsThroughTheRouter) {
    for (int i = 0; i < 3; ++i) {
        h.conn->exec(
            "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES ('ORD-" +
            std::to_string(i) + "', 0, 0)");
        // Read before the items are inserted, because each of those inserts changes the
        // connection's last row id.
        const auto id = h.conn->last_insert_rowid();
        for (int p : {1, 3}) {
            db::run(*h.conn,
                    "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                    "line_total_cents) VALUES (?1, ?2, 1, 1, 1)",
                    id, p);
        }
    }
    EXPECT_EQ(
        h.call("suggest_addons", {{"sessionToken", cashier}, {"productIds", {1, 1}}}).body,
        R"({"success":true,"data":[{"productId":3,"name":"كيك","priceCents":3000,"together":3}]})");
    EXPECT_TRUE(
        h.call("suggest_addons", {{"sessionToken", cashier}, {"productIds", {1.5}}}).rejected);
}

}  // namespace

namespace {

// The counter's sale journey: the cashier's open shift, the latte's milk recipe, a coupon and
// a stamp card.
class SaleCommands : public CheckoutCommands {
protected:
    // Runs after the base constructor, so the latte (product 1) and the cashier (user 2) it refers
    // to already exist. One latte uses 200000 of the 10000000 milk in stock, which the stored-sale
    // test checks to the unit.
    SaleCommands() {
        h.conn->exec(
            "INSERT INTO shifts (cashier_id, opened_at, opening_cash_cents, status) "
            "VALUES (2, datetime('now'), 20000, 'OPEN');"
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "search_token) VALUES ('M1', 'لبن', 'DAIRY', 'ML', 10000000, 'm');"
            "INSERT INTO product_recipes (product_id) VALUES (1);"
            "INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli) "
            "VALUES (1, 1, 200000);"
            "INSERT INTO promotions (name, kind, percent, coupon_code, created_at, updated_at) "
            "VALUES ('خصم 10', 'PERCENT', 10, 'SAVE10', datetime('now'), datetime('now'));"
            "UPDATE loyalty_settings SET enabled = 1, reward_after = 9 WHERE id = 1;"
            "INSERT INTO customers (phone, name, created_at, updated_at) "
            "VALUES ('0100', 'منى', datetime('now'), datetime('now'));");
        h.mark_log();
    }

    // Completes a sale and returns the whole reply. A null token means the cashier's own session;
    // tests pass a pointer to act as the owner or with a bad token.
    json sale(json request, json extras = nullptr, const std::string* token = nullptr) {
        return call("complete_sale", {{"sessionToken", token ? *token : cashier},
                                      {"request", std::move(request)},
                                      {"extras", std::move(extras)}});
    }

    // The amounts hold only together with the SAVE10 coupon in extras: 4000 + 1000 for the option
    // is 5000, less 10 % is 4500. Without the coupon the total would be 5000, so tests that leave
    // it out expect a refusal that comes before the payment is compared.
    static json latte_with_coupon_request(const char* id) {
        return {{"items", {item(1, 1, {1})}},
                {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 4500}}}},
                {"expectedTotalCents", 4500},
                {"clientRequestId", id}};
    }
};

TEST_F(SaleCommands, ALatteWithAnOptionAndACouponForCashIsStoredOnceAndItsRetryAnswersIt) {
    const json extras = {{"customerId", 1}, {"couponCode", "SAVE10"}, {"redeemReward", false}};
    const auto first = sale(latte_with_coupon_request("pos-1"), extras);
    ASSERT_EQ(first["success"], true) << first.dump();
    const json& d = first["data"];
    EXPECT_EQ(d["orderNumber"], "ORD-1001");
    EXPECT_EQ(d["totalCents"], 4500);
    EXPECT_EQ(d["discountCents"], 500);
    EXPECT_EQ(d["items"][0]["unitPriceCents"], 5000);
    EXPECT_EQ(d["items"][0]["modifiersSummary"], "كبير");
    EXPECT_EQ(d["payments"], json::parse(R"([{"paymentMethod":"CASH","amountCents":4500}])"));
    EXPECT_EQ(d["shiftSeq"], 1);

    // The same clientRequestId marks this as a repeat of the first sale, so the reply must carry
    // the same data, order number included.
    const auto retry = sale(latte_with_coupon_request("pos-1"), extras);
    EXPECT_EQ(retry["data"], d);

    // Counted after the retry, so a second sale under the same id would show up here as a count of
    // 2.
    EXPECT_EQ(h.count("orders"), 1);
    EXPECT_EQ(h.count("order_items"), 1);
    EXPECT_EQ(h.count("order_item_modifiers"), 1);
    EXPECT_EQ(h.count("order_promotions"), 1);
    EXPECT_EQ(h.count("payments"), 1);
    // The drawer receives the discounted 4500, not the 5000 subtotal.
    EXPECT_EQ(h.text("SELECT movement_type || ' ' || amount_cents || ' ' || reason "
                     "FROM cash_drawer_movements"),
              "PAY_IN 4500 Sale #ORD-1001");
    EXPECT_EQ(h.count("raw_material_movements"), 1);
    // 10000000 - 200000 = 9800000; a retry that used stock again would leave 9600000.
    EXPECT_EQ(h.value("SELECT current_stock_milli FROM raw_materials"), 9800000);
    EXPECT_EQ(h.text("SELECT reason || ' ' || delta FROM loyalty_ledger"), "EARNED 1");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED'"), 0);
}

// Through the router a sale takes the file's locks twice: once for its caller's session, read
// in one go, and once for the sale itself.
TEST_F(SaleCommands, ASaleThroughTheRouterTakesTheFileLockOnceForTheSessionAndOnceForTheSale) {
    std::optional<test_support::LoneStatements> lone;
    // What lock() returns is a temporary that ends with this statement, so the connection is not
    // held while the sale below runs.
    lone.emplace(*h.state.db.lock());
    const auto reply = sale(latte_with_coupon_request("pos-lock"), {{"couponCode", "SAVE10"}});
    EXPECT_EQ(reply["success"], true) << reply.dump();
    const auto conn = h.state.db.lock();
    EXPECT_EQ(lone->seen(), (std::vector<std::string>{"BEGIN", "BEGIN IMMEDIATE"}));
    // Ends the recording while conn is still held. Left to the end of the test, lone would be
    // destroyed after conn, since locals go in reverse order of declaration; the optional makes
    // this earlier end possible.
    lone.reset();
}

TEST_F(SaleCommands, ARetryAfterTheShiftClosedAnswersTheSaleWithoutAFailureRow) {
    const auto first = sale(latte_with_coupon_request("pos-2"), {{"couponCode", "SAVE10"}});
    ASSERT_EQ(first["success"], true) << first.dump();
    // A new sale would now be refused for want of a shift, so the retry succeeds only if the
    // stored sale is found by its clientRequestId before the shift is required.
    h.conn->exec("UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now');");
    const auto retry = sale(latte_with_coupon_request("pos-2"), {{"couponCode", "SAVE10"}});
    EXPECT_EQ(retry["data"]["orderNumber"], "ORD-1001");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED'"), 0);
}

TEST_F(SaleCommands, ARefusedSaleAnswersCheckoutErrorAndLeavesItsAuditRow) {
    // Two lattes cost 8000 and the payment is one cent short. expectedTotalCents is left out on
    // purpose: the audit row below must still list it, as null.
    const json request = {{"items", {item(1, 2)}},
                          {"discountCents", nullptr},
                          {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 7999}}}},
                          {"clientRequestId", "pos-3"}};
    EXPECT_EQ(h.call("complete_sale", {{"sessionToken", cashier}, {"request", request}}).body,
              R"({"success":false,"error":{"code":"CHECKOUT_ERROR","message":"Payment amount )"
              R"(mismatch: expected 8000 cents, received 7999 cents"}})");
    // The row names the cashier (user 2) and the open shift (1) and keeps the request's items and
    // payments, so a refused sale can be traced although no order is stored.
    EXPECT_EQ(h.audits().back(),
              (test_support::AuditRow{
                  2, "CHECKOUT_FAILED", "shift", "1",
                  R"({"clientRequestId":"pos-3","discountCents":null,"error":"Payment amount )"
                  R"(mismatch: expected 8000 cents, received 7999 cents","expectedTotalCents":)"
                  R"(null,"items":[{"modifierOptionIds":[],"productId":1,"quantity":2}],)"
                  R"("payments":[{"amountCents":7999,"method":"CASH"}],"shiftId":1})"}));
    EXPECT_EQ(h.logged("ERROR", "CheckoutService", "checkout_failed").size(), 1u);

    // The owner has no shift of their own and none is on the device's drawer but the cashier's.
    h.conn->exec("UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now');");
    // The request carries no coupon, so its 4500 would not match the price of 5000 either; the
    // message shows that the shift is checked first. With no shift to name, the audit row's entity
    // id is empty.
    const auto no_shift = sale(latte_with_coupon_request("pos-4"), nullptr, &owner);
    EXPECT_EQ(no_shift["error"]["message"], "Active shift required for operation");
    EXPECT_EQ(h.audits().back().entity_id, "");
    EXPECT_EQ(h.count("orders"), 0);
}

// An unknown token ends the call with AUTH_ERROR before the sale starts, so unlike the refusals
// above it leaves no CHECKOUT_FAILED row.
TEST_F(SaleCommands, AnInvalidSessionIsRefusedBeforeTheSaleAndWritesNoAuditRow) {
    const std::string bad = "not-a-token";
    const auto reply = sale(latte_with_coupon_request("pos-5"), nullptr, &bad);
    EXPECT_EQ(reply["error"]["code"], "AUTH_ERROR");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED'"), 0);
}

}  // namespace
