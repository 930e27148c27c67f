/*
 * Runs the bridge on a loopback port and checks what comes back over real sockets for commands,
 * pages, assets and events, then how the key, the address and the command line are settled. The
 * fixture starts a new bridge for each test, with a fixed key, and its helpers write whole
 * requests by hand, so a test controls the Host, Origin and key headers exactly. Behind the bridge
 * a FakeInvoker records the command names and body texts that got through. That record tells a
 * request refused by the bridge, which leaves no trace, from one refused further in.
 */
#include "infrastructure/platform/bridge.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "infrastructure/platform/bridge_support.hpp"

namespace {

using bridge_support::connect_to;
using bridge_support::FakeInvoker;
using bridge_support::raw_request;
using bridge_support::RawResponse;
using bridge_support::read_until;
using bridge_support::send_all;

class BridgeTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so port and host can be filled in only after
    // start().
    void SetUp() override {
        bridge =
            std::make_unique<bridge::Bridge>(invoker, ctx, bridge::Options{0, "k3y-for-tests"});
        bridge->start();
        port = bridge->port();
        host = fmt::format("127.0.0.1:{}", port);
    }
    // StopEndsOpenStreams has already stopped the bridge when this runs, so stop() has to bear a
    // second call.
    void TearDown() override { bridge->stop(); }

    // Each line in extra_headers must bring its own CRLF, since the text is spliced in between
    // Host and Content-Type. Passing an argument replaces the key header, so "" sends no key at
    // all. Without "Connection: close" raw_request, which reads to the end of the stream, could
    // sit in recv until its 10 second timeout.
    RawResponse post(const std::string& command, const std::string& body,
                     const std::string& extra_headers = "X-Bridge-Key: k3y-for-tests\r\n") {
        return raw_request(port,
                           fmt::format("POST /invoke/{} HTTP/1.1\r\nHost: {}\r\n{}"
                                       "Content-Type: application/json\r\nContent-Length: {}\r\n"
                                       "Connection: close\r\n\r\n{}",
                                       command, host, extra_headers, body.size(), body));
    }

    // Sends no key by itself; a test that wants one puts it into the target's query or into the
    // headers.
    RawResponse get(const std::string& target, const std::string& headers = "") {
        return raw_request(
            port, fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\n{}Connection: close\r\n\r\n", target,
                              host, headers));
    }

    // Members are destroyed in reverse order, so the invoker and ctx, both handed to the bridge,
    // outlive it. The invoker's destructor joins the worker threads that run the callbacks.
    FakeInvoker invoker;
    context::AppContext ctx = context::generate_context();
    std::unique_ptr<bridge::Bridge> bridge;
    int port = 0;
    std::string host;
};

TEST_F(BridgeTest, CommandRoundTrip) {
    // The arguments pass through nlohmann::json, which sorts its keys, so "sessionToken","n" comes
    // back as "n","sessionToken". The envelope around them is an ordered_json and keeps success,
    // data, error.
    auto r = post("echo", R"({"sessionToken":"t","n":1})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_EQ(r.body, R"({"success":true,"data":{"n":1,"sessionToken":"t"},"error":null})");

    // An empty body counts as an empty argument object, not as bad JSON.
    auto empty = post("echo", "");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, R"({"success":true,"data":{},"error":null})");

    // Percent-escapes in the name reach the router decoded.
    EXPECT_EQ(post("ec%68o", "{}").status, 200);
    // The third entry was sent as ec%68o; %68 is "h", so the invoker sees plain "echo".
    EXPECT_EQ(invoker.calls(), (std::vector<std::string>{"echo", "echo", "echo"}));
}

TEST_F(BridgeTest, RejectedCallIsPlainText400) {
    auto r = post("Get_Database_Health", "{}");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.headers["content-type"], "text/plain");
    EXPECT_EQ(r.body, "Command Get_Database_Health not found");

    // The body reaches the router's reader as sent; what it refuses is refused the same way.
    auto bad = post("echo", "{not json");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.headers["content-type"], "text/plain");
    // Only the start is compared, which leaves the wording of the parse error open.
    EXPECT_TRUE(bad.body.starts_with("invalid args for command `echo`")) << bad.body;
    // FakeInvoker notes the text before the base class parses it, and the name only once invoke()
    // is reached. So "{not json" shows up among the texts while its "echo" is absent from the
    // calls.
    EXPECT_EQ(invoker.texts(), (std::vector<std::string>{"{}", "{not json"}));
    EXPECT_EQ(invoker.calls(), std::vector<std::string>{"Get_Database_Health"});
}

TEST_F(BridgeTest, CommandsAndEventsNeedTheKey) {
    struct Case {
        const char* what;
        std::string headers;
    };
    // The wrong key begins with the whole right one, so a comparison that stops at the end of the
    // real key would let it in. The last case rules out a comparison that ignores case.
    const Case cases[] = {
        {"no key", ""},
        {"wrong key", "X-Bridge-Key: k3y-for-tests-not\r\n"},
        {"empty key", "X-Bridge-Key: \r\n"},
        {"key in the wrong case", "X-Bridge-Key: K3Y-FOR-TESTS\r\n"},
    };
    for (const auto& c : cases) {
        auto r = post("echo", "{}", c.headers);
        EXPECT_EQ(r.status, 401) << c.what;
    }
    EXPECT_TRUE(invoker.calls().empty()) << "no refused call may reach the router";

    // For these requests the key travels in the query instead of in a header.
    EXPECT_EQ(get("/events").status, 401);
    EXPECT_EQ(get("/events?key=wrong").status, 401);
    // The page itself may be fetched without a key, but not with a wrong one.
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(get("/?key=wrong").status, 401);
    EXPECT_EQ(get("/?key=k3y-for-tests").status, 200);
}

TEST_F(BridgeTest, OnlyItsOwnHostAndOriginAreServed) {
    struct Case {
        std::string host;
        std::string origin;  // empty: no Origin header
        int status;
    };
    const std::string p = std::to_string(port);
    const Case cases[] = {
        {"127.0.0.1:" + p, "", 200},
        {"localhost:" + p, "", 200},
        {"127.0.0.1:" + p, "http://127.0.0.1:" + p, 200},
        {"localhost:" + p, "http://localhost:" + p, 200},
        {"127.0.0.1:" + p, "http://localhost:" + p, 200},
        {"127.0.0.1", "", 403},
        {"127.0.0.1:" + std::to_string(port + 1), "", 403},
        {"attacker.example:" + p, "", 403},
        {"127.0.0.1.attacker.example:" + p, "", 403},
        {"127.0.0.1:" + p, "http://attacker.example", 403},
        {"127.0.0.1:" + p, "http://127.0.0.1:" + std::to_string(port + 1), 403},
        {"127.0.0.1:" + p, "https://127.0.0.1:" + p, 403},
        {"127.0.0.1:" + p, "null", 403},
    };
    // Each case is tried on a command, the page and the event stream, so the rule has to hold on
    // all three routes.
    for (const auto& c : cases) {
        const std::string origin = c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n";
        const std::string body = "{}";
        auto command = raw_request(
            port, fmt::format(
                      "POST /invoke/echo HTTP/1.1\r\nHost: {}\r\n{}X-Bridge-Key: k3y-for-tests\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                      c.host, origin, body.size(), body));
        EXPECT_EQ(command.status, c.status) << "POST Host " << c.host << " Origin " << c.origin;
        auto page = raw_request(
            port, fmt::format("GET / HTTP/1.1\r\nHost: {}\r\n{}Connection: close\r\n\r\n", c.host,
                              origin));
        EXPECT_EQ(page.status, c.status) << "GET Host " << c.host << " Origin " << c.origin;
        auto events = raw_request(
            port,
            fmt::format("GET /events?key=wrong HTTP/1.1\r\nHost: {}\r\n{}Connection: close\r\n\r\n",
                        c.host, origin));
        // The key is wrong on purpose. An accepted Host and Origin then gives 401, a refused one
        // 403, which shows that they are judged before the key. It also keeps the request from
        // opening a stream that would not end.
        EXPECT_EQ(events.status, c.status == 200 ? 401 : 403) << "events Host " << c.host;
    }
    // A missing Host is refused like a wrong one.
    auto no_host = raw_request(port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(no_host.status, 403);
    // Five accepted cases with one post each make 5; the page and event requests invoke nothing.
    EXPECT_EQ(invoker.calls().size(), 5u) << "only the accepted posts reach the router";
}

TEST_F(BridgeTest, ServesThePageAsTheWindowDoes) {
    const std::string policy = ctx.content_security_policy;
    const std::string own = "http://" + host;

    // A path that matches no asset, such as /orders or /favicon.svg, gets the page with status 200
    // rather than a 404. %69 is "i", so the last target is /index.html once decoded.
    for (const char* target : {"/", "/?key=k3y-for-tests", "/index.html", "/orders", "/assets/",
                               "/favicon.svg", "/%69ndex.html"}) {
        auto r = get(target);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.headers["content-type"], "text/html") << target;
        EXPECT_EQ(r.headers["content-security-policy"], policy) << target;
        EXPECT_EQ(r.headers["access-control-allow-origin"], own) << target;
        EXPECT_NE(r.body.find("<title>TALVIK Café - POS</title>"), std::string::npos) << target;
    }
    for (const auto& e : ctx.assets) {
        // The page is left out because it carries the policy header, which the other assets must
        // lack.
        if (e.path == "/index.html") continue;
        auto r = get(std::string(e.path));
        EXPECT_EQ(r.status, 200) << e.path;
        EXPECT_EQ(r.headers.count("content-security-policy"), 0u) << e.path;
        EXPECT_EQ(r.body, assets::decompress(e)) << e.path;
    }
}

// A browser that takes br is sent the stored bytes as they are, never compressed again on the
// way; every other client the plain file, never an encoding it did not ask for.
TEST_F(BridgeTest, ServesTheStoredBrotliToAClientThatTakesIt) {
    struct Case {
        const char* accept_encoding;
        bool brotli;
    };
    // "br;q=0" names the encoding only to refuse it, so searching the header for "br" is not
    // enough.
    const Case cases[] = {
        {"Accept-Encoding: gzip, deflate, br, zstd\r\n", true},
        {"Accept-Encoding: br\r\n", true},
        {"", false},
        {"Accept-Encoding: gzip, deflate\r\n", false},
        {"Accept-Encoding: gzip, br;q=0\r\n", false},
    };
    for (const auto& c : cases) {
        for (const auto& e : ctx.assets) {
            auto r = get(std::string(e.path), c.accept_encoding);
            // The size is passed because compressed bytes may contain zeros, where a plain C
            // string would end.
            const std::string stored(reinterpret_cast<const char*>(e.compressed),
                                     e.compressed_size);
            EXPECT_EQ(r.status, 200) << e.path << " " << c.accept_encoding;
            // Vary is expected on the plain answer too; without it a cache could hand one client's
            // encoding to another.
            EXPECT_EQ(r.headers["vary"], "Accept-Encoding") << e.path;
            if (c.brotli) {
                EXPECT_EQ(r.headers["content-encoding"], "br")
                    << e.path << " " << c.accept_encoding;
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary body.
                EXPECT_TRUE(r.body == stored) << e.path << " " << c.accept_encoding;
            } else {
                EXPECT_EQ(r.headers.count("content-encoding"), 0u)
                    << e.path << " " << c.accept_encoding;
                EXPECT_TRUE(r.body == assets::decompress(e)) << e.path << " " << c.accept_encoding;
            }
        }
    }
}

TEST_F(BridgeTest, EventsReachEveryOpenStream) {
    auto open_stream = [&] {
        int fd = connect_to(port);
        send_all(fd,
                 fmt::format("GET /events?key=k3y-for-tests HTTP/1.1\r\nHost: {}\r\n\r\n", host));
        return fd;
    };

    int a = open_stream();
    int b = open_stream();
    std::string seen_a, seen_b;
    // Both greetings must arrive before the first emit, so that both streams are open when the
    // events go out.
    ASSERT_TRUE(read_until(a, seen_a, ": subscribed"));
    ASSERT_TRUE(read_until(b, seen_b, ": subscribed"));
    EXPECT_NE(seen_a.find("Content-Type: text/event-stream"), std::string::npos) << seen_a;

    bridge->emit("inbound-order-received",
                 nlohmann::ordered_json{{"orderNumber", "ON-7"}, {"totalCents", 1250}});
    // A payload written as text keeps its key order.
    bridge->emit_text("inbound-order-received",
                      R"({"orderNumber":"ON-8","externalOrderId":"A-8"})");
    // The string is sent as JSON, so its newline becomes the two characters \n and the data stays
    // on one line; a raw newline would break the event's framing.
    bridge->emit("second", "line1\nline2");
    const std::string first =
        "event: inbound-order-received\ndata: {\"orderNumber\":\"ON-7\",\"totalCents\":1250}\n\n";
    const std::string as_written =
        "event: inbound-order-received\ndata: {\"orderNumber\":\"ON-8\",\"externalOrderId\":\"A-8\"}"
        "\n\n";
    const std::string second = "event: second\ndata: \"line1\\nline2\"\n\n";
    // "second" was emitted last, so once it has arrived the earlier events should already be in
    // the text read so far.
    EXPECT_TRUE(read_until(a, seen_a, second)) << seen_a;
    EXPECT_TRUE(read_until(b, seen_b, second)) << seen_b;
    // A missing event fails here as well: find() then returns npos, the largest value, which is
    // not less than any position.
    EXPECT_LT(seen_a.find(first), seen_a.find(second));
    EXPECT_LT(seen_a.find(as_written), seen_a.find(second));
    EXPECT_NE(seen_b.find(first), std::string::npos);

    // A stream that went away does not hold up the others, nor the stop.
    ::close(b);
    bridge->emit("third", nullptr);
    EXPECT_TRUE(read_until(a, seen_a, "event: third\ndata: null\n\n"));
    ::close(a);
}

TEST_F(BridgeTest, StopEndsOpenStreams) {
    int fd = connect_to(port);
    send_all(fd, fmt::format("GET /events?key=k3y-for-tests HTTP/1.1\r\nHost: {}\r\n\r\n", host));
    char buf[4096];
    // Having read some bytes proves that the stream is open before stop() is called.
    ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    // stop() returns with the stream's thread joined, and the client reads the end of it.
    bridge->stop();
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
}

TEST(BridgeSetup, AddressKeyAndPort) {
    FakeInvoker invoker;
    const context::AppContext ctx = context::generate_context();
    bridge::Bridge b(invoker, ctx, {});
    b.start();
    EXPECT_GT(b.port(), 0);
    // 64 hex digits stand for 32 bytes.
    EXPECT_TRUE(std::regex_match(b.key(), std::regex("[0-9a-f]{64}"))) << b.key();
    EXPECT_EQ(b.address(), fmt::format("http://127.0.0.1:{}/?key={}", b.port(), b.key()));

    // A port in use cannot be taken a second time.
    bridge::Bridge clash(invoker, ctx, bridge::Options{b.port(), ""});
    // The second bridge is built outside the check, so the error must come from start(), not from
    // the constructor.
    EXPECT_THROW(clash.start(), std::runtime_error);
    b.stop();
}

TEST(BridgeSetup, KeyFromEnvironmentOrRandom) {
    ::setenv("TALVIK_BRIDGE_KEY", "fixed-key", 1);
    // A key from the environment is taken as it is, without the length or hex form of a random
    // one.
    EXPECT_EQ(bridge::choose_key(), "fixed-key");
    ::setenv("TALVIK_BRIDGE_KEY", "", 1);
    // An empty variable counts as unset and gives a random key, not an empty one.
    const std::string a = bridge::choose_key();
    ::unsetenv("TALVIK_BRIDGE_KEY");
    const std::string b = bridge::choose_key();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(b.size(), 64u);
    // Two random keys in one process must differ, so the key is drawn anew on each call.
    EXPECT_NE(a, b);
}

TEST(BridgeSetup, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        bool serve;
        int port;
    };
    // The options may come in either order, but --port without --serve is refused. 65535 is the
    // highest port and 65536 one too many; "80x" starts with a number, so the whole word has to be
    // read, not just its leading digits.
    const Case cases[] = {
        {{"talvik"}, true, false, 0},
        {{"talvik", "--serve"}, true, true, 0},
        {{"talvik", "--serve", "--port", "8123"}, true, true, 8123},
        {{"talvik", "--port", "0", "--serve"}, true, true, 0},
        {{"talvik", "--serve", "--port", "65535"}, true, true, 65535},
        {{"talvik", "--serve", "--port"}, false, false, 0},
        {{"talvik", "--serve", "--port", "65536"}, false, false, 0},
        {{"talvik", "--serve", "--port", "-1"}, false, false, 0},
        {{"talvik", "--serve", "--port", "80x"}, false, false, 0},
        {{"talvik", "--port", "8123"}, false, false, 0},
        {{"talvik", "--verbose"}, false, false, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = fmt::format("{}", fmt::join(c.args, " "));
        if (!c.ok) {
            // Unlike the argv of main, this array has no null pointer after its last entry, so the
            // parser must keep to the count. With "--port" as the last word, reading on for its
            // value would run past the end.
            EXPECT_THROW(bridge::parse_command_line(static_cast<int>(c.args.size()), c.args.data()),
                         std::invalid_argument)
                << shown;
            continue;
        }
        auto line = bridge::parse_command_line(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(line.serve, c.serve) << shown;
        EXPECT_EQ(line.port, c.port) << shown;
    }
}

}  // namespace
