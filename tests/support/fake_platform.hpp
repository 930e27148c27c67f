#pragma once
// The online ordering platform as a loopback fake (cpp-httplib on 127.0.0.1, any free port),
// serving the connector interface under a base path. Every request is logged raw; a request
// to another path, with the wrong method, without the current bearer token (none on pairing
// and refresh), without "application/json" or with a body that is not compact JSON counts as
// a violation, which a test checks is empty. Answers come from a script per endpoint, then
// from the defaults: pairing issues tokens, a refresh rotates them (each refresh token works
// once), the order list serves what the test queued until it is answered, the events push
// takes every event, the catalog push takes the menu (answering its own hash and totals) but
// skips the items a test refused, the tables push counts the tables, the owner account is
// accepted.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

struct FakeRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::map<std::string, std::string> headers;
    std::string body;
    int client_port = 0;  // the caller's side of the connection
};

struct FakeAnswer {
    int status = 200;
    std::string body = "{}";
    std::vector<std::pair<std::string, std::string>> headers{};
    bool hold = false;  // answer only once release() is called (or the fake stops)
};

class FakePlatform {
public:
    explicit FakePlatform(std::string base_path = "/api/devu");
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/api/devu"
    std::string base_url() const;

    // Endpoint keys: "pair", "refresh", "heartbeat", "orders", "ack", "reject", "events",
    // "catalog", "tables", "reports", "owner-data/reset", "owner-details", "owner-account",
    // "owner-recovery/verify".
    void script(const std::string& endpoint, FakeAnswer answer);
    // Every later request to the endpoint gets its answer only once release() is called.
    void hold(const std::string& endpoint);
    // Answers every held request; nothing is held afterwards until hold() is called again.
    void release();
    // Returns once `n` requests to the endpoint have come in (false after 30 seconds without).
    bool wait_for(const std::string& endpoint, std::size_t n) const;

    // An order record (JSON text) the order list serves until it is acknowledged or rejected.
    void queue_order(std::string json);
    void add_recovery_code(std::string code);
    // The catalog pushes skip this item ("product" or "category" and its id) with the reason,
    // until forgotten.
    void refuse_catalog_item(std::string kind, std::int64_t id, std::string reason);
    void forget_refusals();

    // Who the fake issues to a pairing.
    std::string tenant_id = "T1";
    std::string device_id = "D1";

    std::vector<FakeRequest> requests() const;
    std::vector<FakeRequest> requests_to(const std::string& endpoint) const;
    std::vector<std::string> violations() const;
    std::string access_token() const;
    std::string refresh_token() const;
    // Makes the current access token stale, so the next bearer call answers 401.
    void expire_access_token();

private:
    struct Handled {
        std::string endpoint;
        FakeAnswer answer;
    };
    Handled handle(const FakeRequest& request);
    Handled answer(const FakeRequest& request);  // under mutex_
    void issue_tokens();

    std::string base_path_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    mutable std::condition_variable logged_;
    std::set<std::string> held_;
    bool release_ = false;
    std::map<std::string, std::deque<FakeAnswer>> scripts_;
    std::vector<FakeRequest> log_;
    std::vector<std::string> endpoints_;  // the endpoint of each logged request
    std::vector<std::string> violations_;
    std::vector<std::pair<std::string, std::string>> orders_;  // external id, JSON text
    std::set<std::string> recovery_codes_;
    struct Refusal {
        std::string kind;
        std::int64_t id;
        std::string reason;
    };
    std::vector<Refusal> refusals_;
    std::string access_;
    std::string refresh_;
    int serial_ = 0;
};

}  // namespace test_support
