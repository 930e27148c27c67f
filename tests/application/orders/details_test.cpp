/*
 * Tests the two ways of reading orders back: the full details of one order, checked mostly as
 * JSON, and the inbox with its counters. Each test places orders through create_unified_order,
 * then uses direct SQL to bring the rows into the state it needs, such as paid, dated or
 * unreadable, and reads them on the same connection. The expected names and amounts come from the
 * rows seeded by the OrdersDb constructor, so a price or item changed there changes the figures
 * here.
 */
#include "application/orders/details.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/orders/inbox.hpp"
#include "orders_fixture.hpp"

namespace {

using nlohmann::ordered_json;
using test_support::error_text;

class OrderReads : public orders_test::OrdersDb {};

TEST_F(OrderReads, DetailsCarryEveryKeyInOrderWithOptionsTendersAndTheCustomer) {
    auto r = dine_in_by_token(table5.qr_token);
    // Only a name is given. The customers row linked further down does hold a phone, yet
    // customerPhone is expected to be null, so the contact fields must reflect the order and not
    // the linked customer.
    r.customer_info = orders::OrderCustomerInfoDto{.customer_name = "منى"};
    const std::int64_t id = orders::create_unified_order(*conn, r, std::nullopt).id;
    db::run(*conn,
            "INSERT INTO customers (phone, name, created_at, updated_at) "
            "VALUES ('01000000000', 'منى', datetime('now'), datetime('now'))");
    // Read straight after the insert, because the next insert on this connection would replace the
    // value.
    const std::int64_t customer = conn->last_insert_rowid();
    // The order was placed without a caller, so shift and cashier are filled in by hand, and the
    // customer link ties it to the ledger rows added below.
    db::run(*conn,
            "UPDATE orders SET customer_id = ?1, shift_id = ?2, cashier_id = ?3, "
            "payment_status = 'PAID', status = 'PAID' WHERE id = ?4",
            customer, shift, cashier.user_id, id);
    // The padding is deliberate: the stored note keeps its spaces, while the details are expected
    // to show it trimmed.
    db::run(*conn, "UPDATE order_items SET note = '  بدون سكر ' WHERE product_id = ?1", latte);
    // Two tenders, 6000 and 4000, that add up to the order's total of 10000.
    test_support::insert_payment(*conn, id, shift, "CASH", 6000);
    test_support::insert_payment(*conn, id, shift, "CREDIT_CARD", 4000);
    db::run(*conn,
            "INSERT OR REPLACE INTO loyalty_settings (id, enabled, reward_after) VALUES (1, 1, 7)");
    db::run(*conn,
            "INSERT INTO loyalty_ledger (customer_id, delta, reason, created_at) "
            "VALUES (?1, 4, 'ADJUSTED', datetime('now'))",
            customer);
    // Two entries that cancel out, 2500 - 2500 = 0, so the test can tell a balance of zero from
    // having no entries.
    db::run(*conn,
            "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, created_at) "
            "VALUES (?1, 2500, 'ADJUST', datetime('now')), (?1, -2500, 'ADJUST', datetime('now'))",
            customer);

    const auto order = orders::get_order_details(*conn, id);
    // ordered_json keeps keys in the order they were written; the default json type sorts them,
    // which would make the order check below meaningless.
    ordered_json j = order;
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // Comparing the whole list catches a key that is missing, added or moved. Keys without a value
    // must still be present, as customerPhone is with null.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "orderNumber",
                                              "orderType",
                                              "orderChannel",
                                              "orderStatus",
                                              "tableId",
                                              "tableNumber",
                                              "shiftId",
                                              "cashierId",
                                              "cashierName",
                                              "subtotalCents",
                                              "discountCents",
                                              "totalCents",
                                              "paymentMethod",
                                              "paymentStatus",
                                              "customerName",
                                              "customerPhone",
                                              "deliveryAddress",
                                              "customerNotes",
                                              "rejectionReason",
                                              "externalOnlineId",
                                              "createdAt",
                                              "items",
                                              "payments",
                                              "shiftSeq",
                                              "loyaltyStamps",
                                              "loyaltyRewardAfter",
                                              "balanceLeftCents"}));
    EXPECT_EQ(j["tableNumber"], "5");
    EXPECT_EQ(j["cashierName"], "cashier");
    EXPECT_EQ(j["customerPhone"], nullptr);
    // The unit price includes the chosen option: 4000 for the latte plus 1000 for the large size
    // gives 5000.
    EXPECT_EQ(j["items"][0],
              ordered_json::parse(R"({"productId":)" + std::to_string(latte) +
                                  R"(,"productName":"لاتيه","unitPriceCents":5000,"quantity":1,)"
                                  R"("modifiersSummary":"كبير","lineTotalCents":5000,)"
                                  R"("note":"بدون سكر"})"));
    // The croissant has no options, and that reads as null, not as an empty text.
    EXPECT_EQ(j["items"][1]["modifiersSummary"], nullptr);
    EXPECT_EQ(j["payments"],
              ordered_json::parse(R"([{"paymentMethod":"CASH","amountCents":6000},)"
                                  R"({"paymentMethod":"CREDIT_CARD","amountCents":4000}])"));
    EXPECT_EQ(j["shiftSeq"], 1);
    EXPECT_EQ(j["loyaltyStamps"], 4);
    EXPECT_EQ(j["loyaltyRewardAfter"], 7);
    EXPECT_EQ(j["balanceLeftCents"], 0) << "entries that sum to 0 are a balance of 0";

    // The ledger still holds the 4 stamps, so it is the switched-off setting that must hide them.
    // The balance differs from the case above because its entries are gone, not because they sum
    // to 0.
    db::run(*conn, "UPDATE loyalty_settings SET enabled = 0");
    db::run(*conn, "DELETE FROM customer_balance_ledger");
    const auto plain = orders::get_order_details(*conn, id);
    EXPECT_FALSE(plain.loyalty_stamps || plain.loyalty_reward_after || plain.balance_left_cents);

    // SQLite keeps a text that is not a number even in an integer column, so this makes a line
    // whose quantity cannot be read as one.
    db::run(*conn, "UPDATE order_items SET quantity = 'two' WHERE product_id = ?1", croissant);
    EXPECT_TRUE(
        error_text([&] { orders::get_order_details(*conn, id); }).starts_with("Database error: "))
        << "a line that cannot be read fails the read instead of vanishing";
    EXPECT_EQ(error_text([&] { orders::get_order_details(*conn, 404); }),
              "Order with ID 404 was not found");
}

TEST_F(OrderReads, TheInboxListsOpenOrdersByTheirInstantWithItsCounters) {
    auto empty = orders::get_order_inbox(*conn);
    EXPECT_TRUE(empty.dine_in_orders.empty() && empty.online_orders.empty());
    EXPECT_EQ(empty.counters.pending_dine_in_count + empty.counters.pending_online_count, 0);

    // Sets time and status directly, past the workflow, so an order can be READY or COMPLETED
    // without the stock, printing or table effects of real moves.
    const auto at = [&](std::int64_t id, const std::string& time, const std::string& status) {
        db::run(*conn, "UPDATE orders SET created_at = ?1, order_status = ?2 WHERE id = ?3", time,
                status, id);
    };
    const auto dine =
        orders::create_unified_order(*conn, dine_in_by_token(table5.qr_token), std::nullopt);
    const auto later = orders::create_unified_order(*conn, delivery(), std::nullopt);
    // A pickup entered at the counter is expected in online_orders next to the delivery, so the
    // two lists are not split by channel alone.
    auto pick = request("PICKUP", "COUNTER", "CREDIT_CARD");
    const auto counter_form = orders::create_unified_order(*conn, pick, cashier);
    // The oldest order of the four, completed below. It must stay out of the list, which is why
    // one dine-in order is expected although two were placed.
    const auto done =
        orders::create_unified_order(*conn, dine_in_by_token(table5.qr_token), std::nullopt);
    at(dine.id, "2026-03-01 09:30:00", "PENDING");
    at(later.id, "2026-03-01 10:15:00", "READY");
    // A counter-written time: text order would put it after 10:15.
    at(counter_form.id, "2026-03-01T10:00:00.5+00:00", "ACCEPTED");
    at(done.id, "2026-03-01 08:00:00", "COMPLETED");

    const auto inbox = orders::get_order_inbox(*conn);
    ASSERT_EQ(inbox.dine_in_orders.size(), 1u);
    EXPECT_EQ(inbox.dine_in_orders[0].table_number, "5");
    // Counts units, not lines: 1 latte + 2 croissants = 3, from two lines.
    EXPECT_EQ(inbox.dine_in_orders[0].item_count, 3u);
    std::vector<std::int64_t> online;
    for (const auto& o : inbox.online_orders) online.push_back(o.id);
    // By instant, 10:00:00.5 comes before 10:15:00. Compared as text, the 'T' in the first would
    // sort after the space in the second and reverse the two.
    EXPECT_EQ(online, (std::vector<std::int64_t>{counter_form.id, later.id}));
    EXPECT_EQ(inbox.online_orders[1].delivery_address, "شارع النيل ١٢");
    EXPECT_FALSE(inbox.online_orders[0].table_id);
    // The remaining dine-in order is still PENDING, so it counts; the READY and ACCEPTED ones are
    // listed but not counted.
    EXPECT_EQ(inbox.counters.pending_dine_in_count, 1);
    EXPECT_EQ(inbox.counters.pending_online_count, 0) << "only PENDING orders wait";

    // Only the status changes here, and the online count goes from 0 to 1. The counters are read
    // by their own function this time, without the lists.
    db::run(*conn, "UPDATE orders SET order_status = 'PENDING' WHERE id = ?1", later.id);
    EXPECT_EQ(orders::get_inbox_counters(*conn).pending_online_count, 1);
}

}  // namespace
