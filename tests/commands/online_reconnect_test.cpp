// Commands that wait on a platform which does not answer must not hold up the counter: the
// connector only takes the database lock for its own steps, never across a platform call, and
// its waits run on threads of their own, not on the task threads every call starts on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/framework/command_table.hpp"
#include "support/command_calls.hpp"
#include "support/fake_platform.hpp"
#include "support/keyring.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

// A platform that accepts the connection and reads the request, then says nothing until it is
// told to hang up.
class SilentPeer {
public:
    // The port in addr is left at 0, so the kernel picks a free one and getsockname reads it back.
    // The thread starts last, when the socket is already listening and port_ is set.
    SilentPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            throw std::runtime_error("the silent peer cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: hang_up releases a serve() that holds a caller, the shutdown one still in
    // accept, and the listener is closed after the join, when the thread can no longer use it.
    ~SilentPeer() {
        hang_up();
        ::shutdown(listener_, SHUT_RDWR);  // wakes an accept that never got a caller
        thread_.join();
        ::close(listener_);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    std::string base_url() const { return fmt::format("http://127.0.0.1:{}/api/devu", port_); }

    // The head of the first request once it has come in; empty after 30 seconds without one.
    std::string wait_for_request() {
        // The predicate looks at request_ itself, so a request that came in before this call is
        // returned at once and a spurious wake-up is not taken for one.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !request_.empty(); });
        return request_;
    }

    void hang_up() {
        {
            // The flag changes under the mutex, so serve() cannot check it, miss the notification
            // and then sleep on.
            std::lock_guard g(mutex_);
            hang_up_ = true;
        }
        changed_.notify_all();
    }

private:
    // Serves one connection and ends. It publishes the head it read, then keeps the socket open
    // without a word until hang_up().
    void serve() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::string head;
        char buffer[4096];
        // The head can arrive in pieces. Searching the whole text collected so far also finds a
        // blank line split between two reads.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 means the caller closed and a negative value that the read failed; what has come
            // in so far is kept.
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::unique_lock lock(mutex_);
            // An empty request_ means nothing has come yet, so a caller that closed without
            // sending gets a text of its own and wait_for_request need not sit out its 30 seconds.
            request_ = head.empty() ? "<closed>" : head;
            changed_.notify_all();
            // The wait gives up the mutex while it sleeps, which lets wait_for_request read the
            // head and hang_up set the flag.
            changed_.wait(lock, [this] { return hang_up_; });
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string request_;
    bool hang_up_ = false;
    std::thread thread_;
};

// The owner's session makes the platform calls and the cashier's makes the sales. Both tests start
// platform calls without waiting for them, sell something meanwhile, and only then let the
// platform go on.
class ReconnectBesideTheCounter : public test_support::CommandCalls {
protected:
    // Two task threads: fewer than the calls that wait on the platform below.
    ReconnectBesideTheCounter() : CommandCalls(app::command_table(), 2) {}

    void SetUp() override {
        TALVIK_REQUIRE_KEYRING();
        owner = h.session("OWNER");
        cashier = h.session("CASHIER");
        const auto category = test_support::seed_category(*h.conn);
        // Stock is not tracked, so a sale here does not depend on a quantity. The price equals the
        // cash that sale() pays, 2500.
        product = test_support::seed_product(
            *h.conn, category,
            {.name = "كرواسون", .selling_price_cents = 2500, .track_inventory = false});
        // h.session gives back a token and not a user id, so the shift's cashier is looked up by
        // role. With no cashier in users yet the SELECT would find no row and no shift would be
        // opened, hence the session first.
        db::run(*h.conn,
                "INSERT INTO shifts (cashier_id, opened_at, opening_cash_cents, status) "
                "SELECT id, datetime('now'), 20000, 'OPEN' FROM users WHERE role = 'CASHIER'");
    }

    // One piece at 2500 paid with 2500 in cash, sent and waited for. The two tests pass different
    // request ids.
    json sale(const std::string& request_id) {
        return call(
            "complete_sale",
            {{"sessionToken", cashier},
             {"request",
              {{"items", {{{"productId", product}, {"quantity", 1}, {"modifiers", json::array()}}}},
               {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 2500}}}},
               {"clientRequestId", request_id}}}});
    }

    // Kept in the fixture so that an ASSERT that leaves the test early does not destroy the
    // futures along with the test's locals.
    std::vector<std::future<platform::InvokeResult>> pending;
    std::string owner, cashier;
    std::int64_t product = 0;
};

TEST_F(ReconnectBesideTheCounter, ASaleCompletesWhileTheReconnectWaitsOnASilentPlatform) {
    test_support::FakePlatform fake;
    const auto paired = call(
        "connector_pair", {{"sessionToken", owner},
                           {"input", {{"pairingCode", "CODE"}, {"platformUrl", fake.base_url()}}}});
    ASSERT_EQ(paired["success"], true) << paired.dump();
    // Pairing needs a platform that answers, so the fake one does it. The stored address is then
    // switched to the silent peer in the database, and the pairing itself stays as it was.
    SilentPeer silent;
    db::run(*h.conn, "UPDATE integration_connection SET api_base_url = ?1 WHERE id = 1",
            silent.base_url());

    auto reconnect = h.start("connector_reconnect", {{"sessionToken", owner}});
    // rfind from position 0 matches at the start or not at all, so 0 means the request begins with
    // this text. Waiting for it also makes sure the reconnect has reached the platform before the
    // sale starts.
    EXPECT_EQ(silent.wait_for_request().rfind("GET /api/devu/connector/orders?limit=20 ", 0), 0u);

    // The local variable hides the method of the same name even inside its own initialiser, so the
    // call needs this->.
    const auto sale = this->sale("pos-beside-reconnect");
    EXPECT_EQ(sale["success"], true) << sale.dump();
    // The sale answered while the platform still held the reconnect's call.
    EXPECT_NE(reconnect.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the reconnect is still waiting for the platform";

    // Closing the connection with no answer sent is what turns the waiting reconnect into a
    // failure. It comes back as an error of the command, not as a rejected call.
    silent.hang_up();
    const auto failed = test_support::FileRouter::wait(reconnect);
    ASSERT_FALSE(failed.rejected) << failed.body;
    EXPECT_EQ(json::parse(failed.body)["error"]["code"], "CONNECTOR_RECONNECT_FAILED");
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM orders WHERE order_status = 'COMPLETED'"), 1);
}

TEST_F(ReconnectBesideTheCounter, CallsHeldByThePlatformLeaveTheTaskThreadsFree) {
    test_support::FakePlatform fake;
    const auto paired = call(
        "connector_pair", {{"sessionToken", owner},
                           {"input", {{"pairingCode", "CODE"}, {"platformUrl", fake.base_url()}}}});
    ASSERT_EQ(paired["success"], true) << paired.dump();
    // Gives the flush something to send, since the test waits for a request at the events
    // endpoint.
    db::run(*h.conn,
            "INSERT INTO cloud_sync_outbox (entity_type, entity_id, action, payload_json) "
            "VALUES ('ORDER', 'A-1', 'ORDER_RECEIVED_ACK', '{}')");
    struct Case {
        std::string command;
        json args;
        std::string endpoint;
        std::size_t reaching;  // the flushes and the catalog pushes go one at a time
    };
    // Three calls of each command make fifteen, of which 3 + 1 + 1 + 3 + 3 = 11 reach the platform
    // while it holds its answers. The other two flushes and two catalog pushes wait behind the
    // first of their kind.
    const std::vector<Case> cases{
        {"connector_reconnect", {{"sessionToken", owner}}, "orders", 3},
        {"connector_flush_outbox", {{"sessionToken", owner}}, "events", 1},
        {"connector_sync_catalog", {{"sessionToken", owner}, {"force", true}}, "catalog", 1},
        {"connector_sync_tables", {{"sessionToken", owner}}, "tables", 3},
        {"connector_set_owner_account",
         {{"sessionToken", owner}, {"email", "owner@cafe.example"}, {"password", "long enough"}},
         "owner-account",
         3},
    };
    for (const auto& c : cases) {
        // The endpoint is held before its calls start, or a quick one could be answered before the
        // hold.
        fake.hold(c.endpoint);
        for (int i = 0; i < 3; ++i) pending.push_back(h.start(c.command, c.args));
    }
    // Runs only when an assertion below fails, as the streamed message is not evaluated otherwise.
    const auto heard = [&] {
        std::string targets;
        for (const auto& r : fake.requests()) targets += r.method + " " + r.target + "\n";
        return targets;
    };
    // All fifteen calls are started before the first wait, so this point is reached with the
    // different commands waiting side by side.
    for (const auto& c : cases)
        ASSERT_TRUE(fake.wait_for(c.endpoint, c.reaching)) << c.command << "; heard:\n" << heard();

    // Each call waits at most 30 s for its answer: the counter answers while all fifteen wait.
    EXPECT_EQ(sale("pos-beside-held-calls")["success"], true);
    EXPECT_EQ(call("get_order_inbox", {{"sessionToken", cashier}})["success"], true);
    // A wait of zero seconds just asks whether the answer is there. Asked after the sale and the
    // inbox have replied, it shows that both got through while the platform calls were still open.
    for (auto& answer : pending)
        EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    fake.release();
    // The calls were pushed in threes, so i / 3 finds the case again: call 7 gives 2, the catalog
    // push.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto r = test_support::FileRouter::wait(pending[i]);
        EXPECT_FALSE(r.rejected) << cases[i / 3].command << ": " << r.body;
        // The body of a rejected call need not be JSON. The left side of the || keeps it from
        // being parsed, and the check above has already reported it.
        EXPECT_TRUE(r.rejected || json::parse(r.body)["success"] == true)
            << cases[i / 3].command << ": " << r.body;
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace
