// The outbox flush, the catalog snapshot and push and the tables push, against a real database
// file, the loopback fake platform and an in-memory vault; bodies compared byte for byte.

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "application/connector/catalog.hpp"
#include "application/connector/connection.hpp"
#include "application/connector/outbox.hpp"
#include "application/connector/tables_push.hpp"
#include "application/connector/worker.hpp"
#include "core/app_error.hpp"
#include "infrastructure/connector/transport.hpp"
#include "support/connector_link.hpp"
#include "support/fake_platform.hpp"
#include "support/fixture.hpp"
#include "support/memory_vault.hpp"
#include "support/stock_seed.hpp"

namespace {

using core::AppError;
using test_support::error_text;
using test_support::FakeAnswer;

// The seconds a mark put a row off by: from the mark's time (updated_at, taken with the mark)
// to the next attempt, both in whole seconds, so that no clock tick between the mark and the
// check shows.
constexpr std::string_view kDueIn =
    "CAST(round((julianday(next_attempt_at) - julianday(datetime(updated_at))) * 86400) AS "
    "INTEGER)";

// Fixture for the outbox and tables tests, and the base of the catalog ones. It starts unpaired,
// so a test must call pair() before it can expect a request. Each helper goes through the same
// worker functions with the database, the transport and the vault, then reads the effect back from
// the rows or from the requests the fake recorded.
class Pushes : public test_support::ConnectorLink {
protected:
    // Rows 1..n, each an order's creation event.
    void queue_events(int n) {
        // Status, retry count and next attempt are left to the column defaults, which make a row
        // pending with no retries and due at once. The fixed timestamps let a request body be
        // compared as literal text. The tests take the row ids to be 1..n, which holds for one
        // call on an empty table.
        for (int i = 1; i <= n; ++i)
            db::run(*conn,
                    "INSERT INTO cloud_sync_outbox (entity_type, entity_id, action, payload_json, "
                    "created_at, updated_at) VALUES ('ORDER', ?1, 'ORDER_RECEIVED_ACK', ?2, "
                    "'2026-03-01 10:00:00', '2026-03-01 10:00:00')",
                    "A-" + std::to_string(i), R"({"order_id":)" + std::to_string(i) + "}");
    }

    integration::OutboxFlushResultDto flush() {
        return connector::worker::flush_outbox(with_db, *http, vault);
    }
    // ordered_json keeps the fields in the order they are written, so the result can be compared
    // with a literal; plain json would sort them by name.
    std::string flushed() { return nlohmann::ordered_json(flush()).dump(); }

    // Five parts: status, retry count, last error, whether sent_at is set, and the seconds to the
    // next attempt. "PENDING 1 Platform rejected outbox event 0 2" is a pending row rejected once,
    // not sent, due 2 seconds after its mark. IFNULL is needed because joining a NULL with ||
    // would turn the whole text into NULL.
    std::string row(std::int64_t id) {
        return text(
            "SELECT status || ' ' || retry_count || ' ' || IFNULL(last_error, '-') || ' ' || "
            "(sent_at IS NOT NULL) || ' ' || IFNULL(" +
            std::string(kDueIn) + ", '-') FROM cloud_sync_outbox WHERE id = " + std::to_string(id));
    }

    // The index counts the event requests since the start of the test, from 0. The ids keep their
    // order in the body, so front() and back() show the range a batch covered.
    std::vector<std::int64_t> sent_ids(std::size_t request) {
        std::vector<std::int64_t> ids;
        const auto body = nlohmann::json::parse(fake.requests_to("events").at(request).body);
        for (const auto& e : body["events"]) ids.push_back(e["id"]);
        return ids;
    }
};

// The same result stands for a desk that is not paired and for an outbox with nothing due, so
// tests that care about the difference look at the recorded requests too.
constexpr std::string_view kEmpty =
    R"({"pendingCount":0,"syncedCount":0,"failedCount":0,"errors":[]})";

TEST_F(Pushes, FlushSendsTheBatchAndMarksEachAnswer) {
    queue_events(4);
    EXPECT_EQ(flushed(), kEmpty) << "not paired";
    EXPECT_TRUE(fake.requests().empty());
    pair();
    // An old error on row 2 shows two things later: the body carries it as lastError, and a
    // successful send clears it from the row.
    db::run(*conn, "UPDATE cloud_sync_outbox SET last_error = 'earlier' WHERE id = 2");
    fake.script("events", {200, R"({"syncedEventIds":[1,2],"failedEventIds":[3]})"});
    // pendingCount is the size of the batch taken, not what is left afterwards: 4 rows go out, 2
    // are synced, 1 is rejected, and row 4, which the answer leaves out, appears in neither of the
    // other counts.
    EXPECT_EQ(
        flushed(),
        R"({"pendingCount":4,"syncedCount":2,"failedCount":1,"errors":["Platform rejected 1 events"]})");
    const auto body = fake.requests_to("events").at(0).body;
    // payloadJson travels as a string holding escaped JSON, not as a nested object. The comparison
    // stops at the id of the second event, whose earlier error is checked on its own.
    EXPECT_TRUE(body.starts_with(
        R"({"events":[{"id":1,"entityType":"ORDER","entityId":"A-1","action":"ORDER_RECEIVED_ACK",)"
        R"("payloadJson":"{\"order_id\":1}","status":"PENDING","retryCount":0,"lastError":null,)"
        R"("createdAt":"2026-03-01 10:00:00","updatedAt":"2026-03-01 10:00:00"},{"id":2,)"))
        << body;
    EXPECT_NE(body.find(R"("lastError":"earlier")"), std::string::npos);
    EXPECT_EQ(row(1), "SENT 0 - 1 -");
    EXPECT_EQ(row(2), "SENT 0 - 1 -");
    // The first rejection raises the retry count to 1 and puts the row off by 2 seconds; the row
    // stays pending.
    EXPECT_EQ(row(3), "PENDING 1 Platform rejected outbox event 0 2");
    EXPECT_EQ(row(4), "PENDING 0 - 0 -") << "named in neither list: untouched and due";

    // Only rows of the batch just sent are marked, and a row named in both lists is failed.
    fake.script("events", {200, R"({"syncedEventIds":[4,3,77],"failedEventIds":[4]})"});
    // The counts follow the answer's lists while the marks follow the batch: syncedCount is 3 for
    // the ids 4, 3 and 77, although row 4 alone was sent and ends up rejected.
    EXPECT_EQ(
        flushed(),
        R"({"pendingCount":1,"syncedCount":3,"failedCount":1,"errors":["Platform rejected 1 events"]})");
    // This holds while the second flush runs within the 2 seconds row 3 was put off by; later than
    // that, row 3 would be due and join the batch.
    EXPECT_EQ(sent_ids(1), std::vector<std::int64_t>{4}) << "row 3 waits out its back-off";
    // The answer named row 3 as synced, but it was not in this batch, so neither its status nor
    // its retry count moves.
    EXPECT_EQ(row(3), "PENDING 1 Platform rejected outbox event 0 2");
    EXPECT_EQ(row(4), "PENDING 1 Platform rejected outbox event 0 2");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(Pushes, FlushTakesFiftyAtATimeAndWaitsForADueTime) {
    pair();
    EXPECT_EQ(flushed(), kEmpty);
    EXPECT_TRUE(fake.requests_to("events").empty()) << "an empty outbox sends nothing";
    queue_events(120);
    // Row 1 is put off far enough to stay out of the next four flushes, which have to finish
    // within these 5 seconds. The other 119 rows have no due time and are taken at once.
    db::run(*conn,
            "UPDATE cloud_sync_outbox SET next_attempt_at = datetime('now', '+5 seconds') "
            "WHERE id = 1");
    // With row 1 held back the batches run in id order: 2 to 51, then 52 to 101, then the last 19
    // rows, 102 to 120. No answer is scripted here, and the fake's own answer accepts the events.
    EXPECT_EQ(flushed(), R"({"pendingCount":50,"syncedCount":50,"failedCount":0,"errors":[]})");
    EXPECT_EQ(sent_ids(0).front(), 2);
    EXPECT_EQ(sent_ids(0).back(), 51);
    EXPECT_EQ(flush().pending_count, 50u);
    EXPECT_EQ(sent_ids(1).front(), 52);
    EXPECT_EQ(flush().pending_count, 19u);
    EXPECT_EQ(flushed(), kEmpty) << "row 1 is not due yet";
    // The due time is moved into the past instead of waiting for it. A row whose time has come is
    // taken just like one without a time.
    db::run(*conn,
            "UPDATE cloud_sync_outbox SET next_attempt_at = datetime('now', '-1 seconds') "
            "WHERE id = 1");
    EXPECT_EQ(flush().synced_count, 1u);
    // The 119 rows of the three batches and the late row 1 add up to 120, so no row was lost
    // between batches.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_sync_outbox WHERE status = 'SENT'"), 120);
}

TEST_F(Pushes, FlushBacksOffToFailedAtTheFifthRejection) {
    pair();
    queue_events(1);
    // Status and retry count after each rejection in turn; the fifth one changes the status as
    // well as the count.
    const std::vector<std::string> after{"PENDING 1", "PENDING 2", "PENDING 3", "PENDING 4",
                                         "FAILED 5"};
    for (std::size_t i = 0; i < after.size(); ++i) {
        fake.script("events", {200, R"({"syncedEventIds":[],"failedEventIds":[1]})"});
        EXPECT_EQ(flush().failed_count, 1u) << i;
        EXPECT_EQ(text("SELECT status || ' ' || retry_count FROM cloud_sync_outbox"), after[i]);
        // The wait grows by 2 seconds with each rejection: 2, 4, 6, 8 and 10. The due time is
        // written at the fifth as well, although the row is then FAILED.
        EXPECT_EQ(value("SELECT " + std::string(kDueIn) + " FROM cloud_sync_outbox"),
                  static_cast<std::int64_t>((i + 1) * 2));
        // Clearing the due time makes the row eligible again at once, so the loop need not sit out
        // the back-off.
        db::run(*conn, "UPDATE cloud_sync_outbox SET next_attempt_at = NULL");
    }
    // The loop's last step cleared the due time, so it is the status and not a pending wait that
    // keeps the row out of this flush.
    EXPECT_EQ(flushed(), kEmpty) << "a FAILED row is never sent again";
    EXPECT_EQ(fake.requests_to("events").size(), 5u);
}

TEST_F(Pushes, AFailedFlushDefersTheBatch) {
    pair();
    queue_events(2);
    // A flush that fails as a whole puts each row of the batch off by 30 seconds and leaves the
    // retry count at 0, so an outage does not use up the five attempts a rejected event has. The
    // lambda then clears the due times, which the next flush in the test needs in order to send
    // both rows again.
    const auto deferred = [&](const std::string& error) {
        EXPECT_EQ(row(1), "PENDING 0 " + error + " 0 30");
        EXPECT_EQ(row(2), "PENDING 0 " + error + " 0 30");
        db::run(*conn, "UPDATE cloud_sync_outbox SET next_attempt_at = NULL");
    };
    fake.script("events", {503, "down"});
    // A server error comes back as a result, not as an exception: both rows count as failed, and
    // the error is the same text the rows keep.
    EXPECT_EQ(
        flushed(),
        R"({"pendingCount":2,"syncedCount":0,"failedCount":2,"errors":["Connector network error: HTTP 503: down"]})");
    deferred("Connector network error: HTTP 503: down");
    EXPECT_EQ(state(), "OFFLINE");

    // A 200 whose body lacks the expected lists is handled like a network error. Just the start of
    // the message is compared, since the rest describes the parse problem.
    fake.script("events", {200, R"({"synced":[1]})"});
    EXPECT_EQ(flush().errors.at(0).rfind("Connector network error: Invalid sync response: ", 0),
              0u);
    db::run(*conn, "UPDATE cloud_sync_outbox SET next_attempt_at = NULL");

    // A second 401 after a good refresh: deferred, no revocation, a result.
    fake.expire_access_token();
    // Two answers are scripted because the first 401 leads to a token refresh and a second try,
    // and that try must be turned down as well. One refresh is the limit for a flush, as the
    // refresh count below shows.
    fake.script("events", {401, "{}"});
    fake.script("events", {401, "{}"});
    const auto twice = flush();
    EXPECT_EQ(twice.failed_count, 2u);
    EXPECT_EQ(twice.errors.at(0).rfind("Connector unauthorized: ", 0), 0u) << twice.errors.at(0);
    EXPECT_EQ(fake.requests_to("refresh").size(), 1u);
    EXPECT_EQ(state(), "OFFLINE");
    deferred(twice.errors.at(0));

    // Unlike the failures above, a 403 leaves flush as an exception and revokes the connection.
    // The rows are still put off by 30 seconds with no retry counted, so the events stay in the
    // outbox.
    fake.script("events", {403, "{}"});
    EXPECT_EQ(error_text([&] { flush(); }).rfind("Connector forbidden: ", 0), 0u);
    EXPECT_EQ(state(), "REVOKED");
    EXPECT_EQ(row(1).substr(0, 12), "PENDING 0 Co");
    EXPECT_NE(row(1).find(" 30"), std::string::npos);
}

// ---- the catalog ----

class Catalog : public Pushes {
protected:
    // Drinks is created before Bakery, so the expected order, Bakery first, cannot come from the
    // ids. The two categories left out have sort order 0 and would head the list if they got in.
    Catalog() {
        // Two categories with the same sort order come by name; one offline and one inactive
        // category stay out, with their products.
        drinks = category("مشروبات", 1);
        bakery = category("Bakery", 1);
        category("Hidden", 0, 0);
        const auto inactive = category("Old", 0, 1, 0);
        // Latte is tracked with a stock of 0, so it is out of stock, while Croissant below also
        // has 0 but is not tracked and so counts as in stock.
        latte = product(drinks, {.name = "Latte", .selling_price_cents = 4000, .stock = 0});
        tea = product(drinks, {.name = "Tea", .selling_price_cents = 1500, .stock = 3});
        product(drinks, {.name = "Offline"}, 0);
        product(inactive, {.name = "Gone"});
        croissant = product(bakery, {.name = "Croissant", .stock = 0, .track_inventory = false});
        db::run(*conn, "UPDATE products SET online_description = 'hot \"milk\"' WHERE id = ?1",
                latte);
        // Size has is_required set to 2, and the snapshot gives it as not required: just 1 reads
        // as true there. Milk has no options and must still appear, with an empty list.
        db::run(*conn,
                "INSERT INTO modifier_groups (id, name, is_required, allow_multiple) VALUES "
                "(7, 'Size', 2, 1), (5, 'Milk', 1, 0)");
        // Groups, options and links are inserted with the higher id first, so the snapshot's
        // order, 5 before 7 and 10 before 11, does not come from insertion.
        db::run(*conn,
                "INSERT INTO modifier_options (id, group_id, name, price_delta_cents) VALUES "
                "(11, 7, 'Large', 500), (10, 7, 'Small', -200)");
        db::run(*conn,
                "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, 7), "
                "(?1, 5)",
                latte);
    }
    std::int64_t category(const std::string& name, std::int64_t sort, int online = 1,
                          int active = 1) {
        const auto id = test_support::seed_category(*conn, name);
        db::run(*conn,
                "UPDATE categories SET sort_order = ?1, is_available_online = ?2, is_active = ?3 "
                "WHERE id = ?4",
                sort, online, active, id);
        return id;
    }
    // Online availability is set by a separate update after the seeding. Fields a caller leaves
    // out keep the seed's defaults, such as the price of 4000 the snapshot shows for Croissant.
    std::int64_t product(std::int64_t category, test_support::SeedProduct p, int online = 1) {
        const auto id = test_support::seed_product(*conn, category, p);
        db::run(*conn, "UPDATE products SET is_available_online = ?1 WHERE id = ?2", online, id);
        return id;
    }
    integration::CatalogSyncResultDto push(bool force = false) {
        return connector::worker::push_catalog(with_db, *http, vault, force);
    }
    std::int64_t drinks = 0, bakery = 0, latte = 0, tea = 0, croissant = 0;
};

TEST_F(Catalog, SnapshotFiltersOrdersAndHashes) {
    const auto first = integration::build_online_catalog(*conn);
    const auto id = [](std::int64_t v) { return std::to_string(v); };
    // Written by hand with the seeded ids filled in, because the hash is taken over this exact
    // text: a change in field order, spacing or escaping would change the hash and cause a push.
    const std::string categories =
        R"([{"id":)" + id(bakery) + R"(,"name":"Bakery","sortOrder":1,"products":[{"id":)" +
        id(croissant) + R"(,"categoryId":)" + id(bakery) +
        R"(,"name":"Croissant","sellingPriceCents":4000,"isInStock":true,"onlineDescription":null,)"
        R"("onlineImageUrl":null,"modifierGroups":[]}]},{"id":)" +
        id(drinks) + R"(,"name":"مشروبات","sortOrder":1,"products":[{"id":)" + id(latte) +
        R"(,"categoryId":)" + id(drinks) +
        R"(,"name":"Latte","sellingPriceCents":4000,"isInStock":false,)"
        R"("onlineDescription":"hot \"milk\"","onlineImageUrl":null,"modifierGroups":[)"
        R"({"id":5,"name":"Milk","isRequired":true,"allowMultiple":false,"options":[]},)"
        R"({"id":7,"name":"Size","isRequired":false,"allowMultiple":true,"options":[)"
        R"({"id":10,"name":"Small","priceDeltaCents":-200,"isAvailable":true},)"
        R"({"id":11,"name":"Large","priceDeltaCents":500,"isAvailable":true}]}]},{"id":)" +
        id(tea) + R"(,"categoryId":)" + id(drinks) +
        R"(,"name":"Tea","sellingPriceCents":1500,"isInStock":true,"onlineDescription":null,)"
        R"("onlineImageUrl":null,"modifierGroups":[]}]}])";
    EXPECT_EQ(connector_json::write(first.categories), categories);
    // The hash covers the categories alone. The generation time is not part of it, so an unchanged
    // menu gives the same hash at a later moment.
    EXPECT_EQ(first.version_hash, helpers::sha256_text_hex(categories));
    // The totals count what the snapshot holds, 2 of the 4 seeded categories and 3 of the 5
    // products.
    EXPECT_EQ(first.total_categories, 2u);
    EXPECT_EQ(first.total_products, 3u);

    // A recipe puts a tracked product without stock in stock; the hash follows.
    const auto material = test_support::seed_material(*conn, {});
    test_support::seed_recipe(*conn, latte, {{material, 100}});
    const auto second = integration::build_online_catalog(*conn);
    EXPECT_TRUE(second.categories[1].products[0].is_in_stock);
    EXPECT_NE(second.version_hash, first.version_hash);
    // Building again without a change gives the same hash, which is what lets a push be skipped.
    EXPECT_EQ(integration::build_online_catalog(*conn).version_hash, second.version_hash);
}

TEST_F(Catalog, PushesWhenChangedOrForcedAndKeepsTheSkippedItems) {
    EXPECT_EQ(nlohmann::ordered_json(push()).dump(), R"({"pushed":false,"skipped":[]})")
        << "not paired";
    pair();
    // A refused item does not fail the push: the result still says pushed, the hash is stored, and
    // the item is listed among the skipped ones.
    fake.refuse_catalog_item("product", tea, "no image");
    auto pushed = push();
    EXPECT_TRUE(pushed.pushed);
    EXPECT_EQ(nlohmann::ordered_json(pushed).dump(),
              R"({"pushed":true,"skipped":[{"kind":"product","id":)" + std::to_string(tea) +
                  R"(,"name":"Tea","field":"","reason":"no image"}]})");
    const auto snapshot = integration::build_online_catalog(*conn);
    const auto body = fake.requests_to("catalog").at(0).body;
    // The generation time comes from the clock, so it is read out of the body and put into the
    // expected text. This fixes the order of the first fields; the next check covers the text
    // after the version hash.
    EXPECT_EQ(body.substr(0, body.find("\"versionHash\"")),
              R"({"catalog":{"generatedAt":")" +
                  nlohmann::json::parse(body)["catalog"]["generatedAt"].get<std::string>() + "\",");
    EXPECT_NE(body.find(R"(,"totalCategories":2,"totalProducts":3,"categories":)" +
                        connector_json::write(snapshot.categories) + "}}"),
              std::string::npos);
    EXPECT_EQ(text("SELECT last_catalog_hash FROM integration_connection"), snapshot.version_hash);
    EXPECT_EQ(text("SELECT last_catalog_skipped_json FROM integration_connection"),
              R"([{"kind":"product","id":)" + std::to_string(tea) +
                  R"(,"name":"Tea","field":"","reason":"no image"}])");
    EXPECT_EQ(integration::connector_status(*conn).catalog_skipped.at(0).reason, "no image");

    // The local hash equals the stored one, so nothing is sent; the request count of 3 further
    // down bears this out.
    EXPECT_FALSE(push().pushed) << "unchanged";
    fake.forget_refusals();
    EXPECT_TRUE(push(true).pushed) << "forced";
    // A push with no refused item clears the earlier list to NULL, not to an empty array, and the
    // status then reports no skipped items.
    EXPECT_EQ(value("SELECT last_catalog_skipped_json IS NULL FROM integration_connection"), 1);
    EXPECT_TRUE(integration::connector_status(*conn).catalog_skipped.empty());
    // The change sits in the deepest level of the snapshot, an option inside a group inside a
    // product, and must still reach the hash.
    db::run(*conn, "UPDATE modifier_options SET price_delta_cents = 600 WHERE id = 11");
    EXPECT_TRUE(push().pushed) << "an option's price changed";
    EXPECT_EQ(fake.requests_to("catalog").size(), 3u);

    // The stored hash is the platform's: one that differs pushes in every run.
    fake.script(
        "catalog",
        {200, R"({"versionHash":"other","totalCategories":2,"totalProducts":3,"syncedAt":"x"})"});
    // Forced, because the menu has not changed since the last push and the scripted answer would
    // otherwise not be used.
    EXPECT_TRUE(push(true).pushed);
    EXPECT_EQ(text("SELECT last_catalog_hash FROM integration_connection"), "other");
    EXPECT_TRUE(push().pushed);

    // An answer without syncedAt cannot be read: offline, nothing stored.
    db::run(*conn, "UPDATE products SET selling_price_cents = 4100 WHERE id = ?1", tea);
    const auto before = text("SELECT last_catalog_hash FROM integration_connection");
    fake.script("catalog", {200, R"({"versionHash":"v","totalCategories":2,"totalProducts":3})"});
    // The price change makes a push necessary. Unlike a flush, a failed catalog push throws, and
    // the stored hash stays as it was, so the change still counts as unsent.
    EXPECT_EQ(
        error_text([&] { push(); }).rfind("Connector network error: Invalid catalog response: ", 0),
        0u);
    EXPECT_EQ(state(), "OFFLINE");
    EXPECT_EQ(text("SELECT last_catalog_hash FROM integration_connection"), before);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST(JsonForm, EscapesAndHashes) {
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases{
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"a/b", R"("a/b")"},
        {"\x7f", "\"\x7f\""},
        {"قهوة", "\"قهوة\""},
    };
    for (const auto& c : cases) {
        std::string out;
        connector_json::append_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.written;
        // The hash of a JSON value writes its strings the same way.
        EXPECT_EQ(connector::worker::json_sha256_hex(nlohmann::json(c.text)),
                  connector::worker::json_sha256_hex(nlohmann::json::parse(c.written)));
    }
    // Keys are sorted and no spaces are written before hashing, so two objects that differ just in
    // key order have the same hash.
    EXPECT_EQ(
        connector::worker::json_sha256_hex(nlohmann::json::parse(R"({"b":1,"a":[true,null]})")),
        helpers::sha256_text_hex(R"({"a":[true,null],"b":1})"));
    // The byte 0xff is not valid UTF-8 and cannot be written as JSON; the failure surfaces as an
    // AppError of the Database kind.
    EXPECT_EQ(test_support::error_kind(
                  [] { connector::worker::json_sha256_hex(nlohmann::json(std::string("\xff"))); }),
              AppError::Kind::Database);
}

// ---- the tables ----

TEST_F(Pushes, TablesGoOutWhole) {
    EXPECT_EQ(connector::worker::push_tables(with_db, *http, vault), 0u) << "not paired";
    EXPECT_TRUE(fake.requests().empty());
    pair();
    // Returns 0 as in the unpaired case, but this time a request goes out: an empty list is sent
    // too, since the push carries the full set of tables.
    EXPECT_EQ(connector::worker::push_tables(with_db, *http, vault), 0u);
    EXPECT_EQ(fake.requests_to("tables").at(0).body, R"({"tables":[]})");
    // Table '2' is inserted first and gets id 1, yet the body starts with table '1', id 2: the
    // order follows the table number. The inactive table is sent as well, flagged as such, and a
    // missing label stays null.
    db::run(*conn,
            "INSERT INTO tables (table_number, display_label, is_active, qr_token, created_at, "
            "updated_at) VALUES ('2', NULL, 0, 'q2', 't0', 't1'), ('1', 'نافذة', 1, 'q1', 't0', "
            "'t0')");
    EXPECT_EQ(connector::worker::push_tables(with_db, *http, vault), 2u);
    EXPECT_EQ(
        fake.requests_to("tables").at(1).body,
        R"({"tables":[{"id":2,"tableNumber":"1","displayLabel":"نافذة","isActive":true,"qrToken":"q1",)"
        R"("status":"AVAILABLE","createdAt":"t0","updatedAt":"t0","activeOrderCount":0},)"
        R"({"id":1,"tableNumber":"2","displayLabel":null,"isActive":false,"qrToken":"q2",)"
        R"("status":"AVAILABLE","createdAt":"t0","updatedAt":"t1","activeOrderCount":0}]})");

    fake.expire_access_token();
    EXPECT_EQ(connector::worker::push_tables(with_db, *http, vault), 2u);
    const auto after_refresh = fake.requests_to("tables");
    // Two requests came before; this push adds one refused for its expired token and one repeated
    // after the refresh. The last must carry the new token.
    ASSERT_EQ(after_refresh.size(), 4u);
    EXPECT_EQ(after_refresh[3].headers.at("authorization"), "Bearer " + fake.access_token());

    fake.script("tables", {500, "down"});
    // A failed push throws and marks the connection offline. The good push that follows does not
    // bring it back online, so the state here cannot be read as the result of the latest push.
    EXPECT_EQ(error_text([&] { connector::worker::push_tables(with_db, *http, vault); }),
              "Connector network error: HTTP 500: down");
    EXPECT_EQ(state(), "OFFLINE");
    EXPECT_EQ(connector::worker::push_tables(with_db, *http, vault), 2u);
    EXPECT_EQ(state(), "OFFLINE") << "a good push writes nothing";

    fake.script("tables", {403, "{}"});
    EXPECT_EQ(error_text([&] {
                  connector::worker::push_tables(with_db, *http, vault);
              }).rfind("Connector forbidden: ", 0),
              0u);
    // A 403 revokes the connection, as it does for the outbox, and the audit entry names the call
    // that met it.
    EXPECT_EQ(state(), "REVOKED");
    EXPECT_NE(text("SELECT details_json FROM audit_logs WHERE action = 'CONNECTOR_REVOKED'")
                  .find("Tables push returned 403 Forbidden"),
              std::string::npos);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace
