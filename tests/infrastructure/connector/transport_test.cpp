// The HTTP transport against the loopback fake platform.

#include "infrastructure/connector/transport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/fake_platform.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace connector::transport;
using test_support::FakeAnswer;
using test_support::FakePlatform;

// Reduces a call to one comparable string: "ok" when it returns, otherwise the formatted AppError.
// An exception of another type is not caught here, so it fails the test instead of passing for an
// expected error.
template <class F>
std::string failure_of(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.fmt();
    }
    return "ok";
}

// googletest builds a new fixture for each test, so request log, scripted answers and poll hint
// start afresh every time. Tests call the transport through http and judge it by what the fake
// recorded or by the error that came back.
class Transport : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after the test body, while the fake still exists, so a violation during any call
        // fails the test even if its own checks passed. A test that sends the fake something
        // outside its rules must clear the flag first.
        if (expect_clean) {
            EXPECT_EQ(fake.violations(), std::vector<std::string>{});
        }
    }
    // Declared before http because members are destroyed in reverse order: the transport goes
    // first, while its server is still there.
    FakePlatform fake;
    std::shared_ptr<ConnectorTransport> http = new_http_transport();
    bool expect_clean = true;
};

// Makes one call per endpoint, then compares the recorded requests with the table by index. Calls
// and table rows must therefore stay in the same order; a new call needs its row at the same
// position.
TEST_F(Transport, EveryEndpointSendsItsMethodTargetHeadersAndBody) {
    const std::string base = fake.base_url();
    // A slash at the end of the base must not double in the target: this call is still expected at
    // /api/devu/connector/pair, and the pull below adds two slashes with the same demand.
    const auto paired = http->pair(base + "/", PairRequestDto{"CODE-1", "fp", "0.1.0"});
    EXPECT_EQ(paired.device_id, "D1");
    const std::string token = fake.access_token();
    // The absent catalog hash is expected in the body as "catalogHash":null, not as a missing key.
    http->heartbeat(base, token, HeartbeatRequestDto{"D1", "0.1.0", std::nullopt, 3});
    http->pull_orders(base + "//", token, 20);
    // An order id has to stay one path segment: "a/b c" is expected as a%2Fb%20c, and ".." in the
    // next call as %2E%2E, since unescaped it would mean the parent path and change the endpoint.
    http->ack_order(base, token, "a/b c", OrderAckRequestDto{7, "ON-7", 950, "PENDING", "PAID"});
    http->reject_order(base, token, "..", OrderRejectRequestDto{"EMPTY_CART", "Cart", false});
    http->push_events(base, token, R"({"events":[]})");
    http->push_catalog(base, token, R"({"categories":[]})");
    http->push_tables(base, token, R"({"tables":[]})");
    fake.add_recovery_code("X");
    http->post_json(base, token, "owner-recovery/verify", R"({"code":"X"})");
    // Read before the call because the expected body below must hold the token that was sent.
    // Refreshing comes last, so every bearer request before it can be checked against the one
    // access token read after pairing.
    const std::string refresh = fake.refresh_token();
    http->refresh_token(base, RefreshTokenRequestDto{refresh, "D1"});

    const auto log = fake.requests();
    // Must be an ASSERT: the loop below indexes log up to the table's size, and a shorter log
    // would be read out of bounds.
    ASSERT_EQ(log.size(), 10u);
    struct Want {
        std::string method, target, body;
        // False for pair and token/refresh, which carry their credential in the body and must send
        // no Authorization header at all.
        bool bearer;
    };
    const std::string p = "/api/devu/connector/";
    const std::vector<Want> want{
        {"POST", p + "pair",
         R"({"pairingCode":"CODE-1","deviceFingerprint":"fp","appVersion":"0.1.0"})", false},
        {"POST", p + "heartbeat",
         R"({"deviceId":"D1","appVersion":"0.1.0","catalogHash":null,"outboxDepth":3})", true},
        {"GET", p + "orders?limit=20", "", true},
        {"POST", p + "orders/a%2Fb%20c/ack",
         R"({"devuOrderId":7,"orderNumber":"ON-7","authoritativeTotalCents":950,"orderStatus":"PENDING","paymentStatus":"PAID"})",
         true},
        {"POST", p + "orders/%2E%2E/reject",
         R"({"errorCode":"EMPTY_CART","message":"Cart","retryable":false})", true},
        {"POST", p + "sync/events", R"({"events":[]})", true},
        {"POST", p + "catalog", R"({"categories":[]})", true},
        {"POST", p + "tables", R"({"tables":[]})", true},
        {"POST", p + "owner-recovery/verify", R"({"code":"X"})", true},
        {"POST", p + "token/refresh", R"({"refreshToken":")" + refresh + R"(","deviceId":"D1"})",
         false},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].target);
        EXPECT_EQ(log[i].method, want[i].method);
        EXPECT_EQ(log[i].target, want[i].target);
        EXPECT_EQ(log[i].body, want[i].body);
        const auto auth = log[i].headers.find("authorization");
        if (want[i].bearer) {
            // Stops the test here when the header is missing, as the next line dereferences the
            // iterator.
            ASSERT_NE(auth, log[i].headers.end());
            EXPECT_EQ(auth->second, "Bearer " + token);
        } else {
            EXPECT_EQ(auth, log[i].headers.end());
        }
        // Compares two truth values, so it checks both directions: a POST must name its content
        // type and the GET, which has no body, must not.
        EXPECT_EQ(log[i].headers.contains("content-type"), want[i].method == "POST");
        EXPECT_FALSE(log[i].headers.contains("accept"));
    }
    EXPECT_EQ(fake.requests_to("ack").size(), 1u);
}

// Runs a table of scripted answers and compares the full error text. The same status reads
// differently per endpoint: 401 is TOKEN_EXPIRED on a pull, PAIRING_CODE_INVALID_OR_EXPIRED on
// pair and REFRESH_TOKEN_EXPIRED on refresh.
TEST_F(Transport, EachAnswerBecomesItsErrorKind) {
    const std::string base = fake.base_url();
    // The lambdas capture by reference and ask for the access token only when called. The table
    // stores copies of them, so base has to outlive the table.
    const auto pull = [&] { http->pull_orders(base, fake.access_token(), 20); };
    const auto pair = [&] { http->pair(base, PairRequestDto{"C", "fp", "0.1.0"}); };
    const auto refresh = [&] { http->refresh_token(base, RefreshTokenRequestDto{"rt", "D1"}); };
    const auto catalog = [&] { http->push_catalog(base, fake.access_token(), "{}"); };
    const auto ack = [&] { http->ack_order(base, fake.access_token(), "A", OrderAckRequestDto{}); };
    const auto post = [&] { http->post_json(base, fake.access_token(), "reports", "{}"); };
    struct Case {
        const char* what;
        std::string endpoint;
        FakeAnswer answer;
        std::function<void()> call;
        std::string text;
    };
    // Spaces between brackets are still a valid empty JSON array, so the 17 MiB answer can only be
    // refused for its size, not for its content.
    const std::string big(17 * 1024 * 1024, ' ');
    // Some rows fix less obvious rules. The 302 is reported with its own body, so the redirect was
    // not followed. An empty 204 on a pull counts as success by status and then fails decoding,
    // while ack accepts 202 with a body that is not JSON. A 5000-byte error body is quoted only up
    // to 4096 bytes.
    const std::vector<Case> cases{
        {"pull 401", "orders", {401, "{}"}, pull, "Connector unauthorized: TOKEN_EXPIRED"},
        {"pull 403", "orders", {403, "{}"}, pull, "Connector forbidden: DEVICE_REVOKED"},
        {"pull 500", "orders", {500, "busy"}, pull, "Connector network error: HTTP 500: busy"},
        {"pull 302",
         "orders",
         {302, "moved", {{"Location", "http://127.0.0.1:1/"}}},
         pull,
         "Connector network error: HTTP 302: moved"},
        {"pull 204 empty",
         "orders",
         {204, ""},
         pull,
         "Connector network error: Invalid pull orders response: error decoding response body"},
        {"pull one object",
         "orders",
         {200, "{}"},
         pull,
         "Connector network error: Invalid pull orders response: error decoding response body"},
        {"pull over 16 MiB",
         "orders",
         {200, "[" + big + "]"},
         pull,
         "Connector network error: Invalid pull orders response: error decoding response body"},
        {"pair 401",
         "pair",
         {401, "{}"},
         pair,
         "Connector unauthorized: PAIRING_CODE_INVALID_OR_EXPIRED"},
        {"pair 403", "pair", {403, "{}"}, pair, "Connector forbidden: DEVICE_FORBIDDEN"},
        {"pair 500", "pair", {500, "busy"}, pair, "Connector pairing failed: HTTP 500: busy"},
        {"pair unreadable",
         "pair",
         {200, "{}"},
         pair,
         "Connector pairing failed: Invalid response body: error decoding response body"},
        {"refresh 401",
         "refresh",
         {401, "{}"},
         refresh,
         "Connector unauthorized: REFRESH_TOKEN_EXPIRED"},
        {"refresh 403", "refresh", {403, "{}"}, refresh, "Connector forbidden: DEVICE_REVOKED"},
        {"refresh 500",
         "refresh",
         {500, "busy"},
         refresh,
         "Connector network error: HTTP 500: busy"},
        {"refresh unreadable",
         "refresh",
         {200, R"({"refreshToken":"r","expiresIn":1})"},
         refresh,
         "Connector pairing failed: Invalid refresh response: error decoding response body"},
        {"catalog 500",
         "catalog",
         {500, "busy"},
         catalog,
         "Connector network error: HTTP 500: busy"},
        {"catalog unreadable",
         "catalog",
         {200, "[]"},
         catalog,
         "Connector network error: Invalid catalog response: error decoding response body"},
        {"ack any 2xx", "ack", {202, "not json"}, ack, "ok"},
        {"post empty 2xx",
         "reports",
         {200, ""},
         post,
         "Connector network error: Invalid response: error decoding response body"},
        {"post {}", "reports", {200, "{}"}, post, "ok"},
        {"a long body is quoted to 4 KiB",
         "catalog",
         {500, std::string(5000, 'x')},
         catalog,
         "Connector network error: HTTP 500: " + std::string(4096, 'x')},
    };
    for (const auto& c : cases) {
        // Scripted directly before its own call, so that each answer meets the request it was
        // written for.
        fake.script(c.endpoint, c.answer);
        EXPECT_EQ(failure_of(c.call), c.text) << c.what;
    }
}

// Covers failures without any HTTP status: an answer that comes too late, a port nobody listens
// on, and a URL that cannot be requested.
TEST_F(Transport, NoAnswerAndNoListener) {
    const auto slow = new_http_transport(TransportOptions{1});
    // A 200 is scripted, yet the call must end as a sending error: the answer is held back until
    // release() and the transport gives up before that.
    fake.script("orders", FakeAnswer{200, "[]", {}, true});
    const std::string text =
        failure_of([&] { slow->pull_orders(fake.base_url(), fake.access_token(), 20); });
    fake.release();
    // Compares only the text up to the port. The closed-port case below checks a whole URL,
    // because there the base is known.
    EXPECT_TRUE(text.starts_with(
        "Connector network error: error sending request for url (http://127.0.0.1:"))
        << text;
    std::string closed;
    {
        // Lives just long enough to hand out an address. After the block its server is gone, so
        // the copied URL points at a port without a listener.
        FakePlatform gone;
        closed = gone.base_url();
    }
    EXPECT_EQ(failure_of([&] { http->pull_orders(closed, "t", 20); }),
              "Connector network error: error sending request for url (" + closed +
                  "/connector/orders?limit=20)");
    // An unsupported scheme fails while the request is being built, hence "builder error" and not
    // the sending error of the cases above.
    EXPECT_TRUE(failure_of([&] {
                    http->pull_orders("ftp://127.0.0.1/x", "t", 20);
                }).starts_with("Connector network error: builder error"));
}

// Surrounding blanks and one leading plus are accepted, and values above 900 are cut to 900;
// whatever is not a whole unsigned number gives 0. The two large values mark the 64-bit edge:
// 18446744073709551615 still fits and becomes 900, one more overflows and becomes 0.
TEST(PollHint, ValuesOfTheHeader) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases{{" 30 ", 30},
                                                                   {"+30", 30},
                                                                   {"0", 0},
                                                                   {"1000", 900},
                                                                   {"-5", 0},
                                                                   {"abc", 0},
                                                                   {"", 0},
                                                                   {"+", 0},
                                                                   {"3.5", 0},
                                                                   {"18446744073709551616", 0},
                                                                   {"18446744073709551615", 900},
                                                                   {"\t12\t", 12},
                                                                   {"1\x01", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_poll_hint(text), value) << text;
}

TEST_F(Transport, TheHintIsKeptAndClearedByThePullAnswers) {
    const std::string base = fake.base_url();
    // Swallows the AppError because the 500 step throws by design and only the hint left behind
    // matters here.
    const auto pull = [&] {
        try {
            http->pull_orders(base, fake.access_token(), 20);
        } catch (const core::AppError&) {
        }
    };
    // The header name is in mixed case here and in lower case below; both must be found, as HTTP
    // header names ignore case.
    fake.script("orders", {200, "[]", {{"X-Talvik-Next-Poll-Seconds", " 30 "}}});
    pull();
    EXPECT_EQ(http->next_poll_hint(), 30u);
    // "abc" parses to 0, which must read back as no hint, replacing the 30 from the previous pull.
    fake.script("orders", {200, "[]", {{"x-talvik-next-poll-seconds", "abc"}}});
    pull();
    EXPECT_EQ(http->next_poll_hint(), std::nullopt);
    // Sets a hint first, so that the following 500 has something to clear. That answer carries 45
    // as well, which shows that the header of a failed pull is not taken over.
    fake.script("orders", {200, "[]", {{"x-talvik-next-poll-seconds", "45"}}});
    pull();
    fake.script("orders", {500, "busy", {{"x-talvik-next-poll-seconds", "45"}}});
    pull();
    EXPECT_EQ(http->next_poll_hint(), std::nullopt);
    fake.script("orders", {200, "[]", {{"x-talvik-next-poll-seconds", "45"}}});
    pull();
    std::string closed;
    {
        FakePlatform gone;
        closed = gone.base_url();
    }
    try {
        http->pull_orders(closed, "t", 20);
    } catch (const core::AppError&) {
    }
    EXPECT_EQ(http->next_poll_hint(), 45u) << "a failure to send keeps the hint";
}

// The fake plays the proxy. The fixture built the transport before these variables were set, so
// the proxy must be looked up after construction for this to pass.
TEST_F(Transport, TheUpperCaseProxyVariableIsUsed) {
    test_support::ScopedEnv lower("http_proxy", std::nullopt);
    test_support::ScopedEnv upper("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(fake.port()));
    test_support::ScopedEnv no_proxy("NO_PROXY", std::nullopt);
    // Names under .invalid never resolve, so a 404 can only have come through the proxy.
    EXPECT_EQ(failure_of([&] { http->pull_orders("http://platform.invalid/api", "t", 20); }),
              "Connector network error: HTTP 404: {}");
    ASSERT_EQ(fake.requests().size(), 1u);
    // A client talking to a proxy sends the absolute URL as its target, not just the path.
    EXPECT_EQ(fake.requests()[0].target, "http://platform.invalid/api/connector/orders?limit=20");
    expect_clean = false;  // the proxied request is no platform path
}

TEST_F(Transport, LoopbackAddressesNeverGoThroughAProxy) {
    FakePlatform proxy;
    const std::string at_proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Every round clears all four and sets one, so a value from the surrounding environment or an
    // earlier round cannot influence the result.
    const std::vector<std::string> variables{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    const std::vector<std::string> bases{
        fake.base_url(), "http://localhost:" + std::to_string(fake.port()) + "/api/devu"};
    // Without this, an exemption already present in the environment could explain the direct route
    // and the test would prove nothing.
    test_support::ScopedEnv no_proxy("NO_PROXY", std::nullopt);
    test_support::ScopedEnv no_proxy_lower("no_proxy", std::nullopt);
    std::size_t pairings = 0;
    for (const auto& variable : {"http_proxy", "HTTP_PROXY", "ALL_PROXY"}) {
        // Holds the variables for one round; destroying the vector at the end of the round ends
        // those settings before the next one begins.
        std::vector<std::unique_ptr<test_support::ScopedEnv>> env;
        for (const auto& v : variables)
            env.push_back(std::make_unique<test_support::ScopedEnv>(
                v, v == variable ? std::optional(at_proxy) : std::nullopt));
        for (const auto& base : bases) {
            EXPECT_EQ(http->pair(base, PairRequestDto{"CODE", "fp", "0.1.0"}).device_id, "D1")
                << variable << " " << base;
            // The counter rises with each pairing, up to 6 for three variables and two bases, so
            // every request is seen to reach the platform itself.
            EXPECT_EQ(fake.requests_to("pair").size(), ++pairings) << variable << " " << base;
        }
    }
    EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
