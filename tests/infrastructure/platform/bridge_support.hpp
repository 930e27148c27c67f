#pragma once
// What the bridge tests share: an invoker that answers like the router, and HTTP over raw
// sockets, so that a test writes exactly the bytes it means (headers twice, a head cut short).

#include <arpa/inet.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/platform/invoke.hpp"

namespace bridge_support {

// Answers like the router would, from a thread of its own: "echo" replies with its arguments
// inside an envelope, every other name is refused.
class FakeInvoker : public platform::Invoker {
public:
    ~FakeInvoker() override {
        std::lock_guard lock(mutex_);
        for (auto& t : workers_) t.join();
    }

    void invoke(const std::string& command, nlohmann::json args,
                platform::InvokeCallback done) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(command);
        workers_.emplace_back([command, args = std::move(args), done = std::move(done)] {
            if (command == "echo") {
                done({false,
                      nlohmann::ordered_json{{"success", true}, {"data", args}, {"error", nullptr}}
                          .dump()});
            } else {
                done({true, fmt::format("Command {} not found", command)});
            }
        });
    }

    void invoke_text(const std::string& command, std::string_view args_text,
                     platform::InvokeCallback done) override {
        {
            std::lock_guard lock(mutex_);
            texts_.emplace_back(args_text);
        }
        platform::Invoker::invoke_text(command, args_text, std::move(done));
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> texts_;
    std::vector<std::thread> workers_;
};

struct RawResponse {
    int status = 0;                              // 0: no whole head arrived
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Every read on the socket gives up after 10 seconds, so that a bridge that never answers
// fails the test instead of hanging it.
inline int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

inline void send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        auto n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        sent += static_cast<std::size_t>(n);
    }
}

inline RawResponse parse_response(const std::string& raw) {
    RawResponse r;
    auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) return r;
    std::string head = raw.substr(0, head_end);
    r.body = raw.substr(head_end + 4);
    std::size_t line_end = head.find("\r\n");
    r.status = std::stoi(head.substr(9, 3));
    while (line_end != std::string::npos) {
        std::size_t next = head.find("\r\n", line_end + 2);
        std::string line = head.substr(
            line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        line_end = next;
    }
    return r;
}

// Reads until `needle` has arrived (or the stream ends) and tells whether it did.
inline bool read_until(int fd, std::string& seen, const std::string& needle) {
    char buf[4096];
    while (seen.find(needle) == std::string::npos) {
        auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen.find(needle) != std::string::npos;
}

// One answer with a Content-Length from a connection that stays open; `rest` keeps what
// arrived beyond it.
inline RawResponse read_response(int fd, std::string& rest) {
    if (!read_until(fd, rest, "\r\n\r\n")) return {};
    const std::size_t head_end = rest.find("\r\n\r\n") + 4;
    RawResponse r = parse_response(rest.substr(0, head_end));
    const std::size_t length = std::stoul(r.headers["content-length"]);
    std::string body = rest.substr(head_end);
    char buf[65536];
    while (body.size() < length) {
        auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return {};
        body.append(buf, static_cast<std::size_t>(n));
    }
    rest = body.substr(length);
    r.body = body.substr(0, length);
    return r;
}

// One request exactly as written (the bridge is asked to close afterwards), and the whole answer.
inline RawResponse raw_request(int port, const std::string& request) {
    int fd = connect_to(port);
    send_all(fd, request);
    std::string raw;
    char buf[65536];
    for (;;) {
        auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_response(raw);
}

}  // namespace bridge_support
