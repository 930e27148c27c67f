#include "infrastructure/platform/bridge.hpp"

#include <fmt/core.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bridge {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr auto kKeepAliveComment = std::chrono::seconds(15);
constexpr std::size_t kMaxBody = 64u * 1024u * 1024u;
constexpr std::size_t kAnswerThreads = 16;

bool same_secret(const std::string& given, const std::string& key) {
    return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

void plain(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

std::string one_line(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

struct Subscriber {
    std::deque<std::string> pending;
};

}  // namespace

struct Bridge::Impl {
    Impl(platform::Invoker& inv, const context::AppContext& c, Options o)
        : invoker(inv), ctx(c), requested_port(o.port), key(o.key.empty() ? choose_key() : o.key) {}

    platform::Invoker& invoker;
    const context::AppContext& ctx;
    int requested_port;
    std::string key;
    int port = 0;

    httplib::Server server;
    std::thread listener;

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::atomic<bool> listen_ended = false;
    bool stopping = false;
    std::vector<std::shared_ptr<Subscriber>> subscribers;

    bool own_host(const std::string& host) const {
        return host == fmt::format("127.0.0.1:{}", port) ||
               host == fmt::format("localhost:{}", port);
    }

    bool own_origin(const std::string& origin) const {
        return origin == fmt::format("http://127.0.0.1:{}", port) ||
               origin == fmt::format("http://localhost:{}", port);
    }

    httplib::Server::HandlerResponse screen(const httplib::Request& req,
                                            httplib::Response& res) const {
        if (!own_host(req.get_header_value("Host")) ||
            (req.has_header("Origin") && !own_origin(req.get_header_value("Origin")))) {
            plain(res, 403, "Forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void invoke(const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(req.get_header_value("X-Bridge-Key"), key)) {
            plain(res, 401, "Unauthorized");
            return;
        }
        auto reply = std::make_shared<std::promise<platform::InvokeResult>>();
        auto answered = reply->get_future();
        try {
            // The body goes to the router as sent: its reader is the one that judges it.
            invoker.invoke_text(req.matches[1].str(), req.body,
                                [reply](platform::InvokeResult r) { reply->set_value(std::move(r)); });
        } catch (const std::exception& e) {
            plain(res, 500, e.what());
            return;
        }
        platform::InvokeResult result = answered.get();
        if (result.rejected) {
            plain(res, 400, result.body);
        } else {
            res.status = 200;
            res.set_content(result.body, "application/json");
        }
    }

    void events(const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(req.get_param_value("key"), key)) {
            plain(res, 401, "Unauthorized");
            return;
        }
        auto sub = std::make_shared<Subscriber>();
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                plain(res, 503, "Stopping");
                return;
            }
            // The first bytes tell the client that its subscription is in place.
            sub->pending.emplace_back(": subscribed\n\n");
            subscribers.push_back(sub);
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sub](std::size_t, httplib::DataSink& sink) {
                std::string chunk;
                {
                    std::unique_lock lock(mutex);
                    changed.wait_for(lock, kKeepAliveComment,
                                     [&] { return stopping || !sub->pending.empty(); });
                    if (stopping) return false;
                    if (sub->pending.empty()) chunk = ": keep-alive\n\n";
                    while (!sub->pending.empty()) {
                        chunk += sub->pending.front();
                        sub->pending.pop_front();
                    }
                }
                return sink.write(chunk.data(), chunk.size());
            },
            [this, sub](bool) {
                std::lock_guard lock(mutex);
                std::erase(subscribers, sub);
            });
    }

    void page(const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("key") && !same_secret(req.get_param_value("key"), key)) {
            plain(res, 401, "Unauthorized");
            return;
        }
        // The target as sent: the asset lookup decodes escapes itself, exactly once.
        const std::string origin = "http://" + req.get_header_value("Host");
        std::optional<assets::Response> found;
        try {
            found = assets::answer(ctx.assets, req.target, origin, ctx.content_security_policy);
        } catch (const std::exception& e) {
            plain(res, 500, e.what());
            return;
        }
        if (!found) {
            plain(res, 404, "Not Found");
            return;
        }
        for (const auto& [name, value] : found->headers) res.set_header(name, value);
        res.status = 200;
        res.set_content(std::move(found->body), found->content_type);
    }

    void emit(const std::string& name, const nlohmann::json& payload) {
        const std::string message =
            fmt::format("event: {}\ndata: {}\n\n", one_line(name),
                        payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        std::lock_guard lock(mutex);
        for (const auto& sub : subscribers) sub->pending.push_back(message);
        changed.notify_all();
    }
};

Bridge::Bridge(platform::Invoker& invoker, const context::AppContext& ctx, Options options)
    : impl_(std::make_unique<Impl>(invoker, ctx, std::move(options))) {}

Bridge::~Bridge() { stop(); }

void Bridge::start() {
    Impl& im = *impl_;
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    im.server.new_task_queue = [] { return new httplib::ThreadPool(kAnswerThreads); };
    im.server.set_payload_max_length(kMaxBody);
    im.server.set_keep_alive_timeout(2);
    im.server.set_keep_alive_max_count(100);
    // An answer goes out as head and body; without this, Nagle holds the body until the
    // client's delayed acknowledgement (tens of milliseconds per call).
    im.server.set_tcp_nodelay(true);
    // SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second process
    // listen on the same port and take a share of the requests, keys included.
    im.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    im.server.set_pre_routing_handler(
        [&im](const httplib::Request& req, httplib::Response& res) { return im.screen(req, res); });
    im.server.Post(R"(/invoke/([^/]+))", [&im](const httplib::Request& req,
                                               httplib::Response& res) { im.invoke(req, res); });
    im.server.Get("/events", [&im](const httplib::Request& req, httplib::Response& res) {
        im.events(req, res);
    });
    im.server.Get(
        ".*", [&im](const httplib::Request& req, httplib::Response& res) { im.page(req, res); });

    int bound = -1;
    if (im.requested_port == 0) {
        bound = im.server.bind_to_any_port(kLoopback);
    } else if (im.server.bind_to_port(kLoopback, im.requested_port)) {
        bound = im.requested_port;
    }
    if (bound <= 0) {
        throw std::runtime_error(
            fmt::format("cannot listen on {}:{}", kLoopback, im.requested_port));
    }
    im.port = bound;
    {
        std::lock_guard lock(im.mutex);
        im.started = true;
    }
    im.listener = std::thread([&im] {
        im.server.listen_after_bind();
        im.listen_ended = true;
    });
    // httplib's stop() only takes effect once its loop runs; wait for that, so that a stop
    // right after the start cannot be lost.
    while (!im.server.is_running() && !im.listen_ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Bridge::stop() {
    Impl& im = *impl_;
    {
        std::lock_guard lock(im.mutex);
        if (!im.started || im.stopping) return;
        im.stopping = true;
    }
    im.changed.notify_all();
    im.server.stop();
    if (im.listener.joinable()) im.listener.join();
}

void Bridge::wait() {
    Impl& im = *impl_;
    std::unique_lock lock(im.mutex);
    im.changed.wait(lock, [&] { return im.stopping; });
}

int Bridge::port() const { return impl_->port; }
const std::string& Bridge::key() const { return impl_->key; }
std::string Bridge::address() const {
    return fmt::format("http://{}:{}/?key={}", kLoopback, impl_->port, impl_->key);
}

void Bridge::emit(const std::string& name, const nlohmann::json& payload) {
    impl_->emit(name, payload);
}
void Bridge::set_window_title(const std::string&, const std::string&) {}

std::string random_key() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for the bridge key");
    std::string hex;
    hex.reserve(sizeof bytes * 2);
    for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
    return hex;
}

std::string choose_key() {
    const char* given = std::getenv("TALVIK_BRIDGE_KEY");
    if (given != nullptr && *given != '\0') return given;
    return random_key();
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    bool port_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            line.serve = true;
        } else if (arg == "--port") {
            if (i + 1 >= argc) throw std::invalid_argument("--port needs a number");
            const std::string_view text = argv[++i];
            int value = -1;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc{} || end != text.data() + text.size() || value < 0 ||
                value > 65535) {
                throw std::invalid_argument(
                    fmt::format("--port needs a number from 0 to 65535, not {}", text));
            }
            line.port = value;
            port_given = true;
        } else {
            throw std::invalid_argument(fmt::format("unknown argument {}", arg));
        }
    }
    if (port_given && !line.serve) throw std::invalid_argument("--port is only for --serve");
    return line;
}

int serve(platform::Invoker& invoker, const context::AppContext& ctx, int port,
          const std::function<void(platform::AppHandle&)>& setup) {
    Bridge bridge(invoker, ctx, Options{port, {}});
    bridge.start();
    if (setup) setup(bridge);
    std::fputs(fmt::format("Serving on {}\n", bridge.address()).c_str(), stdout);
    std::fflush(stdout);
    bridge.wait();
    return 0;
}

}  // namespace bridge
