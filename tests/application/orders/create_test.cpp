// Zone runs: these cases read or write local days and times.
#include "application/orders/create.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "application/common/helpers.hpp"
#include "application/orders/detail.hpp"
#include "core/app_error.hpp"
#include "orders_fixture.hpp"
#include "support/at_once.hpp"
#include "support/lone_statements.hpp"

namespace {

using core::AppError;
using orders::InboundOrderContext;
using orders_test::CreateUnifiedOrderDto;
using test_support::error_text;

class OrderCreation : public orders_test::OrdersDb {};

TEST_F(OrderCreation, EachChannelStoresItsStatusesMoneyStockAndPrints) {
    // An empty caller means a customer without a session. A context means that the order came in
    // from the online platform, with the platform's order id and, if known, a device id. The
    // counts at the end are rows belonging to the one order of the case, apart from
    // croissants_left, which is the stock after it.
    struct Case {
        std::string what;
        CreateUnifiedOrderDto request;
        std::optional<auth::SessionUser> caller;
        std::optional<InboundOrderContext> context;
        // order status, payment status, money status
        std::string statuses;
        // Shift and cashier are stored together or not at all in these cases. The staff dine-in
        // expects neither, although a cashier sends it, while it is still pending.
        bool shift_and_cashier;
        std::int64_t payments, drawer, croissants_left, receipts, tickets, outbox;
    };
    auto qr = dine_in_by_token(table5.qr_token);
    // Staff use the TABLE_QR channel as well: here the table is named by its id, which needs a
    // session, while a guest names it by its token.
    auto waiter = request("DINE_IN", "TABLE_QR");
    waiter.table_id = table3.id;
    auto wallet = dine_in_by_token(table5.qr_token);
    wallet.payment_method = "WALLET";
    auto pickup = request("PICKUP", "ONLINE");
    pickup.customer_info =
        orders::OrderCustomerInfoDto{.customer_name = "سارة", .customer_phone = "01098765432"};
    auto card_delivery = delivery();
    card_delivery.payment_method = "CREDIT_CARD";
    // Of these orders the counter sale alone is finished at once: it is paid, puts 10000 in the
    // drawer, prints, and takes two croissants, 10 - 2 = 8. The pending ones leave stock and
    // drawer alone, though their total is the same. Only the orders from the platform add an
    // acknowledgement to the outbox, and paying by wallet asks for verification.
    const std::vector<Case> cases{
        {"counter", request("COUNTER", "COUNTER"), cashier, std::nullopt, "COMPLETED PAID PAID",
         true, 1, 1, 8, 1, 1, 0},
        {"staff dine-in for a table", waiter, cashier, std::nullopt, "PENDING PENDING PENDING",
         false, 0, 0, 10, 0, 0, 0},
        {"guest by QR token", qr, std::nullopt, std::nullopt, "PENDING PENDING PENDING", false, 0,
         0, 10, 0, 0, 0},
        {"guest paying by wallet", wallet, std::nullopt, std::nullopt,
         "PENDING VERIFICATION_REQUIRED PENDING", false, 0, 0, 10, 0, 0, 0},
        {"platform pickup", pickup, std::nullopt, InboundOrderContext{"A-1", "dev-9"},
         "PENDING PENDING PENDING", false, 0, 0, 10, 0, 0, 1},
        {"platform delivery by card", card_delivery, std::nullopt, InboundOrderContext{"A-2"},
         "PENDING PENDING PENDING", false, 0, 0, 10, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // The cases share one database, so the stock is put back to 10 before each; otherwise the
        // two croissants of the counter sale would be missing in the later ones.
        db::run(*conn, "UPDATE products SET stock = 10 WHERE id = ?1", croissant);
        const auto before_jobs = count("print_jobs");
        std::vector<std::string> lone;
        // The lambda ends the watch before the checks below run their own SQL, and the list is
        // copied out while the watch still exists.
        const auto order = [&] {
            const test_support::LoneStatements watch(*conn);
            auto created = orders::create_order(*conn, c.request, c.caller, c.context);
            lone = watch.seen();
            return created;
        }();
        // The order from its first read to its reply is one write, the printers of a counter
        // order's jobs read inside it; only the jobs, queued after it, go apart.
        ASSERT_FALSE(lone.empty()) << c.what;
        // BEGIN IMMEDIATE takes SQLite's write lock before the first read, so stock and order
        // number cannot be changed by another connection between being read and being written.
        EXPECT_EQ(lone.front(), "BEGIN IMMEDIATE") << c.what;
        if (c.receipts + c.tickets == 0) {
            EXPECT_EQ(lone.size(), 1u) << c.what;
        }
        for (const auto& sql : lone)
            EXPECT_EQ(sql.find("FROM printers"), std::string::npos) << c.what << ": " << sql;
        const std::string id = std::to_string(order.id);
        EXPECT_EQ(text("SELECT order_status || ' ' || payment_status || ' ' || status FROM "
                       "orders WHERE id = " +
                       id),
                  c.statuses)
            << c.what;
        EXPECT_EQ(order.total_cents, 10000) << c.what;
        EXPECT_EQ(order.shift_id.has_value(), c.shift_and_cashier) << c.what;
        EXPECT_EQ(order.cashier_id.has_value(), c.shift_and_cashier) << c.what;
        EXPECT_EQ(count("SELECT COUNT(1) FROM payments WHERE order_id = " + id), c.payments)
            << c.what;
        EXPECT_EQ(count("SELECT COUNT(1) FROM cash_drawer_movements WHERE reason = 'Sale #" +
                        order.order_number + "' AND amount_cents = 10000"),
                  c.drawer)
            << c.what;
        EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)),
                  c.croissants_left)
            << c.what;
        EXPECT_EQ(count("SELECT COUNT(1) FROM print_jobs WHERE order_id = " + id +
                        " AND job_type = 'RECEIPT'"),
                  c.receipts)
            << c.what;
        EXPECT_EQ(count("SELECT COUNT(1) FROM print_jobs WHERE order_id = " + id +
                        " AND job_type = 'KITCHEN_TICKET'"),
                  c.tickets)
            << c.what;
        // Comparing the growth of the whole table also catches jobs of another type or without
        // this order's id.
        EXPECT_EQ(count("print_jobs") - before_jobs, c.receipts + c.tickets) << c.what;
        // Orders without a context look for the entity id "-", which no case uses, so their count
        // is 0.
        EXPECT_EQ(count("SELECT COUNT(1) FROM cloud_sync_outbox WHERE action = "
                        "'ORDER_RECEIVED_ACK' AND entity_id = '" +
                        (c.context ? c.context->external_order_id : std::string("-")) + "'"),
                  c.outbox)
            << c.what;
    }
    // Six orders take six consecutive numbers, starting at 1001.
    EXPECT_EQ(text("SELECT group_concat(order_number, ',') FROM orders"),
              "ORD-1001,ORD-1002,ORD-1003,ORD-1004,ORD-1005,ORD-1006");
    EXPECT_EQ(tables::get_table(*conn, table3.id).status, "ACTIVE");
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = " + std::to_string(table5.id)), "ACTIVE");
}

TEST_F(OrderCreation, APlatformOrderLeavesItsAuditOutboxAndCustomer) {
    auto r = delivery();
    const auto order =
        orders::create_order(*conn, r, std::nullopt, InboundOrderContext{"EXT-77", std::nullopt});
    EXPECT_EQ(order.external_online_id, "EXT-77");
    EXPECT_EQ(text("SELECT source FROM orders"), "ONLINE_ORDER");
    const auto audits = this->audits();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "EXTERNAL_ORDER_RECEIVED");
    // The details are compared as one text with the keys in alphabetical order, and the device id
    // left out above must appear as null instead of being dropped. The order id is spliced in
    // because it is known only after the order is stored.
    EXPECT_EQ(audits[0].details,
              R"({"caller_role":"Anonymous","channel":"ONLINE","device_id":null,)"
              R"("external_order_id":"EXT-77","order_id":)" +
                  std::to_string(order.id) +
                  R"(,"order_number":"ORD-1001","payment_method":"CASH","total_cents":10000})");
    EXPECT_EQ(text("SELECT entity_type || ' ' || entity_id || ' ' || status || ' ' || "
                   "retry_count FROM cloud_sync_outbox"),
              "ORDER EXT-77 PENDING 0");
    // The creation time is taken from the reply, so payload and reply must carry the same text for
    // it.
    EXPECT_EQ(text("SELECT payload_json FROM cloud_sync_outbox"),
              R"({"created_at":")" + order.created_at +
                  R"(","external_online_id":"EXT-77","order_id":)" + std::to_string(order.id) +
                  R"(,"order_number":"ORD-1001","payment_status":"PENDING","status":"PENDING",)"
                  R"("total_cents":10000})");
    EXPECT_EQ(text("SELECT phone FROM customers WHERE id = (SELECT customer_id FROM orders)"),
              "01012345678");
}

TEST_F(OrderCreation, RepeatedRequestsAnswerTheStoredOrderOnce) {
    auto first = request("PICKUP", "COUNTER");
    first.client_request_id = "req-1";
    const auto stored = orders::create_unified_order(*conn, first, cashier);
    const auto jobs_after_first = count("print_jobs");

    auto reordered = first;
    // Lines are sorted before the request is hashed, so the swap gives the same hash as the first
    // request.
    std::swap(reordered.items[0], reordered.items[1]);
    EXPECT_EQ(orders::create_unified_order(*conn, reordered, cashier).id, stored.id)
        << "the same items in another order are the same request";
    // Customer data is not part of the hash, so different details under the same client_request_id
    // still count as a replay.
    auto other_customer = first;
    other_customer.customer_info = orders::OrderCustomerInfoDto{.customer_name = "x"};
    EXPECT_EQ(orders::create_unified_order(*conn, other_customer, cashier).id, stored.id);

    // Quantity is part of the hash: under the same client_request_id a changed line is a conflict,
    // not a second order.
    auto more = first;
    more.items[1].quantity = 3;
    EXPECT_EQ(error_text([&] { orders::create_unified_order(*conn, more, cashier); }),
              "Idempotency key conflict: client_request_id was previously used with different "
              "request parameters");
    // The user id goes into the hash as well, so the manager runs into the same conflict text as
    // the changed quantity.
    EXPECT_EQ(error_text([&] { orders::create_unified_order(*conn, first, manager); }),
              error_text([&] { orders::create_unified_order(*conn, more, cashier); }))
        << "another caller is another request";

    // No content is compared for orders from the platform: the second delivery has one line less
    // and still gets the first order back.
    const auto ctx = InboundOrderContext{"EXT-1"};
    const auto online = orders::create_order(*conn, delivery(), std::nullopt, ctx);
    auto changed = delivery();
    changed.items.pop_back();
    EXPECT_EQ(orders::create_order(*conn, changed, std::nullopt, ctx).id, online.id)
        << "the platform's id alone names its order";

    // One order was stored under req-1 and one under EXT-1. The single payment belongs to the
    // counter pickup, as the platform's delivery is still pending.
    EXPECT_EQ(count("orders"), 2);
    EXPECT_EQ(count("payments"), 1);
    EXPECT_EQ(count("print_jobs"), jobs_after_first) << "a replay queues nothing";
    EXPECT_EQ(count("cloud_sync_outbox"), 1);
    // The reordered request and the one with another customer are the two replays; the two
    // conflicts do not add to this count.
    EXPECT_EQ(logged("INFO", "UnifiedOrderService", "idempotent_replay").size(), 2u);
    EXPECT_EQ(logged("INFO", "UnifiedOrderService", "external_id_replay"),
              std::vector<std::string>{"Replaying existing order " + std::to_string(online.id) +
                                       " for external_online_id EXT-1"});
}

TEST_F(OrderCreation, CustomersWithoutASessionMayOnlyPlaceTheirOwnOrders) {
    auto bare_id = request("DINE_IN", "TABLE_QR");
    bare_id.table_id = table3.id;
    auto online_paid = request("PICKUP", "ONLINE", "ONLINE_PAID");
    online_paid.customer_info = delivery().customer_info;
    auto discounted = dine_in_by_token(table5.qr_token);
    discounted.discount_cents = 100;
    // The order type stays DINE_IN and the token is valid; the channel alone makes a cashier
    // session necessary.
    auto counter_dine_in = dine_in_by_token(table5.qr_token);
    counter_dine_in.order_channel = "COUNTER";
    // The same ONLINE_PAID request appears twice. Without a context it is refused for lack of a
    // session; with one the missing session is no obstacle, and the payment method is what gets
    // refused.
    const struct {
        std::string what;
        CreateUnifiedOrderDto request;
        std::optional<InboundOrderContext> context;
        std::string text;
    } cases[] = {
        {"counter order", request("COUNTER", "COUNTER"), std::nullopt,
         "Unauthorized action: Cashier session required for counter orders"},
        {"dine-in on the counter channel", counter_dine_in, std::nullopt,
         "Unauthorized action: Cashier session required for counter orders"},
        {"a table named by id only", bare_id, std::nullopt, "Session is invalid or has expired"},
        {"paid online without the platform", online_paid, std::nullopt,
         "Session is invalid or has expired"},
        {"a discount", discounted, std::nullopt,
         "Access denied: Discounts require an authenticated staff session"},
        {"the platform paying online", online_paid, InboundOrderContext{"E-5"},
         "Payment method 'ONLINE_PAID' is not supported for online orders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            error_text([&] { orders::create_order(*conn, c.request, std::nullopt, c.context); }),
            c.text)
            << c.what;
    }
    EXPECT_EQ(count("orders"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
    EXPECT_EQ(count("cloud_sync_outbox"), 0);
    // The sequence stands at 1000 before the first order, so a higher value would mean that a
    // refused request had used up a number.
    EXPECT_EQ(value("SELECT COUNT(1) FROM sequences WHERE name = 'order_number' AND "
                    "current_value > 1000"),
              0);

    auto both = dine_in_by_token(table5.qr_token);
    both.table_id = 999;
    EXPECT_EQ(orders::create_unified_order(*conn, both, std::nullopt).table_id, table5.id)
        << "the token names the table; an id beside it is ignored";
}

// Two desks send the same order at once, each on its own connection to the file: one stores
// it, the other waits for the lock, finds it and answers with it; no number is spent twice.
TEST_F(OrderCreation, TwoSubmissionsAtOnceMakeOneOrderAndBothAnswerIt) {
    struct Case {
        std::string what;
        CreateUnifiedOrderDto request;
        std::optional<InboundOrderContext> context;
    };
    // Neither case has a session: one order is recognised by the client's request id, the other by
    // the platform's id.
    auto by_client = dine_in_by_token(table5.qr_token);
    by_client.client_request_id = "twice-1";
    const std::vector<Case> cases{
        {"the same client request", by_client, std::nullopt},
        {"the same platform order", delivery(), InboundOrderContext{"EXT-twice"}},
    };
    for (const auto& c : cases) {
        // Both cases write to the same file, so row count and sequence are compared with their
        // values just before the case.
        const auto orders_before = count("SELECT COUNT(*) FROM orders");
        const auto number_before =
            value("SELECT current_value FROM sequences WHERE name = 'order_number'");
        // Each attempt works on its own connection, passed in as own, because two callers sharing
        // conn would not compete for the lock as two desks do. The error text of each attempt
        // lands in failures, and both must be empty: the one that waits has to succeed too.
        const auto [answers, failures] =
            test_support::twice_at_once(db_path(), [&](db::Connection& own) {
                return orders::create_order(own, c.request, std::nullopt, c.context);
            });
        EXPECT_EQ(failures[0], "") << c.what;
        EXPECT_EQ(failures[1], "") << c.what;
        EXPECT_EQ(answers[0].id, answers[1].id) << c.what;
        EXPECT_EQ(answers[0].order_number, answers[1].order_number) << c.what;
        EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), orders_before + 1) << c.what;
        EXPECT_EQ(value("SELECT current_value FROM sequences WHERE name = 'order_number'"),
                  number_before + 1)
            << c.what << ": the second attempt takes no number";
    }
}

TEST_F(OrderCreation, RequestRefusalsInTheirOrder) {
    // Prepares the inactive table case; no other request in this test names table3.
    db::run(*conn, "UPDATE tables SET is_active = 0 WHERE id = ?1", table3.id);
    // Starts from a valid pickup on the counter channel and changes one aspect of it, so that the
    // expected message can be traced to that change.
    const auto with = [&](auto change) {
        auto r = request("PICKUP", "COUNTER");
        change(r);
        return r;
    };
    // Order types and payment methods are matched exactly, so dine_in and cash in lower case are
    // refused. Limits are tried one step past their edge: 11 croissants with 10 in stock, a
    // discount of 1501 cents where 1500 is allowed, and an expected total of 9999 against 10000. A
    // name or address made of blanks counts as missing.
    const struct {
        std::string what;
        CreateUnifiedOrderDto request;
        std::string text;
    } cases[] = {
        {"type", with([](auto& r) { r.order_type = "dine_in"; }), "Invalid order_type: dine_in"},
        {"pair", with([](auto& r) { r.order_type = "DELIVERY"; }),
         "Incompatible order_type (DELIVERY) and order_channel (COUNTER)"},
        {"table on pickup", with([&](auto& r) { r.table_id = table5.id; }),
         "Table selection is not allowed for non-dine-in orders"},
        {"inactive table", dine_in_by_id(table3.id), "Table '3' is inactive"},
        {"unknown token", dine_in_by_token("tbl_nope"),
         "Table with QR token 'tbl_nope' was not found"},
        {"online pickup without a name", with([](auto& r) {
             r.order_channel = "ONLINE";
             r.customer_info = orders::OrderCustomerInfoDto{.customer_name = "  "};
         }),
         "Customer data required for order: customer_name"},
        {"delivery without an address",
         [&] {
             auto r = delivery();
             r.customer_info->delivery_address = " ";
             return r;
         }(),
         "Customer data required for order: delivery_address"},
        {"no size", with([&](auto& r) { r.items[0].modifier_option_ids.reset(); }),
         "Required modifier group 'الحجم' (ID " + std::to_string(size_group) +
             ") was not selected"},
        {"two sizes", with([&](auto& r) {
             r.items[0].modifier_option_ids = {{small, large}};
         }),
         "Modifier group 'الحجم' (ID " + std::to_string(size_group) +
             ") allows only a single choice"},
        {"same option twice", with([&](auto& r) {
             // Two entries in this group would also break the single choice rule of the case
             // above; the repeated option is what gets reported.
             r.items[0].modifier_option_ids = {{large, large}};
         }),
         "Duplicate modifier option with ID " + std::to_string(large) + " selected"},
        {"option of another product",
         with([&](auto& r) { r.items[1].modifier_option_ids = {{large}}; }),
         "Modifier option " + std::to_string(large) + " is invalid or does not belong to product " +
             std::to_string(croissant)},
        {"stock", with([](auto& r) { r.items[1].quantity = 11; }),
         "Insufficient stock for 'كرواسون' (ID " + std::to_string(croissant) +
             "): available 10, requested 11"},
        {"discount above the cap", with([](auto& r) { r.discount_cents = 1501; }),
         "Discount exceeds allowed limit: allowed 1500 cents, requested 1501 cents"},
        {"expected total", with([](auto& r) { r.expected_total_cents = 9999; }),
         "Price mismatch detected: authoritative total 10000 cents, received 9999 cents"},
        {"lower-case method", with([](auto& r) { r.payment_method = "cash"; }),
         "Invalid payment method: cash"},
        {"balance", with([](auto& r) { r.payment_method = "BALANCE"; }),
         "الدفع بالرصيد من شاشة البيع بس."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { orders::create_unified_order(*conn, c.request, cashier); }),
                  c.text)
            << c.what;
    }
    // The cap that stops the cashier at 1500 does not stop the owner. What refuses this order is
    // that it would be stored as paid with a total of 10000 - 10000 = 0.
    const auto everything_off = with([](auto& r) { r.discount_cents = 10000; });
    EXPECT_EQ(error_text([&] { orders::create_unified_order(*conn, everything_off, owner); }),
              "إجمالي الطلب صفر، ومينفعش يتسجّل مدفوع.")
        << "a paid order of nothing";
    EXPECT_EQ(count("orders"), 0);

    // The same full discount passes once the order is a dine-in on the table channel, which is
    // stored as pending instead of paid.
    auto owner_discount = with([](auto& r) { r.discount_cents = 10000; });
    owner_discount.order_type = "DINE_IN";
    owner_discount.order_channel = "TABLE_QR";
    owner_discount.table_id = table5.id;
    const auto free = orders::create_unified_order(*conn, owner_discount, owner);
    EXPECT_EQ(free.total_cents, 0) << "the owner may discount the whole order";
    // The discount is divided over the order's lines, and the parts must add up to the whole: 5000
    // + 5000 = 10000.
    EXPECT_EQ(text("SELECT group_concat(discount_cents, ',') FROM order_items"), "5000,5000");
}

TEST(OrderRequestHash, IsTheDigestOfTheCanonicalRequest) {
    // Product 7 stands before 3 and option 12 before 11 on purpose: the canonical text has
    // [3,1,[]] first and [7,2,[11,12]] second, with an empty list where no options are given.
    const std::vector<orders::UnifiedOrderItemInputDto> items{
        {.product_id = 7, .quantity = 2, .modifier_option_ids = {{12, 11}}},
        {.product_id = 3, .quantity = 1}};
    EXPECT_EQ(orders::detail::request_hash(5, items, 0, "COUNTER", "COUNTER", "CASH"),
              helpers::sha256_text_hex(
                  R"({"discount_cents":0,"items":[[3,1,[]],[7,2,[11,12]]],"order_channel":)"
                  R"("COUNTER","order_type":"COUNTER","payment_method":"CASH","user_id":5})"));
    EXPECT_NE(orders::detail::request_hash(5, items, 0, "COUNTER", "COUNTER", "cash"),
              orders::detail::request_hash(5, items, 0, "COUNTER", "COUNTER", "CASH"));
}

// The canonical text is written out directly; it must be byte for byte the JSON value of the
// request with its keys sorted, dumped whole, or a stored order would no longer replay.
TEST(OrderRequestHash, IsTheDigestOfTheRequestAsOneSortedJsonValue) {
    using Items = std::vector<orders::UnifiedOrderItemInputDto>;
    struct Case {
        const char* what;
        Items items;
        std::int64_t discount;
        std::string type, channel, method;
    };
    // Sorted by product and quantity, the lines of the second case become [2,3,[1]], [2,3,[0]],
    // [2,4,[]], [9,1,[2,5,9]]. The large product id is 2^53 + 1, which a double cannot hold; the
    // quantity is the largest unsigned 32-bit value and the discount the lowest signed 64-bit one,
    // written as a subtraction because its digits alone do not fit a signed literal. In the last
    // case quote, backslash, tab and control character need escapes, while the UTF-8 characters
    // stay as they are.
    const std::vector<Case> cases{
        {"no lines", {}, 0, "COUNTER", "COUNTER", "CASH"},
        {"lines sorted by product and quantity, options sorted, equal lines kept",
         {{.product_id = 9, .quantity = 1, .modifier_option_ids = {{5, 2, 9}}},
          {.product_id = 2, .quantity = 4},
          {.product_id = 2, .quantity = 3, .modifier_option_ids = {{1}}},
          {.product_id = 2, .quantity = 3, .modifier_option_ids = {{0}}}},
         150,
         "DINE_IN",
         "TABLE_QR",
         "CASH"},
        {"large numbers",
         {{.product_id = 9'007'199'254'740'993, .quantity = 4'294'967'295u}},
         -9'223'372'036'854'775'807 - 1,
         "PICKUP",
         "ONLINE",
         "CREDIT_CARD"},
        {"texts that need escapes",
         {{.product_id = 1, .quantity = 1}},
         0,
         "قطعة \"خاصة\"",
         "back\\slash/\t\x01",
         "\xF0\x9F\x8D\xB5 \u00e9"},
    };
    for (const auto& c : cases) {
        using Line = std::tuple<std::int64_t, std::uint32_t, std::vector<std::int64_t>>;
        // The expected value is built here without the code under test: sort the options of each
        // line, sort the lines, then dump one JSON value.
        std::vector<Line> lines;
        for (const auto& i : c.items) {
            auto options = i.modifier_option_ids.value_or(std::vector<std::int64_t>{});
            std::sort(options.begin(), options.end());
            lines.emplace_back(i.product_id, i.quantity, std::move(options));
        }
        // Options are left out of the comparison, so lines equal in product and quantity rely on
        // the stable sort; std::sort could swap them and change the digest.
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) <
                   std::tie(std::get<0>(b), std::get<1>(b));
        });
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [product, quantity, options] : lines)
            list.push_back({product, quantity, options});
        // nlohmann::json sorts object keys itself, so the order in which they are written here
        // does not matter.
        const nlohmann::json whole{{"user_id", 12},        {"payment_method", c.method},
                                   {"order_type", c.type}, {"order_channel", c.channel},
                                   {"items", list},        {"discount_cents", c.discount}};
        EXPECT_EQ(
            orders::detail::request_hash(12, c.items, c.discount, c.type, c.channel, c.method),
            helpers::sha256_text_hex(whole.dump()))
            << c.what << ": " << whole.dump();
    }
}

}  // namespace
