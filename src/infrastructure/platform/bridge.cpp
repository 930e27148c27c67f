#include "infrastructure/platform/bridge.hpp"

#include <fmt/core.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/background.hpp"

namespace bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
constexpr auto kKeepAliveComment = std::chrono::seconds(15);
// How soon an event stream whose client went away gives its thread and its place back.
constexpr auto kHangupCheck = std::chrono::seconds(1);
constexpr std::size_t kMaxBody = 64u * 1024u * 1024u;
// A head this long without its blank line is not a request worth waiting for.
constexpr std::size_t kMaxHead = 64u * 1024u;
constexpr std::size_t kRequestsPerConnection = 100;
// How long an answer thread watches its connection for the page's next call before handing it
// back to the waiter: a call that follows its predecessor's answer comes well within it.
constexpr int kNextCallWithinMs = 1;
// Every open stream holds one; the rest answer commands and pages, however many streams are open.
constexpr std::size_t kAnswerThreads = kMaxEventStreams + 32;
// Once its head is in, a request's body must arrive within this (a 64 MiB body over the
// loopback takes well under a second), each read waiting at most kReadTimeout.
constexpr auto kRequestReadTime = std::chrono::seconds(60);
constexpr auto kReadTimeout = std::chrono::seconds(5);
constexpr auto kWriteTimeout = std::chrono::seconds(5);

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

int millis_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// The events seen on `fd` within `timeout_ms`, 0 when none came.
short wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return p.revents;
        if (n == 0 || errno != EINTR) return 0;
    }
}

struct Subscriber {
    std::deque<std::string> pending;
};

// One accepted connection and the bytes read from it that no request has used yet (a head
// read while waiting, or the start of a pipelined request).
struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::size_t buffered() const { return in.size() - used; }
    bool has_head() const { return in.find("\r\n\r\n", used) != std::string::npos; }
    void drop_used() {
        in.erase(0, used);
        used = 0;
    }

    enum class Head { complete, partial, too_large, failed };
    // What one read adds to the head being waited for. Once refused, what the client still
    // sends is read and dropped until it closes: closing on unread bytes would reset the
    // connection and could take the refusal with it.
    Head receive() {
        char chunk[16 * 1024];
        const auto n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return Head::partial;
        if (n <= 0) return Head::failed;
        if (refused) return Head::partial;
        in.append(chunk, static_cast<std::size_t>(n));
        if (has_head()) return Head::complete;
        return buffered() > kMaxHead ? Head::too_large : Head::partial;
    }

    // Answers 431 and stops sending; the waiter then drains the connection until it closes.
    void refuse_head() {
        static constexpr std::string_view kAnswer =
            "HTTP/1.1 431 Request Header Fields Too Large\r\n"
            "Content-Type: text/plain\r\nContent-Length: 31\r\nConnection: close\r\n\r\n"
            "Request Header Fields Too Large";
        // The socket's buffer is empty and far larger than this: one send takes it all.
        [[maybe_unused]] auto n =
            ::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        refused = true;
        in.clear();
        used = 0;
    }

    const int fd;
    std::string in;
    std::size_t used = 0;
    std::size_t answered = 0;
    bool idle = false;     // kept alive after an answer, no byte of the next request yet
    bool refused = false;  // its head was too long: answered 431, being drained
    Clock::time_point deadline;
};

// The connection as httplib reads and writes a request on it: its buffered bytes first, then
// the socket, every wait bounded.
class ConnectionStream final : public httplib::Stream {
public:
    explicit ConnectionStream(Connection& c) : c_(c), read_by_(Clock::now() + kRequestReadTime) {}

    bool is_readable() const override {
        return c_.buffered() > 0 || (wait_for(c_.fd, POLLIN, read_wait()) & POLLIN) != 0;
    }

    // Asked only by content providers, that is by event streams: a stream's client has nothing
    // more to send, so its end of the connection closing means it has gone.
    bool is_writable() const override {
        const short seen = wait_for(c_.fd, POLLOUT | POLLRDHUP, millis(kWriteTimeout));
        return (seen & (POLLRDHUP | POLLHUP | POLLERR)) == 0 && (seen & POLLOUT) != 0;
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (c_.buffered() == 0) {
            c_.in.clear();
            c_.used = 0;
            // httplib reads a head byte by byte: those come from the buffer, a body straight in.
            if (size >= 4096) return receive(ptr, size);
            c_.in.resize(4096);
            const ssize_t n = receive(c_.in.data(), c_.in.size());
            c_.in.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            if (n <= 0) return n;
        }
        const std::size_t n = std::min(size, c_.buffered());
        std::memcpy(ptr, c_.in.data() + c_.used, n);
        c_.used += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        for (;;) {
            const auto n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if ((wait_for(c_.fd, POLLOUT, millis(kWriteTimeout)) & POLLOUT) == 0) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

private:
    static int millis(std::chrono::seconds s) {
        return static_cast<int>(std::chrono::milliseconds(s).count());
    }

    int read_wait() const { return std::min(millis_until(read_by_), millis(kReadTimeout)); }

    // 0 at the end of the stream, -1 on an error or when the wait runs out.
    ssize_t receive(char* ptr, std::size_t size) {
        for (;;) {
            const auto n = ::recv(c_.fd, ptr, size, MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if ((wait_for(c_.fd, POLLIN, read_wait()) & (POLLIN | POLLHUP | POLLERR)) == 0)
                return -1;
        }
    }

    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (get(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
            return;
        }
        ip = host;
        port = std::atoi(service);
    }

    Connection& c_;
    const Clock::time_point read_by_;
};

// Holds every connection that waits for a request head, on one thread: silent and slow
// clients cost a socket, not an answering thread. A head that is whole goes to `ready`; a
// connection still without one at its deadline is closed.
class Waiter {
public:
    using Ready = std::function<void(std::shared_ptr<Connection>)>;

    Waiter(std::chrono::seconds head_time, Ready ready)
        : head_time_(head_time),
          ready_(std::move(ready)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_ < 0) throw std::runtime_error("no eventfd for the bridge");
        thread_ = core::background_thread("Bridge connection waiter failed", [this] { run(); });
    }
    ~Waiter() {
        stop();
        ::close(wake_);
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Once stopped, a parked connection is closed at once.
    void park(std::shared_ptr<Connection> c) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            incoming_.push_back(std::move(c));
        }
        wake();
    }

    // Connections held with part of a request head, as the last wait left them.
    std::size_t partial_heads() const { return partial_heads_; }

    // Closes every waiting connection.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            incoming_.clear();
        }
        wake();
        if (thread_.joinable()) thread_.join();
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

    void run() {
        std::vector<std::shared_ptr<Connection>> waiting;
        std::vector<std::shared_ptr<Connection>> still;
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopped_) return;
                for (auto& c : incoming_) waiting.push_back(std::move(c));
                incoming_.clear();
            }
            const auto now = Clock::now();
            std::erase_if(waiting, [&](const auto& c) { return c->deadline <= now; });
            int timeout = -1;
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            for (const auto& c : waiting) {
                const int left = millis_until(c->deadline);
                timeout = timeout < 0 ? left : std::min(timeout, left);
                fds.push_back(pollfd{c->fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                // Out of memory for the wait, most likely: try again shortly rather than spin.
                if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
            }
            still.clear();
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                auto& c = waiting[i];
                if (fds[i + 1].revents == 0) {
                    still.push_back(std::move(c));
                    continue;
                }
                const bool was_idle = c->idle;
                const auto head = c->receive();
                if (was_idle && c->buffered() > 0) {
                    c->idle = false;
                    c->deadline = Clock::now() + head_time_;
                }
                if (head == Connection::Head::complete) {
                    ready_(std::move(c));
                } else if (head == Connection::Head::too_large) {
                    c->refuse_head();
                    still.push_back(std::move(c));
                } else if (head == Connection::Head::partial) {
                    still.push_back(std::move(c));
                }
            }
            // What is left in `still` now are the connections given up on: closed here, not
            // whenever the next wait ends.
            waiting.swap(still);
            still.clear();
            partial_heads_ = static_cast<std::size_t>(
                std::count_if(waiting.begin(), waiting.end(),
                              [](const auto& c) { return !c->idle && c->buffered() > 0; }));
        }
    }

    const std::chrono::seconds head_time_;
    const Ready ready_;
    const int wake_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::vector<std::shared_ptr<Connection>> incoming_;
    std::atomic<std::size_t> partial_heads_ = 0;
    std::thread thread_;
};

// The threads that answer requests, started as they are needed up to `limit` and then kept:
// a bridge that serves one page never starts the dozens an event stream per test would need.
class AnswerPool {
public:
    explicit AnswerPool(std::size_t limit) : limit_(limit) {}
    ~AnswerPool() { shutdown(); }
    AnswerPool(const AnswerPool&) = delete;
    AnswerPool& operator=(const AnswerPool&) = delete;

    void enqueue(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < limit_ && !down_) {
            threads_.push_back(
                core::background_thread("Bridge answer thread failed", [this] { work(); }));
        } else {
            ready_.notify_one();
        }
    }

    // Runs what is queued and waits for every thread.
    void shutdown() {
        {
            std::lock_guard lock(mutex_);
            if (down_) return;
            down_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return down_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            // A job that fails is its line; the thread takes the next one.
            core::report_failure("Bridge answer failed", job);
            job = nullptr;
            lock.lock();
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    bool down_ = false;
    std::vector<std::thread> threads_;
};

// httplib's server with the connections taken out of its hands: it parses, routes and writes
// one request at a time on a ConnectionStream, and the bridge decides what a connection waits
// on in between.
class Server final : public httplib::Server {
public:
    std::function<void(int)> accepted;

    bool answer(httplib::Stream& stream, bool last, bool& closed) {
        return process_request(stream, last, closed, nullptr);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        accepted(sock);
        return true;
    }
};

// httplib hands each accepted socket to its task queue: ours passes it on to the waiter at once.
class PassOn final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace

struct Bridge::Impl {
    Impl(platform::Invoker& inv, const context::AppContext& c, Options o)
        : invoker(inv),
          ctx(c),
          requested_port(o.port),
          key(o.key.empty() ? choose_key() : o.key),
          head_time(o.head_time),
          idle_time(o.idle_time) {}

    platform::Invoker& invoker;
    const context::AppContext& ctx;
    int requested_port;
    std::string key;
    std::chrono::seconds head_time;
    std::chrono::seconds idle_time;
    int port = 0;

    Server server;
    std::unique_ptr<AnswerPool> answering;
    std::unique_ptr<Waiter> waiter;
    std::thread listener;

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::atomic<bool> listen_ended = false;
    bool stopping = false;
    std::vector<std::shared_ptr<Subscriber>> subscribers;

    void accepted(int sock) {
        // An answer goes out as head and body; without this, Nagle holds the body until the
        // client's delayed acknowledgement (tens of milliseconds per call).
        int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_shared<Connection>(sock);
        c->deadline = Clock::now() + head_time;
        waiter->park(std::move(c));
    }

    void dispatch(std::shared_ptr<Connection> c) {
        answering->enqueue([this, c = std::move(c)] { answer(c); });
    }

    void answer(const std::shared_ptr<Connection>& c) {
        for (;;) {
            bool last = ++c->answered >= kRequestsPerConnection;
            {
                std::lock_guard lock(mutex);
                last = last || stopping;
            }
            ConnectionStream stream(*c);
            bool closed = false;
            if (!server.answer(stream, last, closed) || closed || last) return;
            c->drop_used();
            if (c->has_head()) {
                dispatch(c);
                return;
            }
            // A page often calls again as soon as an answer is in: the connection is watched
            // here a moment before it goes back to the waiter, whose wake-up and hand-off to an
            // answer thread would otherwise come before every such call.
            if (c->buffered() == 0 &&
                (wait_for(c->fd, POLLIN, kNextCallWithinMs) & (POLLIN | POLLHUP | POLLERR))) {
                const auto head = c->receive();
                if (head == Connection::Head::complete) continue;
                if (head == Connection::Head::failed) return;
                if (head == Connection::Head::too_large) c->refuse_head();
            }
            c->idle = c->buffered() == 0 && !c->refused;
            c->deadline = Clock::now() + (c->idle ? idle_time : head_time);
            waiter->park(c);
            return;
        }
    }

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
        if (req.get_header_value_count("Host") != 1 || !own_host(req.get_header_value("Host")) ||
            req.get_header_value_count("Origin") > 1 ||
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
            // The body goes to the router as sent: its reader is the one that judges it. This
            // thread waits for the answer below, so the call may start on it.
            invoker.invoke_text_from_waiting_thread(
                req.matches[1].str(), req.body,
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
            if (subscribers.size() >= kMaxEventStreams) {
                plain(res, 503, "Too many event streams");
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
                const auto comment_at = Clock::now() + kKeepAliveComment;
                std::string chunk;
                for (;;) {
                    {
                        std::unique_lock lock(mutex);
                        changed.wait_for(lock, kHangupCheck,
                                         [&] { return stopping || !sub->pending.empty(); });
                        if (stopping) return false;
                        if (!sub->pending.empty() || Clock::now() >= comment_at) break;
                    }
                    // Outside the lock: the check may wait for room to write.
                    if (!sink.is_writable()) return false;
                }
                {
                    std::lock_guard lock(mutex);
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
        res.set_header("Vary", "Accept-Encoding");
        // The files are stored compressed: a browser that takes br gets the table's own bytes,
        // any other client the plain file. Given a body, httplib would compress it again on
        // every load (the page's script costs seconds of a core at its quality, and it answers
        // br even to a client that refuses br); a sized provider it sends as it is.
        std::shared_ptr<const std::string> plain;
        std::string_view bytes = found->brotli;
        if (assets::accepts_brotli(req.get_header_value("Accept-Encoding"))) {
            res.set_header("Content-Encoding", "br");
        } else {
            plain = std::make_shared<const std::string>(std::move(found->body));
            bytes = *plain;
        }
        res.set_content_provider(
            bytes.size(), found->content_type,
            [plain, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(bytes.data() + offset, length);
            });
    }

    void emit(const std::string& name, const nlohmann::json& payload) {
        emit_text(name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    // Compact JSON holds no line break, so the text is one "data:" line as it is.
    void emit_text(const std::string& name, const std::string& payload_json) {
        const std::string message =
            fmt::format("event: {}\ndata: {}\n\n", one_line(name), one_line(payload_json));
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

    im.server.new_task_queue = [] { return new PassOn; };
    im.server.accepted = [&im](int sock) { im.accepted(sock); };
    im.server.set_payload_max_length(kMaxBody);
    // Only for the Keep-Alive header: the waiter is what closes an idle connection.
    im.server.set_keep_alive_timeout(im.idle_time.count());
    im.server.set_keep_alive_max_count(kRequestsPerConnection);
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
    im.waiter = std::make_unique<Waiter>(
        im.head_time, [&im](std::shared_ptr<Connection> c) { im.dispatch(std::move(c)); });
    im.answering = std::make_unique<AnswerPool>(kAnswerThreads);
    {
        std::lock_guard lock(im.mutex);
        im.started = true;
    }
    im.listener = core::background_thread(
        "Bridge listener failed", [&im] { im.server.listen_after_bind(); },
        [&im] { im.listen_ended = true; });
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
    // No new request starts after this; those in hand finish, each wait bounded.
    im.waiter->stop();
    im.answering->shutdown();
}

void Bridge::wait() {
    Impl& im = *impl_;
    std::unique_lock lock(im.mutex);
    im.changed.wait(lock, [&] { return im.stopping; });
}

int Bridge::port() const { return impl_->port; }
std::size_t Bridge::partial_heads() const {
    return impl_->waiter ? impl_->waiter->partial_heads() : 0;
}
const std::string& Bridge::key() const { return impl_->key; }
std::string Bridge::address() const {
    return fmt::format("http://{}:{}/?key={}", kLoopback, impl_->port, impl_->key);
}

void Bridge::emit(const std::string& name, const nlohmann::json& payload) {
    impl_->emit(name, payload);
}

void Bridge::emit_text(const std::string& name, const std::string& payload_json) {
    impl_->emit_text(name, payload_json);
}
void Bridge::set_window_title(const std::string&, const std::string&) {}

namespace {

// 32 random bytes in lower-case hex.
std::string random_key() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for the bridge key");
    std::string hex;
    hex.reserve(sizeof bytes * 2);
    for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
    return hex;
}

}  // namespace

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
