// The platform's orders the desk turns down, and the answers to the platform that do not get
// through: what the intake row keeps, what the platform is told, and what the next pull does.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/connector/worker.hpp"
#include "support/connector_link.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

// Fixture with the smallest menu an order can be taken from: one online product at 25.00 with 10
// in stock, and one table that is switched off. The connection is paired from the start. Tests
// queue orders on the fake, call pull() and compare the intake rows, the requests and the printed
// lines.
class Refusals : public test_support::ConnectorLink {
protected:
    Refusals() {
        const auto category = test_support::seed_category(*conn);
        db::run(*conn, "UPDATE categories SET is_available_online = 1 WHERE id = ?1", category);
        product = test_support::seed_product(
            *conn, category, {.name = "كرواسون", .selling_price_cents = 2500, .stock = 10});
        db::run(*conn, "UPDATE products SET is_available_online = 1");
        db::run(*conn,
                "INSERT INTO tables (table_number, display_label, qr_token, is_active) VALUES "
                "('4', '', 'tbl_four', 0)");
        // The console is set through a free function and outlives the fixture, while the lambda
        // holds this object's address.
        connector::worker::set_console(
            [this](std::string_view line) { printed.emplace_back(line); });
        pair();
    }
    // Puts back an empty console, since a line printed after this test would otherwise be written
    // into a destroyed object.
    ~Refusals() override { connector::worker::set_console({}); }

    // A pickup of two croissants (50.00), with `change` applied to its record.
    std::string order(const std::string& id, const std::function<void(json&)>& change = {}) {
        // A valid order, so that a test changes just the part it is about. It names no expected
        // total, and the price is therefore compared only where a case adds one.
        json o = {{"externalOrderId", id},
                  {"tenantId", "T1"},
                  {"storeId", "DEFAULT"},
                  {"orderType", "pickup"},
                  {"customerName", "Mona"},
                  {"paymentMethod", "cash"},
                  {"items", json::array({{{"productId", product}, {"quantity", 2}}})}};
        if (change) change(o);
        return o.dump();
    }
    connector::worker::PullOrdersSummary pull() {
        return connector::worker::pull_orders(with_db, *http, vault, {});
    }
    // The intake row of an order: status, code and message, or "none".
    std::string row(const std::string& id) {
        // The row is counted first, so that an order refused before the intake reads as "none" and
        // can be told apart from a row with empty fields.
        const auto found = count(
            "SELECT COUNT(*) FROM integration_inbound_orders WHERE "
            "external_order_id = '" +
            id + "'");
        if (found == 0) return "none";
        // The number of attempts stands between code and message, as in "FAILED TABLE_INACTIVE 1
        // Table '4' is inactive". COALESCE keeps a NULL code or message from turning the whole
        // text into NULL.
        return text(
            "SELECT status || ' ' || COALESCE(error_code, '-') || ' ' || attempts || ' ' || "
            "COALESCE(error_message, '-') FROM integration_inbound_orders WHERE "
            "external_order_id = '" +
            id + "'");
    }

    std::int64_t product = 0;
    std::vector<std::string> printed;
};

TEST_F(Refusals, EachRefusalIsKeptAndToldToThePlatformWithItsCodeAndRetryFlag) {
    // One way for an order to be refused. The setup prepares the database and the change alters
    // the order; a case uses one of them and leaves the other empty. The rest is what the platform
    // must be told and whether a row stays behind.
    struct Case {
        std::string what;
        std::string setup;  // SQL run before the pull
        std::function<void(json&)> change;
        std::string code;
        bool retryable;
        std::string message;
        bool row_kept;  // a refusal before the intake writes its row keeps none
    };
    const std::string p = std::to_string(product);
    // The numbers follow from the fixture: two pieces at 2500 make the 5000 cents set against the
    // 4000 received, and 11 pieces are one more than the stock of 10.
    const std::vector<Case> cases{
        {"unknown product", "", [](json& o) { o["items"][0]["productId"] = 999; },
         "PRODUCT_NOT_FOUND", false, "Product with ID 999 was not found", true},
        {"inactive product",
         "UPDATE products SET is_active = 0",
         {},
         "PRODUCT_INACTIVE",
         false,
         "Product " + p + " is inactive and cannot be sold",
         true},
        {"product kept off the online menu",
         "UPDATE products SET is_available_online = 0",
         {},
         "PRODUCT_NOT_AVAILABLE_ONLINE",
         false,
         "Product with ID " + p + " is not available for online ordering",
         true},
        {"a total the desk does not agree with", "",
         [](json& o) { o["expectedTotalCents"] = 4000; }, "PRICE_MISMATCH", false,
         "Price mismatch detected: authoritative total 5000 cents, received 4000 cents", true},
        {"more than the stock", "", [](json& o) { o["items"][0]["quantity"] = 11; },
         "INSUFFICIENT_STOCK", false,
         "Insufficient stock for 'كرواسون' (ID " + p + "): available 10, requested 11", true},
        {"a table that is switched off", "",
         [](json& o) {
             // The order must become a dine-in one along with getting the token. The message names
             // the table by its number and not by that token.
             o["orderType"] = "dine_in";
             o["tableToken"] = "tbl_four";
         },
         "TABLE_INACTIVE", false, "Table '4' is inactive", true},
        {"another tenant", "", [](json& o) { o["tenantId"] = "T2"; }, "TENANT_MISMATCH", false,
         "Integration tenant mismatch: expected 'T1', received 'T2'", false},
        {"another store", "", [](json& o) { o["storeId"] = "BRANCH"; }, "STORE_MISMATCH", false,
         "Integration store mismatch: expected 'DEFAULT', received 'BRANCH'", false},
        // A failing write is the desk's own trouble: the platform may offer the order again.
        {"a write the database refuses",
         "CREATE TRIGGER refuse_orders BEFORE INSERT ON orders BEGIN "
         "SELECT RAISE(ABORT, 'disk trouble'); END",
         {},
         "DATABASE_ERROR",
         true,
         "Database error: disk trouble",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case makes it a first attempt, which is why the rows below are
        // expected with a count of 1.
        const std::string id = "R-" + std::to_string(++n);
        conn->exec(c.setup);
        fake.queue_order(order(id, c.change));
        const auto summary = pull();
        // A refusal that reached the platform is a normal outcome: it is counted as rejected and
        // leaves no entry among the errors.
        EXPECT_EQ(summary.rejected, 1u) << c.what;
        EXPECT_TRUE(summary.errors.empty()) << c.what;

        const auto rejects = fake.requests_to("reject");
        // Stops the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(rejects.empty()) << c.what;
        EXPECT_EQ(rejects.back().target, "/api/devu/connector/orders/" + id + "/reject") << c.what;
        // Both sides are compared as parsed JSON, so the order of the fields does not matter.
        EXPECT_EQ(json::parse(rejects.back().body),
                  json({{"errorCode", c.code}, {"message", c.message}, {"retryable", c.retryable}}))
            << c.what;
        // For the failing write the row is expected too, though the order itself was not stored:
        // the record of the refusal outlasts the failed insert. A tenant or store mismatch leaves
        // no row but is still told to the platform.
        EXPECT_EQ(row(id), c.row_kept ? "FAILED " + c.code + " 1 " + c.message : "none") << c.what;
        if (c.row_kept) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE "
                            "external_order_id = '" +
                            id + "' AND acked_at IS NOT NULL"),
                      1)
                << c.what << ": the answered refusal is marked";
        }
        EXPECT_EQ(count("orders"), 0) << c.what;
        // Undoes the setups, or the next case would be refused for the previous one's reason. The
        // stock needs no reset, as no order was stored.
        conn->exec(
            "DROP TRIGGER IF EXISTS refuse_orders; UPDATE products SET is_active = 1, "
            "is_available_online = 1");
    }
    EXPECT_EQ(fake.requests_to("ack").size(), 0u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(Refusals, AnAnswerThatDoesNotGetThroughIsGivenAgainOnTheNextPull) {
    // A refusal whose reject call fails, and an order whose acknowledgement fails.
    fake.queue_order(order("B-1", [](json& o) { o["items"][0]["productId"] = 999; }));
    fake.queue_order(order("B-2"));
    // Each script covers one call, so the next pull meets the fake's normal answers.
    fake.script("reject", {500, "busy"});
    fake.script("ack", {500, "busy"});
    const auto first = pull();
    EXPECT_EQ(first.pulled, 2u);
    // The counts tell what the desk decided, not what the platform heard: B-1 is rejected and B-2
    // ingested even though both calls failed.
    EXPECT_EQ(first.rejected, 1u);
    EXPECT_EQ(first.ingested, 1u);
    EXPECT_EQ(first.errors,
              (std::vector<std::string>{"Reject failed for B-1: Connector network error: HTTP "
                                        "500: busy",
                                        "ACK failed for B-2: Connector network error: HTTP 500: "
                                        "busy"}));
    // Each failure is reported twice, in the summary and on the console, with slightly different
    // wording; both lists follow the order in which the orders were queued.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "Failed to reject order B-1: Connector network error: HTTP 500: busy",
                           "Failed to ACK order B-2: Connector network error: HTTP 500: busy"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE acked_at IS NULL"), 2)
        << "neither answer is marked as given";
    EXPECT_EQ(count("orders"), 1);

    // The platform offers both again: the refusal is told and the stored order acknowledged,
    // without a second order.
    const auto again = pull();
    EXPECT_TRUE(again.errors.empty());
    // B-2 is recognised as already stored, so it is acknowledged again without counting as
    // ingested.
    EXPECT_EQ(again.ingested, 0u);
    EXPECT_EQ(fake.requests_to("reject").size(), 2u);
    EXPECT_EQ(fake.requests_to("ack").size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE acked_at IS NULL"), 0);
    EXPECT_EQ(count("orders"), 1);
    // The second offer of B-1 went through the intake again on the same row: attempts rose to 2,
    // while the code and message stayed the same.
    EXPECT_EQ(row("B-1"), "FAILED PRODUCT_NOT_FOUND 2 Product with ID 999 was not found");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace
