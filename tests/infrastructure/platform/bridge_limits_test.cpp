// The bridge under many connections at once, and against requests shaped to get past its
// Host and Origin checks.

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/platform/bridge.hpp"
#include "infrastructure/platform/bridge_support.hpp"

namespace {

using bridge_support::connect_to;
using bridge_support::FakeInvoker;
using bridge_support::raw_request;
using bridge_support::RawResponse;
using bridge_support::read_response;
using bridge_support::read_until;
using bridge_support::send_all;

// Put into the options by start() and sent back by the tests, in the X-Bridge-Key header for
// commands and in the query string for event streams.
constexpr const char* kKey = "k3y-for-tests";

// Closes every socket it was given when the test ends, however it ends.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
    // Returns the descriptor so that a connect call can be wrapped in place. From here on it is
    // closed by the destructor, and nobody else may close it without taking it out of fds.
    int add(int fd) {
        fds.push_back(fd);
        return fd;
    }
};

// True when the bridge has closed `fd`, false when it was still open after the socket's
// 10-second read limit (or sent something).
bool closed_by_bridge(int fd) {
    char byte;
    const auto n = ::recv(fd, &byte, 1, 0);
    // Zero is an orderly close, and ECONNRESET is what a close looks like when the bridge still
    // had unread bytes. A read that times out fails with another errno and gives false. An answer
    // still waiting would give false as well, so callers read it first.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

class BridgeLimitsTest : public ::testing::Test {
protected:
    void start(bridge::Options options) {
        // Replaces whatever key the caller set, so that the requests built below match.
        options.key = kKey;
        bridge = std::make_unique<bridge::Bridge>(invoker, ctx, options);
        bridge->start();
        // The port is asked for only after start(), and the Host header every request needs is
        // built from it. Tests that use host in their case tables must therefore call start()
        // first.
        port = bridge->port();
        host = fmt::format("127.0.0.1:{}", port);
    }
    void TearDown() override {
        if (bridge) bridge->stop();
    }

    // connection is a complete header line with its \r\n, or empty to leave the connection open
    // after the answer.
    std::string post_text(const std::string& body, const std::string& connection = "") const {
        return fmt::format(
            "POST /invoke/echo HTTP/1.1\r\nHost: {}\r\nX-Bridge-Key: {}\r\n{}"
            "Content-Length: {}\r\n\r\n{}",
            host, kKey, connection, body.size(), body);
    }

    // A stream the bridge has taken on (its first comment read), or -1 with what it answered.
    int open_stream(RawResponse* refused = nullptr) {
        int fd = connect_to(port);
        send_all(fd, fmt::format("GET /events?key={} HTTP/1.1\r\nHost: {}\r\n\r\n", kKey, host));
        std::string seen;
        if (read_until(fd, seen, "\r\n\r\n")) {
            // "HTTP/1.1 " is nine characters long, so the three digits of the status begin at
            // offset 9. What has been read so far stays in seen and is handed to read_response,
            // which would otherwise miss the head of the refusal.
            if (seen.compare(9, 3, "200") == 0 && read_until(fd, seen, ": subscribed")) return fd;
            if (refused != nullptr && seen.compare(9, 3, "200") != 0)
                *refused = read_response(fd, seen);
        }
        ::close(fd);
        return -1;
    }

    // Declared before the bridge that is built from them, so both still exist while it is
    // destroyed.
    FakeInvoker invoker;
    context::AppContext ctx = context::generate_context();
    std::unique_ptr<bridge::Bridge> bridge;
    int port = 0;
    std::string host;
};

TEST_F(BridgeLimitsTest, CommandsAnswerWhileStreamsIdleAndSlowClientsHoldConnections) {
    start({});
    Sockets held;

    std::vector<int> streams;
    // Takes every place there is for streams, so the command further down has to be answered with
    // none of them free.
    for (std::size_t i = 0; i < bridge::kMaxEventStreams; ++i) {
        const int fd = open_stream();
        ASSERT_GE(fd, 0) << "stream " << i << " was not taken on";
        streams.push_back(held.add(fd));
    }

    // Kept alive: one request answered, then nothing more.
    for (int i = 0; i < 64; ++i) {
        const int fd = held.add(connect_to(port));
        send_all(fd, post_text("{}"));
        std::string rest;
        ASSERT_EQ(read_response(fd, rest).status, 200) << "idle connection " << i;
    }

    // Heads sent one byte at a time, a byte to each every 100 ms, for as long as the test runs.
    std::vector<int> slow;
    // Held by the test and not by the thread, so these sockets stay open until after the join.
    for (int i = 0; i < 16; ++i) slow.push_back(held.add(connect_to(port)));
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        const std::string head = post_text(R"({"slow":true})");
        // With a five-digit port the request is 115 bytes, which takes about 11.5 seconds to send
        // at this pace. MSG_NOSIGNAL keeps a connection closed by the bridge from killing the test
        // with SIGPIPE.
        for (std::size_t at = 0; at < head.size() && !done; ++at) {
            for (int fd : slow) ::send(fd, head.data() + at, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The bridge holds every one of them with part of a head before the command goes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bridge->partial_heads() < slow.size() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Between the start of the thread and the join only EXPECT will do. An ASSERT would return
    // with trickle still joinable, and destroying it then calls std::terminate.
    EXPECT_EQ(bridge->partial_heads(), slow.size()) << "the slow connections were not all held";

    const RawResponse r = raw_request(port, post_text(R"({"n":1})", "Connection: close\r\n"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"success":true,"data":{"n":1},"error":null})");

    // The streams kept working through it.
    bridge->emit("after", 1);
    std::string seen;
    // An event ends with a blank line, so this also shows that the whole of it has arrived.
    EXPECT_TRUE(read_until(streams.front(), seen, "event: after\ndata: 1\n\n")) << seen;

    // Set before the join, so the thread stops after its current 100 ms pause and not at the end
    // of the request.
    done = true;
    trickle.join();
}

TEST_F(BridgeLimitsTest, EventStreamsBeyondTheBoundAreRefusedUntilOneCloses) {
    start({});
    Sockets held;
    std::vector<int> streams;
    for (std::size_t i = 0; i < bridge::kMaxEventStreams; ++i) {
        const int fd = open_stream();
        ASSERT_GE(fd, 0) << "stream " << i << " was not taken on";
        streams.push_back(held.add(fd));
    }

    RawResponse refused;
    EXPECT_EQ(open_stream(&refused), -1);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.headers["content-type"], "text/plain");
    EXPECT_EQ(refused.body, "Too many event streams");

    // A client that goes away gives its place back, with no event needed to find out.
    ::close(streams.front());
    // Taken out of held at once, or the destructor would close the number a second time, when it
    // may already belong to another socket. The first entry is the right one because held and
    // streams were filled in the same order.
    held.fds.erase(held.fds.begin());
    int again = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The bridge learns of the close in its own time, so early attempts may still be refused. The
    // 10 seconds bound the wait.
    while (again < 0 && std::chrono::steady_clock::now() < give_up) {
        again = open_stream();
        if (again < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(again, 0) << "the closed stream was never counted down";
    held.add(again);
    EXPECT_EQ(open_stream(), -1) << "the bound holds again once the place is taken";
}

TEST_F(BridgeLimitsTest, ConnectionsThatSendNoWholeRequestInTimeAreClosed) {
    bridge::Options quick;
    // One second is far below the 10-second read limit of the test's own sockets, so a close seen
    // here comes from the bridge and not from the client giving up.
    quick.head_time = std::chrono::seconds(1);
    quick.idle_time = std::chrono::seconds(1);
    start(quick);
    struct Case {
        const char* what;
        std::string sent;
        bool answered_first;  // a whole request goes first and is answered
    };
    const Case cases[] = {
        {"silent after connecting", "", false},
        {"a head never finished", fmt::format("GET / HTTP/1.1\r\nHost: {}\r\nAccept: ", host),
         false},
        {"idle after an answer", post_text("{}"), true},
        {"the next head never finished", post_text("{}") + "GET / HTTP/1.1\r\n", true},
    };
    for (const auto& c : cases) {
        Sockets held;
        const int fd = held.add(connect_to(port));
        // The bridge may close a connection before all of an overlong head is sent.
        ::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
        // The answer has to be read off first, or closed_by_bridge would find its bytes and report
        // the connection as open. In the last case part of a second head goes out in the same send
        // as the first request.
        if (c.answered_first) {
            std::string rest;
            EXPECT_EQ(read_response(fd, rest).status, 200) << c.what;
        }
        EXPECT_TRUE(closed_by_bridge(fd)) << c.what;
    }
}

TEST_F(BridgeLimitsTest, AHeadLongerThanAnyRequestsIsAnswered431AndClosed) {
    start({});
    struct Case {
        const char* what;
        std::string sent;
    };
    std::string many_lines;
    // Each line is 14 characters plus the digits of its number, which makes 106,890 bytes in all.
    // No single line is long, so the bound must hold for the head as a whole.
    for (int i = 0; i < 6000; ++i) many_lines += fmt::format("X-Filler-{}: f\r\n", i);
    const Case cases[] = {
        {"one 100 KB header, the head finished",
         fmt::format("GET / HTTP/1.1\r\nHost: {}\r\nX: {}\r\n\r\n", host,
                     std::string(100 * 1024, 'x'))},
        {"100 KB never finished", "GET / HTTP/1.1\r\nX: " + std::string(100 * 1024, 'x')},
        {"many short lines past the bound",
         fmt::format("POST /invoke/echo HTTP/1.1\r\nHost: {}\r\n{}\r\n", host, many_lines)},
    };
    for (const auto& c : cases) {
        Sockets held;
        const int fd = held.add(connect_to(port));
        // The second case never sends the blank line that ends a head, so the bridge has to answer
        // from the size alone.
        send_all(fd, c.sent);
        std::string rest;
        RawResponse r = read_response(fd, rest);
        EXPECT_EQ(r.status, 431) << c.what;
        EXPECT_EQ(r.headers["connection"], "close") << c.what;
        EXPECT_EQ(r.body, "Request Header Fields Too Large") << c.what;
        EXPECT_TRUE(closed_by_bridge(fd)) << c.what;
    }
    // The third case is a POST to a command, so this shows that it was turned away before any
    // command ran.
    EXPECT_TRUE(invoker.calls().empty());
}

TEST_F(BridgeLimitsTest, KeptAliveAndPipelinedRequestsAreAnsweredInOrder) {
    start({});
    Sockets held;
    const int fd = held.add(connect_to(port));
    const std::string big(300000, 'b');
    const std::string big_body = R"({"s":")" + big + R"("})";
    // Two requests in one send, the first with a body larger than any read of it.
    send_all(fd, post_text(big_body) + post_text(R"({"n":2})"));
    // Shared by all the reads on this connection: bytes of the second answer that arrive with the
    // first are kept here for the next call.
    std::string rest;
    const RawResponse first = read_response(fd, rest);
    const RawResponse second = read_response(fd, rest);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"success":true,"data":{"s":")" + big + R"("},"error":null})");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, R"({"success":true,"data":{"n":2},"error":null})");

    // And one more after a pause, on the same connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send_all(fd, post_text(R"({"n":3})"));
    const RawResponse third = read_response(fd, rest);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, R"({"success":true,"data":{"n":3},"error":null})");
    // Three equal names show only that nothing ran twice or was lost. The order is proved by the
    // bodies, which echo a different value each time.
    EXPECT_EQ(invoker.calls(), (std::vector<std::string>{"echo", "echo", "echo"}));
}

TEST_F(BridgeLimitsTest, HostOrOriginGivenTwiceIsRefused) {
    start({});
    const std::string p = std::to_string(port);
    std::string asset = "/index.html";
    // Picks the last entry that is not the page, so the checks are tried on a plain asset. The
    // page itself is used only if the table holds nothing else.
    for (const auto& e : ctx.assets) {
        if (e.path != "/index.html") asset = std::string(e.path);
    }
    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    // A repeated header is refused for being repeated, even where both copies are equal and would
    // pass alone. Header names match in any case, so "host" counts as a second Host and "ORIGIN"
    // as a second Origin.
    const Case cases[] = {
        {"one Host, one Origin",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n", 200},
        {"the same Host twice", "Host: 127.0.0.1:" + p + "\r\nHost: 127.0.0.1:" + p + "\r\n", 403},
        {"its own Host, then a foreign one",
         "Host: 127.0.0.1:" + p + "\r\nHost: attacker.example:" + p + "\r\n", 403},
        {"Host twice in different cases",
         "Host: 127.0.0.1:" + p + "\r\nhost: localhost:" + p + "\r\n", 403},
        {"the same Origin twice",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
             "\r\nOrigin: http://127.0.0.1:" + p + "\r\n",
         403},
        {"its own Origin, then a foreign one",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
             "\r\nORIGIN: http://attacker.example\r\n",
         403},
    };
    for (const auto& c : cases) {
        // The doubled braces come out of fmt as {}, the two bytes that Content-Length announces.
        // The key is right in every case, so a 403 can only come from the Host and Origin lines.
        const auto command =
            raw_request(port, fmt::format("POST /invoke/echo HTTP/1.1\r\n{}X-Bridge-Key: {}\r\n"
                                          "Content-Length: 2\r\nConnection: close\r\n\r\n{{}}",
                                          c.headers, kKey));
        EXPECT_EQ(command.status, c.status) << "POST: " << c.what;
        const auto page = raw_request(
            port, fmt::format("GET {} HTTP/1.1\r\n{}Connection: close\r\n\r\n", asset, c.headers));
        EXPECT_EQ(page.status, c.status) << "GET " << asset << ": " << c.what;
        if (c.status == 403) {
            EXPECT_EQ(page.body, "Forbidden") << c.what;
        }
    }
    // The first case alone is accepted, so one call in total means that the five refused posts
    // never reached the invoker.
    EXPECT_EQ(invoker.calls(), std::vector<std::string>{"echo"}) << "only the first post";
}

}  // namespace
