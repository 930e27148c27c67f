// The link record, the refresh, the intake and the pull, against a real database file, the
// loopback fake platform and an in-memory vault.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "application/connector/connection.hpp"
#include "application/connector/intake.hpp"
#include "application/connector/worker.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "infrastructure/platform/process_launcher.hpp"
#include "infrastructure/platform/vault/secret_text.hpp"
#include "support/connector_link.hpp"
#include "support/fake_platform.hpp"
#include "support/fixture.hpp"
#include "support/freed_memory.hpp"
#include "support/memory_vault.hpp"
#include "support/stock_seed.hpp"
#include "support/temp_dir.hpp"
#include "support/texts.hpp"

namespace {

using core::AppError;

// The pages as the notifier meets them: each event's name and payload text.
struct Pages : platform::EventSink {
    // nlohmann::json keeps an object's keys sorted, so a notice sent this way would be recorded
    // with customerName ahead of externalOrderId. The expected event in the pull test starts with
    // externalOrderId, so it matches only text that came through emit_text.
    void emit(const std::string& name, const nlohmann::json& payload) override {
        events.push_back(name + " " + payload.dump());
    }
    // Records the payload byte for byte, without parsing it, so a test can check the order of the
    // keys as well as their values.
    void emit_text(const std::string& name, const std::string& payload_json) override {
        events.push_back(name + " " + payload_json);
    }
    std::vector<std::string> events;
};
using test_support::error_text;

// Each test starts with the link unpaired and one product on offer online, at 2500 cents with 10
// in stock. Tests call pair() themselves, and may call it again to replace the pairing. The orders
// one test takes in must fit within that stock; the heaviest use here is four orders of one piece.
class Link : public test_support::ConnectorLink {
protected:
    Link() {
        const auto category = test_support::seed_category(*conn);
        // The category and the product each carry their own online flag, so both are set before
        // any test pulls an order for the product.
        db::run(*conn, "UPDATE categories SET is_available_online = 1 WHERE id = ?1", category);
        product = test_support::seed_product(
            *conn, category, {.name = "كرواسون", .selling_price_cents = 2500, .stock = 10});
        db::run(*conn, "UPDATE products SET is_available_online = 1");
    }

    // Builds one pickup order for the seeded product. The id goes into the JSON unescaped, so it
    // must hold no quote or backslash. The order carries no price: a total of 5000 can only come
    // from the local 2500 times the default quantity of 2. A quantity of 0 makes an order that the
    // intake refuses.
    std::string order_json(const std::string& id, std::int64_t quantity = 2) {
        return R"({"externalOrderId":")" + id +
               R"(","tenantId":"T1","storeId":"DEFAULT","orderType":"pickup","customerName":"Mona",)"
               R"("paymentMethod":"cash","items":[{"productId":)" +
               std::to_string(product) + R"(,"quantity":)" + std::to_string(quantity) + "}]}";
    }

    std::int64_t product = 0;
};

// The steps share one database row and one vault, and each starts from the state the last one
// left: unpaired, paired as D1, paired as D2, a late revocation, a refused cashier, then the
// owner's unpairing.
TEST_F(Link, StatusPairingAndUnpairing) {
    auto status = integration::connector_status(*conn);
    EXPECT_EQ(status.state, "UNPAIRED");
    EXPECT_FALSE(status.is_paired);
    EXPECT_FALSE(status.tenant_id || status.device_id || status.platform_base_url ||
                 status.paired_at);
    // With no pairing the loader gives an empty optional, so a test that dereferences its result
    // has to pair first.
    EXPECT_FALSE(integration::load_connector_access(with_db, vault, "r"));

    pair();
    status = integration::connector_status(*conn);
    EXPECT_EQ(status.state, "PAIRED_ONLINE");
    EXPECT_TRUE(status.is_paired);
    EXPECT_EQ(status.device_id, "D1");
    // Taken before the second pairing overwrites the row. The device id and the pairing time
    // together name one pairing, and the late revocation below is tried with this old one.
    const integration::Pairing first_pairing{"D1", status.paired_at.value_or("")};
    EXPECT_EQ(status.platform_base_url, fake.base_url());
    EXPECT_EQ(text("SELECT store_id FROM integration_connection"), "DEFAULT");
    // A first pairing writes one instant into all three columns. Clock readings taken separately
    // for each column could differ and would make this count 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_connection WHERE paired_at = created_at "
                    "AND created_at = updated_at"),
              1);
    EXPECT_EQ(vault.get(integration::kVaultService, "access_token:D1"), fake.access_token());
    EXPECT_EQ(vault.get(integration::kVaultService, "refresh_token:D1"), fake.refresh_token());
    EXPECT_EQ(text("SELECT details_json FROM audit_logs WHERE action = 'CONNECTOR_PAIRED'"),
              R"({"device_id":"D1","platform_url":")" + fake.base_url() + R"(","tenant_id":"T1"})");
    // A stored list that does not parse is read as an empty one, so a damaged column cannot stop
    // the status from being shown.
    db::run(*conn, "UPDATE integration_connection SET last_catalog_skipped_json = 'not json'");
    EXPECT_TRUE(integration::connector_status(*conn).catalog_skipped.empty());

    // A new device: the old device's entries go once the row holds the new one.
    fake.device_id = "D2";
    pair();
    EXPECT_EQ(vault.get(integration::kVaultService, "access_token:D1"), std::nullopt);
    EXPECT_TRUE(vault.get(integration::kVaultService, "access_token:D2"));
    // A revocation of a call that began before that pairing leaves it alone.
    EXPECT_FALSE(integration::revoke_connection(*conn, first_pairing, vault, "late"));
    // The revocation named D1 and its pairing time while the row now holds D2, so it returned
    // false and changed nothing.
    EXPECT_EQ(state(), "PAIRED_ONLINE");

    const auto cashier = caller(add_user("cashier", "CASHIER"));
    EXPECT_EQ(error_text([&] { integration::unpair(*conn, cashier, vault); }),
              "Access denied: Owner privilege required for this operation");
    status = integration::unpair(*conn, caller(owner), vault);
    EXPECT_EQ(status.state, "UNPAIRED");
    EXPECT_FALSE(status.is_paired);
    // Unpairing empties the vault but keeps the device id in the row, so a device id being present
    // does not mean the link is paired. Check the state or is_paired instead.
    EXPECT_EQ(status.device_id, "D2");
    EXPECT_EQ(vault.size(), 0u);
    // Marks that arrive after the unpairing, as from a call still finishing, must not bring the
    // link back to OFFLINE or PAIRED_ONLINE.
    integration::mark_offline(*conn);
    integration::mark_online(*conn);
    EXPECT_EQ(state(), "UNPAIRED");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Each pair is the address as typed and the address as stored, with "!" standing for a refusal.
TEST_F(Link, PlatformAddresses) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {" https://devu.example/api/ ", "https://devu.example/api"},
        {"http://127.0.0.1:8080/api/devu/", "http://127.0.0.1:8080/api/devu"},
        {"http://localhost//", "http://localhost"},
        {"http://[::1]:9/x", "http://[::1]:9/x"},
        {"http://localhost.example.net", "!"},
        {"http://u@127.0.0.1", "!"},
        {"https://devu.example/?a=1", "!"},
        {"https://devu.example/#top", "!"},
        {"HTTPS://devu.example", "!"},
        {"http://devu.example", "!"},
        {"", "!"},
    };
    for (const auto& [typed, stored] : cases) {
        std::string got;
        try {
            got = integration::checked_platform_url(typed);
        } catch (const AppError& e) {
            // Every refusal gives the same text, whatever was wrong with the address, so a query
            // on an https address is also answered with the https message.
            EXPECT_EQ(e.fmt(),
                      "Connector pairing failed: رابط المنصة لازم يبدأ بـ https:// "
                      "(Platform URL must start with https://)");
            got = "!";
        }
        EXPECT_EQ(got, stored) << typed;
    }
}

// One good order and one with quantity 0 go through a single pull, which shows that a refused
// order does not hold back the one beside it.
TEST_F(Link, APulledOrderIsTakenInAcknowledgedAndAnnounced) {
    pair();
    fake.queue_order(order_json("A-1001"));
    fake.queue_order(order_json("A-1002", 0));
    std::vector<connector_json::ExternalOrderNoticeDto> notices;
    Pages pages;
    // The callback is built on a pointer to pages, so pages has to outlive every pull that uses
    // it.
    const auto to_pages = connector::worker::emit_inbound_order_event(&pages);
    fake.expire_access_token();  // the first pull is refused once and refreshed
    const auto summary = connector::worker::pull_orders(with_db, *http, vault, [&](const auto& n) {
        notices.push_back(n);
        to_pages(n);
    });
    // A rejected order is an answer given to the platform and not a failure: 2 pulled make 1
    // ingested and 1 rejected, and errors stays empty.
    EXPECT_EQ(summary.pulled, 2u);
    EXPECT_EQ(summary.ingested, 1u);
    EXPECT_EQ(summary.rejected, 1u);
    EXPECT_TRUE(summary.errors.empty());
    // Two requests for one pull: the first was refused for its expired token, and the second was
    // sent after the single refresh.
    EXPECT_EQ(fake.requests_to("orders").size(), 2u);
    EXPECT_EQ(fake.requests_to("refresh").size(), 1u);

    // The id goes into the expected acknowledgement and event below, so the test stops here if the
    // order was not stored.
    const auto order_id = value("SELECT id FROM orders WHERE external_online_id = 'A-1001'");
    ASSERT_GT(order_id, 0);
    // The order came with "pickup" and "cash" in lower case and is stored in upper case. The
    // notice checked further down keeps the platform's own "pickup".
    EXPECT_EQ(
        text("SELECT order_type || ' ' || order_channel || ' ' || payment_method FROM orders"),
        "PICKUP ONLINE CASH");
    const auto acks = fake.requests_to("ack");
    ASSERT_EQ(acks.size(), 1u);
    // The total is worked out from the local price, 2 x 2500 = 5000, and sent back as the
    // authoritative one. The id and number are read from the stored order, so the comparison holds
    // whatever numbering the database gives.
    EXPECT_EQ(
        acks[0].body,
        R"({"devuOrderId":)" + std::to_string(order_id) + R"(,"orderNumber":")" +
            text("SELECT order_number FROM orders") +
            R"(","authoritativeTotalCents":5000,"orderStatus":"PENDING","paymentStatus":"PENDING"})");
    const auto rejects = fake.requests_to("reject");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_TRUE(rejects[0].body.starts_with(
        R"({"errorCode":"INVALID_PAYLOAD","message":"Invalid inbound integration payload: item quantity)"))
        << rejects[0].body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders"), 1)
        << "a refused quantity writes nothing";
    // The acknowledgement is recorded on the inbound row. An acked_at left NULL would mean that
    // the platform has not yet been answered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE acked_at IS NOT NULL "
                    "AND status = 'INGESTED' AND attempts = 1"),
              1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].total_cents, 5000);
    EXPECT_EQ(notices[0].order_type, "pickup");
    EXPECT_EQ(notices[0].customer_name, "Mona");
    // The pages get the notice as written, its keys in their order.
    EXPECT_EQ(
        pages.events,
        (std::vector<std::string>{
            R"(inbound-order-received {"externalOrderId":"A-1001","localOrderId":)" +
            std::to_string(order_id) + R"(,"orderNumber":")" +
            text("SELECT order_number FROM orders") +
            R"(","customerName":"Mona","totalCents":5000,"orderType":"pickup","receivedAt":")" +
            notices[0].received_at + R"("})"}));
    EXPECT_EQ(state(), "PAIRED_ONLINE");

    // The same order again (its acknowledgement was lost): answered again, no second notice.
    fake.queue_order(order_json("A-1001"));
    const auto again = connector::worker::pull_orders(with_db, *http, vault,
                                                      [&](const auto& n) { notices.push_back(n); });
    // The repeat is recognised by its external id: it is acknowledged a second time but is not
    // counted as ingested, stored or announced again.
    EXPECT_EQ(again.ingested, 0u);
    EXPECT_EQ(fake.requests_to("ack").size(), 2u);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(count("orders"), 1);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// The platform's order keeps the bounds an order placed at the till keeps: refused with the
// intake's reason, nothing stored, and the platform told.
TEST_F(Link, APulledOrderPastABoundIsRejectedAndLeavesNothing) {
    pair();
    struct Case {
        std::string field;  // what replaces the customer's name in the order
        std::string reason;
    };
    // The reasons are taken from the bounds themselves, so rewording a bound does not break the
    // test, while answering with the wrong bound's text does.
    const std::string name_text(bounds::kName.text);
    const std::string note_text(bounds::kNote.text);
    const std::vector<Case> cases{
        {R"("customerName":")" + std::string(101, 'm') + R"(")", name_text},
        {R"("customerName":"Mo\u0000na")", name_text},
        {R"("customerName":"Mona","deliveryAddress":")" + std::string(301, 'a') + R"(")",
         note_text},
        {R"("customerName":"Mona","customerPhone":")" + std::string(31, '1') + R"(")",
         std::string(bounds::kPhone.text)},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        std::string order = order_json("B-" + std::to_string(++n));
        const std::string mona = R"("customerName":"Mona")";
        // order_json must contain exactly this text, spacing included. If it did not, find would
        // give npos and replace would throw std::out_of_range.
        order.replace(order.find(mona), mona.size(), c.field);
        fake.queue_order(order);
        const auto summary = connector::worker::pull_orders(with_db, *http, vault, {});
        EXPECT_EQ(summary.rejected, 1u) << c.field.substr(0, 40);
        // The fake's log is not cleared between cases, so after case n it holds n rejections, and
        // the last one belongs to this case.
        const auto rejects = fake.requests_to("reject");
        ASSERT_EQ(rejects.size(), n);
        EXPECT_EQ(
            rejects.back().body,
            R"({"errorCode":"INVALID_PAYLOAD","message":"Invalid inbound integration payload: )" +
                c.reason + R"(","retryable":false})")
            << c.field.substr(0, 40);
    }
    EXPECT_EQ(count("orders"), 0);
    // The customer is checked too: a row written before the order was refused would be left behind
    // here.
    EXPECT_EQ(count("customers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders"), 0);
}

TEST_F(Link, APullAndItsAcknowledgementsGoOverOneConnection) {
    pair();
    for (const auto* id : {"C-1", "C-2", "C-3"}) fake.queue_order(order_json(id, 1));
    // Pairing has already made requests of its own, so the pull's requests are counted from this
    // point on.
    const auto before = fake.requests().size();
    // An empty notice callback is accepted even when new orders come in.
    EXPECT_EQ(connector::worker::pull_orders(with_db, *http, vault, {}).ingested, 3u);
    const auto log = fake.requests();
    ASSERT_EQ(log.size(), before + 4) << "the pull and three acknowledgements";
    // All requests on one TCP connection show the same client port to the server, so a changed
    // port means that a new connection was opened.
    for (std::size_t i = before; i < log.size(); ++i)
        EXPECT_EQ(log[i].client_port, log[before].client_port) << log[i].target;
}

// The pooled connection to the platform lives as long as the process: it is close-on-exec, and
// a program the till starts holds nothing of the till's but its three standard streams.
TEST_F(Link, AProgramTheTillStartsInheritsNoSocket) {
    pair();
    fake.queue_order(order_json("C-1", 1));
    ASSERT_EQ(connector::worker::pull_orders(with_db, *http, vault, {}).ingested, 1u);
    // The port the fake saw on the last request is the local port of the pooled socket, which is
    // how that socket is found among this process's descriptors.
    const int pooled_port = fake.requests().back().client_port;
    std::vector<int> pooled;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // getsockname fails on a descriptor that is not a socket, which skips files and the
        // directory being read. It reports the local end, so a server-side socket of the same
        // connection, whose local port is the server's, is not counted. The port is stored in
        // network byte order, hence ntohs.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == pooled_port) {
            pooled.push_back(fd);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the pooled socket " << fd;
        }
    }
    EXPECT_EQ(pooled.size(), 1u) << "the pull's connection stays open in the pool";

    // A handler that writes down the descriptors it was started with.
    test_support::TempDir dir;
    const auto script = dir.path() / "descriptors";
    // The temporary stream is closed at the end of this statement. That has to happen before the
    // launch, because Linux refuses to execute a file that is still open for writing. The script's
    // first argument is the path given to open(), and the listing is written there.
    std::ofstream(script) << "#!/bin/sh\nexec ls -l /proc/self/fd > \"$1\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::ProcessLauncher launcher(script.string());
    ASSERT_TRUE(launcher.open((dir.path() / "listing").string()).has_value());
    // The listing is complete only once the child has ended; reading it earlier could find it
    // empty or cut short.
    launcher.wait_for_children();
    std::ifstream listing(dir.path() / "listing");
    std::vector<std::string> held;
    for (std::string line; std::getline(listing, line);) {
        const auto arrow = line.find(" -> ");
        // The "total" line that ls prints first has no arrow and is passed over.
        if (arrow == std::string::npos) continue;
        // The directory ls reads is its own.
        if (line.substr(arrow + 4).starts_with("/proc/")) continue;
        // The descriptor's number is the last word before the arrow. In "... 12:00 2 -> /dev/null"
        // the search goes back from the 2 to the space before it, which gives "2".
        const auto name_start = line.rfind(' ', arrow - 1) + 1;
        held.push_back(line.substr(name_start, arrow - name_start));
    }
    EXPECT_EQ(held, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(Link, AnOrderWhoseLocalRowCannotBeReadIsNotAcknowledged) {
    pair();
    fake.queue_order(order_json("A-2001"));
    // The local order vanishes between the intake and the read of its values.
    const integration::WithDb losing = [&](const std::function<void(db::Connection&)>& f) {
        // The real work runs first and the order is moved after it, so the intake itself succeeds
        // and only a later read by the old id misses the row.
        with_db(f);
        with_db([](db::Connection& c) {
            db::run(c, "PRAGMA foreign_keys = OFF");
            // This runs after every database step of the pull, and the id < 1000 condition makes
            // it act once: order 1 becomes 1001 and is then left alone.
            db::run(c,
                    "UPDATE orders SET id = id + 1000 WHERE external_online_id = 'A-2001' "
                    "AND id < 1000");
            db::run(c, "PRAGMA foreign_keys = ON");
        });
    };
    std::vector<connector_json::ExternalOrderNoticeDto> notices;
    const auto summary = connector::worker::pull_orders(
        losing, *http, vault, [&](const auto& n) { notices.push_back(n); });
    // The order counts as ingested although its acknowledgement failed. The failure is reported in
    // the summary and is not thrown, so the pull itself still finishes.
    EXPECT_EQ(summary.ingested, 1u);
    ASSERT_EQ(summary.errors.size(), 1u);
    EXPECT_TRUE(summary.errors[0].starts_with("ACK failed for A-2001: ")) << summary.errors[0];
    EXPECT_TRUE(fake.requests_to("ack").empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE acked_at IS NULL"), 1)
        << "the next pull answers it";
    // The new order is still announced, with the values the platform sent.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].customer_name, "Mona");
    // The platform's order holds no total and the local row could not be read, so the notice
    // carries 0.
    EXPECT_EQ(notices[0].total_cents, 0);

    // The platform offers it again; the next pull finds the row and acknowledges it, without a
    // second notice.
    const auto again = connector::worker::pull_orders(with_db, *http, vault,
                                                      [&](const auto& n) { notices.push_back(n); });
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(fake.requests_to("ack").size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE acked_at IS NULL"), 0);
    EXPECT_EQ(notices.size(), 1u);
}

// A pull held at the platform while the owner ends the link: what it fetched for the old link
// is neither taken in nor acknowledged, and the pull is refused as not paired.
TEST_F(Link, APullWhoseLinkEndedMeanwhileTakesNothingIn) {
    // The meanwhile step runs on the test's thread while the pull waits at the fake. The answer is
    // what the pull then reports, with "no error" for a pull that went through.
    struct Case {
        std::string what;
        std::function<void()> meanwhile;
        std::string answer;
    };
    // The first case changes nothing and must take the order in, which proves that the other three
    // are refused because of what happened to the link. The last case brings back the same device
    // id, so comparing device ids alone would wrongly let the old pull through.
    const std::vector<Case> cases{
        {"nothing happens (control)", [] {}, "no error"},
        {"unpaired",
         [&] {
             // The pulling thread is alive during this step, so the shared connection is used
             // under the mutex.
             std::lock_guard g(mutex);
             integration::unpair(*conn, caller(owner), vault);
         },
         "Connector unauthorized: not paired"},
        {"paired with another device",
         [&] {
             fake.device_id = "D2";
             pair();
         },
         "Connector unauthorized: not paired"},
        {"unpaired and paired again, the same device id back",
         [&] {
             {
                 // The inner block gives the mutex back before pair(), which is called without it
                 // throughout these tests.
                 std::lock_guard g(mutex);
                 integration::unpair(*conn, caller(owner), vault);
             }
             pair();
         },
         "Connector unauthorized: not paired"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The case before may have left the link unpaired or paired as D2, so each round pairs
        // again as D1.
        fake.device_id = "D1";
        pair();
        const std::string id = "WEB-900" + std::to_string(i);
        fake.queue_order(order_json(id, 1));
        // The fake's log runs across all cases, so each round compares with the counts taken here.
        const auto acks = fake.requests_to("ack").size();
        const auto rejects = fake.requests_to("reject").size();
        fake.hold("orders");
        std::string answer;
        std::thread pulling([&] {
            answer = error_text([&] { connector::worker::pull_orders(with_db, *http, vault, {}); });
        });
        // Each round makes one orders request, so round i waits for number i + 1. Without this
        // wait the link could change before the pull had even been sent, and the case would test
        // an ordinary unpaired pull.
        ASSERT_TRUE(fake.wait_for("orders", i + 1)) << c.what;
        c.meanwhile();
        // Taken after the link has changed and before the pull is released, so any difference
        // found later was made by the stale pull. The heartbeat is included because a late success
        // must not stamp the new pairing either.
        const std::string link = text(
            "SELECT state || ' ' || device_id || ' ' || IFNULL(last_heartbeat_at, '-') FROM "
            "integration_connection");
        const auto entries = vault.size();
        fake.release();
        // The answer is written by the other thread and may be read only after this join.
        pulling.join();
        const bool taken = answer == "no error";
        const std::int64_t rows = taken ? 1 : 0;
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE external_online_id = '" + id + "'"),
                  rows)
            << c.what;
        EXPECT_EQ(count("SELECT COUNT(*) FROM integration_inbound_orders WHERE external_order_id = "
                        "'" +
                        id + "' AND status = 'INGESTED'"),
                  rows)
            << c.what;
        EXPECT_EQ(fake.requests_to("ack").size(), acks + (taken ? 1 : 0)) << c.what;
        EXPECT_EQ(fake.requests_to("reject").size(), rejects) << c.what;
        if (!taken) {
            EXPECT_EQ(text("SELECT state || ' ' || device_id || ' ' || IFNULL(last_heartbeat_at, "
                           "'-') FROM integration_connection"),
                      link)
                << c.what << ": no state change";
            EXPECT_EQ(vault.size(), entries) << c.what;
        }
    }
    // The platform offers the orders again, and the desk paired now takes them.
    EXPECT_EQ(connector::worker::pull_orders(with_db, *http, vault, {}).ingested, 3u);
    // One order from the control case and the three that were refused, each stored once.
    EXPECT_EQ(count("orders"), 4);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(Link, RefusedAndLostCalls) {
    // Not paired: nothing is sent.
    EXPECT_EQ(connector::worker::pull_orders(with_db, *http, vault, {}).pulled, 0u);
    EXPECT_TRUE(fake.requests().empty());
    pair();
    // The scripted reply is used up by one request: the pull after it gets the fake's normal
    // answer and brings the link back from OFFLINE.
    fake.script("orders", {500, "busy"});
    EXPECT_EQ(error_text([&] { connector::worker::pull_orders(with_db, *http, vault, {}); }),
              "Connector network error: HTTP 500: busy");
    EXPECT_EQ(state(), "OFFLINE");
    connector::worker::pull_orders(with_db, *http, vault, {});
    EXPECT_EQ(state(), "PAIRED_ONLINE");
    fake.script("orders", {403, "{}"});
    // A 403 is final where a 500 is not: the link becomes REVOKED, the tokens leave the vault and
    // the reason goes into the audit log.
    EXPECT_EQ(error_text([&] { connector::worker::pull_orders(with_db, *http, vault, {}); }),
              "Connector forbidden: DEVICE_REVOKED");
    EXPECT_EQ(state(), "REVOKED");
    EXPECT_EQ(vault.size(), 0u);
    EXPECT_EQ(text("SELECT details_json FROM audit_logs WHERE action = 'CONNECTOR_REVOKED'"),
              R"({"device_id":"D1","reason":"Order pull returned 403 Forbidden"})");
    // REVOKED must outlast a later network failure, or the link would look like one that is merely
    // offline.
    integration::mark_offline(*conn);
    EXPECT_EQ(state(), "REVOKED");

    // A refused refresh token revokes the pairing.
    pair();
    // The expired token makes the pull try a refresh, and the 401 is the answer to that refresh,
    // not to the pull.
    fake.expire_access_token();
    fake.script("refresh", {401, "{}"});
    EXPECT_EQ(error_text([&] { connector::worker::pull_orders(with_db, *http, vault, {}); }),
              "Connector forbidden: Credentials revoked by platform");
    EXPECT_EQ(state(), "REVOKED");
}

TEST_F(Link, TwoRefreshesAtOnceSpendTheSingleUseTokenOnce) {
    pair();
    fake.expire_access_token();
    // Both records are loaded before either refresh starts, so both hold the same expired token,
    // as two calls refused at the same moment would.
    auto first = *integration::load_connector_access(with_db, vault, "r");
    auto second = *integration::load_connector_access(with_db, vault, "r");
    std::vector<std::string> failures;
    std::mutex failures_mutex;
    // An exception that leaves a thread's function ends the program, so failures are collected
    // here, under a mutex because both threads may add one.
    const auto refresh = [&](integration::ConnectorAccess& access) {
        try {
            connector::worker::refresh_access_token(*http, vault, "order pull", with_db, access);
        } catch (const AppError& e) {
            std::lock_guard g(failures_mutex);
            failures.push_back(e.fmt());
        }
    };
    std::thread a([&] { refresh(first); });
    std::thread b([&] { refresh(second); });
    a.join();
    b.join();
    EXPECT_TRUE(failures.empty());
    // Whichever thread comes second must find the token already renewed and take it over. Sending
    // the single-use refresh token again would show up here as a second request.
    EXPECT_EQ(fake.requests_to("refresh").size(), 1u);
    EXPECT_EQ(first.access_token, fake.access_token());
    EXPECT_EQ(second.access_token, fake.access_token());
    EXPECT_EQ(state(), "PAIRED_ONLINE");
    EXPECT_EQ(vault.get(integration::kVaultService, "refresh_token:D1"), fake.refresh_token());
}

// Every secret text that held a token is handed back as its owner left it: zeros. The fake's
// tokens are longer than a string's inline buffer, so each copy is a buffer of its own.
std::atomic<std::size_t> handed_back_bytes{0};
// These two live outside the test because the observer captures nothing, and they are atomic so
// that buffers handed back on different threads can be counted.
std::atomic<bool> handed_back_dirty{false};

// What the fake's tokens all end with: a freed block that holds it held a token.
const std::string kTokenMark = "-beyond-the-inline-buffer";
// The watch's texts, made before it starts (a copy freed inside it would be found).
std::vector<std::string> marks() { return {kTokenMark}; }

TEST_F(Link, TokensLeaveOnlyZerosBehind) {
    pair();
    fake.expire_access_token();  // the pull is refused once, refreshed and sent again
    // Reset after pair(), so only the buffers handed back from here on are judged.
    handed_back_bytes = 0;
    handed_back_dirty = false;
    platform::observe_handed_back([](const char* data, std::size_t size) {
        handed_back_bytes += size;
        for (std::size_t i = 0; i < size; ++i)
            if (data[i] != 0) handed_back_dirty = true;
    });
    // Starts at a value the pull cannot give with nothing queued, so the 0 expected below must
    // come from the call itself.
    std::uint64_t pulled = 99;
    std::vector<std::string> left;
    {
        // The refresh's request and answer bodies, the access records, the vault's answers
        // and the Bearer lines of the calls.
        test_support::FreedMemoryWatch watch(marks());
        // Only the count is kept: the rest of the summary is destroyed at the end of this
        // statement, while the watch is still running.
        pulled = connector::worker::pull_orders(with_db, *http, vault, {}).pulled;
        left = watch.stop();
    }
    // Removed before the checks, so buffers handed back later neither add to the count nor set the
    // flag.
    platform::observe_handed_back(nullptr);
    EXPECT_EQ(pulled, 0u);
    EXPECT_EQ(fake.requests_to("refresh").size(), 1u);
    EXPECT_EQ(fake.requests_to("orders").size(), 2u);
    // Keeps the zero check from passing on nothing: the mark is 25 characters long, so more than
    // 50 bytes must have been handed back.
    EXPECT_GT(handed_back_bytes.load(), 2 * kTokenMark.size());
    EXPECT_FALSE(handed_back_dirty.load());
    EXPECT_EQ(left, std::vector<std::string>{}) << "a token in freed memory";
}

// The pairing answer and a refresh answer that does not decode leave nothing of their tokens in
// the memory the calls hand back.
TEST_F(Link, ThePairingAnswerAndAnUnreadableRefreshLeaveNoTokenBehind) {
    std::vector<std::string> left;
    std::size_t searched = 0;
    {
        test_support::FreedMemoryWatch watch(marks());
        pair();
        left = watch.stop();
        // The number of blocks searched has to be read while the watch still exists, as it ends
        // with this scope.
        searched = watch.blocks();
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "the pairing";
    // An empty result means something only if freed blocks were really searched.
    EXPECT_GT(searched, 0u);
    EXPECT_EQ(state(), "PAIRED_ONLINE");

    fake.expire_access_token();
    // A 200 whose expiresIn is a word where a number is needed, so decoding fails after the tokens
    // have already arrived. Both tokens end with the mark, so a leftover copy of either would be
    // found. The reply is built before the second watch starts, which keeps its temporaries out of
    // the search.
    fake.script("refresh",
                {200, R"({"accessToken":"at-new)" + kTokenMark + R"(","refreshToken":"rt-new)" +
                          kTokenMark + R"(","expiresIn":"soon"})"});
    std::string failure;
    {
        test_support::FreedMemoryWatch watch(marks());
        failure = error_text([&] { connector::worker::pull_orders(with_db, *http, vault, {}); });
        left = watch.stop();
    }
    EXPECT_EQ(failure,
              "Connector pairing failed: Invalid refresh response: error decoding response body");
    EXPECT_EQ(left, std::vector<std::string>{}) << "the refresh answer that did not decode";
    // A refresh answer that cannot be read is not asked for again within the same pull.
    EXPECT_EQ(fake.requests_to("refresh").size(), 1u);
}

TEST(ConnectorWait, IntervalAndHint) {
    struct Case {
        std::optional<std::int64_t> interval;
        std::optional<std::uint64_t> hint;
        std::uint64_t seconds;
    };
    // The interval is held between 1 and 60 seconds, with 5 when there is none, and the hint can
    // only lengthen the wait: 10 with a hint of 30 gives 30, while 10 with a hint of 5 stays 10.
    // Zero and -4 both become 1, so the loop cannot spin without a pause.
    const std::vector<Case> cases{{0, std::nullopt, 1},   {1, std::nullopt, 1},
                                  {61, std::nullopt, 60}, {std::nullopt, std::nullopt, 5},
                                  {10, 30, 30},           {10, 5, 10},
                                  {-4, std::nullopt, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(connector::worker::wait_seconds(c.interval, c.hint), c.seconds)
            << c.interval.value_or(-99);
}

TEST(ConnectorSupervisor, AThrowingCyclePrintsThePanicLineAndTheNextCycleRuns) {
    std::vector<std::string> lines;
    // The console is shared by the whole process and this one refers to the local lines, so it is
    // reset below before lines goes out of scope.
    connector::worker::set_console([&](std::string_view line) { lines.emplace_back(line); });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    int cycles = 0;
    std::uint64_t ticks = 0;
    // Every use of the database fails, so the supervisor has to fall back to its default interval
    // and keep running.
    const integration::WithDb no_db = [](const std::function<void(db::Connection&)>&) {
        throw AppError::Database(core::texts::testing::kAnyEngineWords, "no database");
    };
    test_support::MemoryVault vault;
    // Runs on this thread and returns only once stop is set. The two hooks stand in for the cycle
    // and for one second of waiting, so the test does not really sleep.
    connector::worker::supervise(no_db, stop, connector::transport::new_http_transport(), vault, {},
                                 {[&] {
                                      ++cycles;
                                      if (cycles == 1) throw std::runtime_error("boom");
                                      if (cycles == 2)
                                          throw AppError::ConnectorNetwork(
                                              core::texts::testing::kAnyNetworkWords,
                                              "HTTP 500: busy");
                                      // Set inside the third cycle, after which no wait follows:
                                      // the two waits come after cycles 1 and 2, and 2 x 5 gives
                                      // the 10 ticks.
                                      stop->store(true);
                                  },
                                  [&] { ++ticks; }});
    connector::worker::set_console({});
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(ticks, 10u) << "two waits of 5 s: the interval cannot be read";
    // An exception that is not an AppError gives the fixed panic line without its own text, so
    // "boom" does not appear. An AppError is printed with its message.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Connector worker task panicked; supervisor recovered loop.",
                         "Connector worker cycle error: Connector network error: HTTP 500: busy"}));
}

}  // namespace
