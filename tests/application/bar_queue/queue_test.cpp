// The bar queue and the call board over a real file: which orders they show, in which order,
// with which lines, and the preparation moves with their times.

#include "application/bar_queue/queue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

// The defaults describe an order that the queue lists, so a test names only the fields that matter
// to it.
struct Order {
    std::string status = "COMPLETED";
    std::string prep = "NEW";
    // SQLite modifier of the creation time against now; a `rfc3339` order stores the counter
    // sale's form of that time.
    std::string age = "-1 minutes";
    bool rfc3339 = false;
    std::optional<std::int64_t> shift{};
    std::optional<std::int64_t> table{};
    std::optional<std::string> customer{};
    std::optional<std::string> notes{};
};

class BarQueue : public test_support::MigratedFile {
protected:
    // Inserts the order and returns its row id. Order numbers count up from ORD-1 in each test,
    // because GoogleTest builds a new fixture object for every test.
    std::int64_t add(const Order& o) {
        // Both expressions use ?3, so the bound values are the same for either form. As text the
        // forms do not sort by time: on one date "T05:00" sorts after " 09:00", because 'T' is
        // greater than a space.
        const std::string created =
            o.rfc3339 ? "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', ?3)" : "datetime('now', ?3)";
        db::run(*conn,
                fmt::format("INSERT INTO orders (order_number, order_status, subtotal_cents, "
                            "total_cents, created_at, shift_id, table_id, customer_name, "
                            "customer_notes) VALUES (?1, ?2, 0, 0, {}, ?4, ?5, ?6, ?7)",
                            created),
                fmt::format("ORD-{}", ++numbers_), o.status, o.age, o.shift, o.table, o.customer,
                o.notes);
        const auto id = conn->last_insert_rowid();
        // NEW is never written by the insert, so tests that expect it also check the column's
        // default.
        if (o.prep != "NEW")
            db::run(*conn, "UPDATE orders SET prep_status = ?2 WHERE id = ?1", id, o.prep);
        return id;
    }
    // The unit price and line total are fixed at 100 whatever the quantity, so tests must not draw
    // on these amounts.
    void line(std::int64_t order, std::int64_t product, std::int64_t quantity,
              std::optional<std::string> summary, std::optional<std::string> note) {
        db::run(*conn,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents, modifiers_summary, note) VALUES (?1, ?2, 100, ?3, 100, ?4, ?5)",
                order, product, quantity, summary, note);
    }
    // Keeps the order in which open_orders returns the rows, which lets tests compare both
    // membership and sorting at once.
    std::vector<std::int64_t> queue_ids() {
        std::vector<std::int64_t> out;
        for (const auto& o : bar_queue::open_orders(*conn)) out.push_back(o.order_id);
        return out;
    }
    static std::vector<std::string> numbers(const std::vector<bar_queue::CallBoardEntryDto>& l) {
        std::vector<std::string> out;
        for (const auto& e : l) out.push_back(e.number);
        return out;
    }

    int numbers_ = 0;
};

TEST_F(BarQueue, ListsOnlyOpenRecentAcceptedOrdersOldestFirst) {
    struct Case {
        const char* what;
        Order order;
        bool listed;
    };
    // The window is twelve hours, or 720 minutes, so 721 minutes falls out and 719 stays in. The
    // two counter-sale rows check that the age and the sorting go by the instant and not by the
    // stored text.
    const std::vector<Case> cases{
        {"a completed counter sale, NEW", {}, true},
        {"accepted online order", {.status = "ACCEPTED", .age = "-3 minutes"}, true},
        {"ready", {.prep = "READY", .age = "-2 minutes"}, true},
        {"served", {.prep = "SERVED"}, false},
        {"pending", {.status = "PENDING"}, false},
        {"cancelled while ready", {.status = "CANCELLED", .prep = "READY"}, false},
        {"rejected", {.status = "REJECTED"}, false},
        {"12 hours and a minute old", {.age = "-721 minutes"}, false},
        {"11 hours 59 old, counter-sale time form", {.age = "-719 minutes", .rfc3339 = true}, true},
        {"5 hours old, counter-sale time form", {.age = "-300 minutes", .rfc3339 = true}, true},
    };
    // ids[i] belongs to cases[i]. The expected order 8, 9, 1, 2, 0 therefore stands for ages of
    // 719, 300, 3, 2 and 1 minutes.
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) ids.push_back(add(c.order));
    // Oldest first on the instant, whichever form the time is stored in.
    EXPECT_EQ(queue_ids(), (std::vector<std::int64_t>{ids[8], ids[9], ids[1], ids[2], ids[0]}));
    // An old order leaves the queue without being touched.
    EXPECT_EQ(text(fmt::format("SELECT prep_status FROM orders WHERE id = {}", ids[7])), "NEW");
    // The cancelled order still has a READY status, so the queue must filter on the order status
    // as well as on the preparation status.
    EXPECT_EQ(text(fmt::format("SELECT prep_status FROM orders WHERE id = {}", ids[5])), "READY");
}

TEST_F(BarQueue, SameTimeTiesByIdAndTheCapKeepsTheOldest) {
    // Integer halving puts orders in pairs with the same offset: i = 0 and 1 both get 600 minutes,
    // and i = 249 gets 600 - 124 = 476. All of them are inside the twelve-hour window, so only the
    // cap can shorten the list.
    for (int i = 0; i < 250; ++i) add({.age = fmt::format("-{} minutes", 600 - i / 2)});
    const auto ids = queue_ids();
    ASSERT_EQ(ids.size(), 200u);
    // Ids start at 1 in the new table and rise as the orders get younger. Finding id i + 1 at
    // position i shows that ties follow the id and that the 50 youngest were dropped.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(bar_queue::call_board(*conn).preparing.size(), 200u);
}

TEST_F(BarQueue, AnOrderCarriesItsTableCustomerNotesAndLines) {
    const auto category = test_support::seed_category(*conn, "Drinks");
    const auto latte = test_support::seed_product(*conn, category, {.name = "Latte"});
    db::run(*conn,
            "INSERT INTO tables (table_number, display_label, qr_token) VALUES ('5', '', 'q5')");
    // Each table id is read before the next insert, which would replace the connection's last row
    // id.
    const auto plain_table = conn->last_insert_rowid();
    db::run(
        *conn,
        "INSERT INTO tables (table_number, display_label, qr_token) VALUES ('6', 'الصالة', 'q6')");
    const auto named_table = conn->last_insert_rowid();
    db::run(*conn,
            "INSERT INTO tables (table_number, display_label, qr_token) VALUES ('7', '7', 'q7')");
    const auto echoed_table = conn->last_insert_rowid();
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = add_user("c", "CASHIER")});

    // The age of three minutes puts this order first. The other three share the default age and
    // follow in the order they were added.
    const auto a = add({.age = "-3 minutes",
                        .shift = shift,
                        .table = plain_table,
                        .customer = "",
                        .notes = "  no sugar "});
    line(a, latte, 2, "Oat, Large", "  extra hot ");
    // Empty modifiers and a blank note must both come out as null.
    line(a, latte, 1, "", "   ");
    const auto b = add({.table = named_table, .customer = "Mona"});
    const auto c = add({});
    add({.table = echoed_table});

    const auto orders = bar_queue::open_orders(*conn);
    // Stops the test here if the count is wrong, since the checks below index up to orders[3].
    ASSERT_EQ(orders.size(), 4u);
    EXPECT_EQ(orders[0].table_label, "5");
    // An empty stored name is reported as no name at all.
    EXPECT_EQ(orders[0].customer_name, std::nullopt);
    EXPECT_EQ(orders[0].notes, "  no sugar ");  // as stored
    EXPECT_EQ(orders[0].shift_seq, 1);
    ASSERT_EQ(orders[0].items.size(), 2u);
    // Comparing the dumped text fixes the key order as well as the values. A line's note is
    // trimmed, unlike the order's own notes above.
    EXPECT_EQ(nlohmann::ordered_json(orders[0].items).dump(),
              R"([{"name":"Latte","quantity":2,"modifiers":"Oat, Large","note":"extra hot"},)"
              R"({"name":"Latte","quantity":1,"modifiers":null,"note":null}])");
    EXPECT_EQ(orders[1].order_id, b);
    EXPECT_EQ(orders[1].table_label, "6 · الصالة");  // the number, the label beside it
    EXPECT_EQ(orders[1].customer_name, "Mona");
    EXPECT_EQ(orders[2].order_id, c);
    EXPECT_EQ(orders[2].table_label, std::nullopt);
    EXPECT_EQ(orders[2].shift_seq, std::nullopt);
    EXPECT_TRUE(orders[2].items.empty());
    EXPECT_EQ(orders[3].table_label, "7");  // a label that repeats the number
    // The creation time depends on the clock, so the text is checked up to that key and then from
    // prepStatus to the end.
    const auto json = nlohmann::ordered_json(orders[2]).dump();
    EXPECT_EQ(json.substr(0, json.find("\"createdAt\"")),
              R"({"orderId":)" + std::to_string(c) + R"(,"orderNumber":"ORD-3",)");
    EXPECT_NE(json.find(R"("prepStatus":"NEW","readyAt":null,"items":[],"shiftSeq":null})"),
              std::string::npos)
        << json;
}

TEST_F(BarQueue, StatusMovesSetAndClearTheirTimes) {
    const auto id = add({});
    // Turns a NULL column into the word null, so that a cleared time can be compared as text. The
    // column name is pasted into the SQL and must be a plain column name.
    const auto at = [&](const char* column) {
        return text(
            fmt::format("SELECT COALESCE({}, 'null') FROM orders WHERE id = {}", column, id));
    };
    bar_queue::set_prep_status(*conn, id, "SERVED");  // straight from NEW
    EXPECT_EQ(at("prep_status"), "SERVED");
    // Skipping READY still fills ready_at, with the same time as served_at.
    EXPECT_EQ(at("ready_at"), at("served_at"));
    EXPECT_NE(at("served_at").find("+00:00"), std::string::npos) << at("served_at");
    EXPECT_TRUE(queue_ids().empty());

    bar_queue::set_prep_status(*conn, id, "NEW");
    EXPECT_EQ(at("ready_at"), "null");
    EXPECT_EQ(at("served_at"), "null");
    // The checked at(0) throws if the order has not come back to the queue, so this line also
    // proves its return.
    EXPECT_EQ(bar_queue::open_orders(*conn).at(0).ready_at, std::nullopt);

    // ready_at is null at this point. Planting an old time is what tells overwriting apart from
    // filling only an empty column.
    db::run(*conn, "UPDATE orders SET ready_at = '2000-01-01T00:00:00+00:00' WHERE id = ?1", id);
    bar_queue::set_prep_status(*conn, id, "READY");  // overwritten each time
    EXPECT_EQ(at("prep_status"), "READY");
    EXPECT_NE(at("ready_at"), "2000-01-01T00:00:00+00:00");
    EXPECT_EQ(at("served_at"), "null");

    struct Refusal {
        std::int64_t id;
        const char* status;
        const char* text;
    };
    // The status must match exactly, including case and trailing spaces. It is checked before the
    // order is looked up, so 999 with "DONE" reports the status and not the missing order.
    for (const auto& r : std::vector<Refusal>{{id, "ready", "حالة غير معروفة."},
                                              {id, "READY ", "حالة غير معروفة."},
                                              {999, "DONE", "حالة غير معروفة."},
                                              {999, "READY", "الطلب ده مش موجود."}}) {
        EXPECT_EQ(
            test_support::error_text([&] { bar_queue::set_prep_status(*conn, r.id, r.status); }),
            r.text)
            << r.id << " " << r.status;
    }
    // The refused calls on this order left its status alone.
    EXPECT_EQ(at("prep_status"), "READY");
}

TEST_F(BarQueue, CallBoardSplitsPreparingFromReadyNewestReadyFirst) {
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = add_user("c", "CASHIER")});
    const auto first = add({.age = "-9 minutes", .shift = shift});   // number 1
    const auto second = add({.age = "-8 minutes"});                  // no shift: ORD-2
    const auto third = add({.age = "-7 minutes", .shift = shift});   // number 2
    const auto fourth = add({.age = "-6 minutes", .shift = shift});  // number 3
    // Neither this served order nor the cancelled one may appear in either list.
    add({.prep = "SERVED"});
    add({.status = "CANCELLED"});
    // Writes the row directly because set_prep_status stamps the current time, and the tie below
    // needs chosen times.
    const auto ready = [&](std::int64_t id, const char* at) {
        db::run(*conn, "UPDATE orders SET prep_status = 'READY', ready_at = ?2 WHERE id = ?1", id,
                at);
    };
    ready(first, "2026-01-01T10:00:00+00:00");
    ready(third, "2026-01-01T10:05:00+00:00");
    ready(fourth, "2026-01-01T10:00:00+00:00");  // same time as the first: the older first
    auto board = bar_queue::call_board(*conn);
    EXPECT_EQ(numbers(board.preparing), (std::vector<std::string>{"ORD-2"}));
    // The latest ready time comes first, so 10:05 puts "2" on top. The two orders at 10:00 then
    // follow by age, "1" before "3".
    EXPECT_EQ(numbers(board.ready), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(board.ready[0].ready_at, "2026-01-01T10:05:00+00:00");

    // Back to NEW: it joins the preparing list at its creation-time place.
    bar_queue::set_prep_status(*conn, first, "NEW");
    board = bar_queue::call_board(*conn);
    // The first order is nine minutes old and the second eight, so "1" goes ahead of ORD-2.
    EXPECT_EQ(numbers(board.preparing), (std::vector<std::string>{"1", "ORD-2"}));
    EXPECT_EQ(board.preparing[0].ready_at, std::nullopt);
    // The doubled braces are fmt escapes for single ones in the expected JSON.
    EXPECT_TRUE(nlohmann::ordered_json(board).dump().starts_with(
        fmt::format(R"({{"preparing":[{{"orderId":{},"number":"1","readyAt":null}},)", first)));
    EXPECT_EQ(board.preparing[1].order_id, second);
}

TEST_F(BarQueue, NothingOpenGivesEmptyLists) {
    EXPECT_TRUE(bar_queue::open_orders(*conn).empty());
    // With nothing to show, both keys stay present and hold empty arrays, not null.
    EXPECT_EQ(nlohmann::ordered_json(bar_queue::call_board(*conn)).dump(),
              R"({"preparing":[],"ready":[]})");
}

}  // namespace
