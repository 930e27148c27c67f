/*
 * Runs an HTTP server on a loopback port so that tests can drive a client against it and then
 * inspect what it sent. A worker thread turns each call into a FakeRequest and passes it to
 * handle(), where answer() logs it, names its endpoint, notes broken rules and picks a reply. The
 * worker then wakes wait_for() and, if the reply is held, sleeps until release(). A reply is
 * chosen in a fixed order: unknown path, scripted answer, stale token, built-in default. The log,
 * scripts, tokens and orders are shared between workers and the test through mutex_.
 */
#include "support/fake_platform.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace test_support {

namespace {

// Percent-decoding of one path segment.
std::string decode_segment(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // For "A%2F1" the '%' at index 1 takes "2F" (47, a slash), i moves to 3 and the loop goes
        // on at '1', giving "A/1". A '%' with fewer than two characters after it is copied as it
        // stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Parses the body, writes it out again without whitespace and compares the two texts. ordered_json
// keeps the keys in the order they came; a sorting type would turn {"b":1,"a":2} around and call
// it not compact. An empty body does not parse, so it gives false.
bool is_compact_json(const std::string& body) {
    try {
        return nlohmann::ordered_json::parse(body).dump() == body;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

FakePlatform::FakePlatform(std::string base_path)
    : base_path_(std::move(base_path)), server_(std::make_unique<httplib::Server>()) {
    // No lock is needed here, as the server thread does not exist yet.
    issue_tokens();
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        FakeRequest request{req.method, req.target, {}, req.body, req.remote_port};
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // cpp-httplib adds these entries to the header map itself. The client did not send
            // them, so they stay out of the logged request.
            if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
                lower == "local_port")
                continue;
            request.headers[lower] = value;
        }
        // handle() has let go of mutex_ by the time it returns, so the request is already in the
        // log when wait_for() is woken. The wake-up comes before the wait below: a test can thus
        // see that a held call has arrived and only then release it.
        Handled handled = handle(request);
        logged_.notify_all();
        if (handled.answer.hold) {
            // Waiting gives up mutex_, so other workers go on answering while this one sleeps.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
        }
        res.status = handled.answer.status;
        for (const auto& [name, value] : handled.answer.headers) res.set_header(name, value);
        res.set_content(handled.answer.body, "application/json");
    };
    // Each method gets a catch-all pattern, so a call to a wrong path or with a wrong method still
    // reaches answer() and is recorded there, instead of being turned away by the server library.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
        const std::string m = method;
        if (m == "GET") server_->Get(".*", serve);
        if (m == "POST") server_->Post(".*", serve);
        if (m == "PUT") server_->Put(".*", serve);
        if (m == "DELETE") server_->Delete(".*", serve);
        if (m == "PATCH") server_->Patch(".*", serve);
    }
    // Held answers each keep a worker: enough workers that tests can hold many calls at once.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Binding happens on this thread, so port_ is set before the constructor returns and
    // base_url() can be used at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the fake platform cannot listen");
    // listen_after_bind() blocks until stop(), hence a thread of its own. The constructor then
    // waits until the server is running, so a test's first call finds it accepting.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

FakePlatform::~FakePlatform() {
    // Held workers must be let go first: the server's shutdown waits for its workers, and one
    // still sleeping on released_ would keep the join below from ending.
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakePlatform::base_url() const {
    return fmt::format("http://127.0.0.1:{}{}", port_, base_path_);
}

// Answers queue up per endpoint and each is used once, in the order given. When the queue is empty
// the defaults apply again.
void FakePlatform::script(const std::string& endpoint, FakeAnswer answer) {
    std::lock_guard g(mutex_);
    scripts_[endpoint].push_back(std::move(answer));
}

void FakePlatform::hold(const std::string& endpoint) {
    std::lock_guard g(mutex_);
    // Only requests that arrive from now on are looked up in held_. Resetting release_ makes their
    // workers wait even after an earlier release().
    held_.insert(endpoint);
    release_ = false;
}

bool FakePlatform::wait_for(const std::string& endpoint, std::size_t n) const {
    std::unique_lock lock(mutex_);
    // The count runs from the start of the fake, not from this call: after two heartbeats, waiting
    // for 3 needs one more, and waiting for 2 returns at once. Requests still being held count
    // too.
    return logged_.wait_for(lock, std::chrono::seconds(30), [&] {
        return static_cast<std::size_t>(
                   std::count(endpoints_.begin(), endpoints_.end(), endpoint)) >= n;
    });
}

void FakePlatform::release() {
    {
        std::lock_guard g(mutex_);
        release_ = true;
        held_.clear();
    }
    released_.notify_all();
}

void FakePlatform::queue_order(std::string json) {
    // The id is read before the text is moved into the queue, and before the lock is taken. Text
    // that is not JSON throws here and queues nothing; a record without the field gets an empty
    // id.
    const auto id = nlohmann::json::parse(json).value("externalOrderId", std::string());
    std::lock_guard g(mutex_);
    orders_.emplace_back(id, std::move(json));
}

void FakePlatform::add_recovery_code(std::string code) {
    std::lock_guard g(mutex_);
    recovery_codes_.insert(std::move(code));
}

void FakePlatform::refuse_catalog_item(std::string kind, std::int64_t id, std::string reason) {
    std::lock_guard g(mutex_);
    refusals_.push_back({std::move(kind), id, std::move(reason)});
}

void FakePlatform::forget_refusals() {
    std::lock_guard g(mutex_);
    refusals_.clear();
}

std::vector<FakeRequest> FakePlatform::requests() const {
    std::lock_guard g(mutex_);
    return log_;
}

std::vector<FakeRequest> FakePlatform::requests_to(const std::string& endpoint) const {
    std::lock_guard g(mutex_);
    std::vector<FakeRequest> out;
    // endpoints_ runs parallel to log_, so the same index names the endpoint of a request.
    for (std::size_t i = 0; i < log_.size(); ++i)
        if (endpoints_[i] == endpoint) out.push_back(log_[i]);
    return out;
}

std::vector<std::string> FakePlatform::violations() const {
    std::lock_guard g(mutex_);
    return violations_;
}

std::string FakePlatform::access_token() const {
    std::lock_guard g(mutex_);
    return access_;
}

std::string FakePlatform::refresh_token() const {
    std::lock_guard g(mutex_);
    return refresh_;
}

void FakePlatform::expire_access_token() {
    std::lock_guard g(mutex_);
    // Only the value the fake expects changes, so the token the client holds no longer matches.
    // refresh_ stays valid, which lets the client recover through a refresh.
    access_ = fmt::format("at-expired-{}-beyond-the-inline-buffer", ++serial_);
}

// Callers hold mutex_, except the constructor. The growing serial_ makes each pair new: the first
// is at-1 and rt-1, an expiry then uses up 2, and the next pair is at-3 and rt-3.
void FakePlatform::issue_tokens() {
    ++serial_;
    // Longer than a string's inline buffer, so that every copy of a token lives on the heap,
    // where a test can see what is left of it in freed memory.
    access_ = fmt::format("at-{}-beyond-the-inline-buffer", serial_);
    refresh_ = fmt::format("rt-{}-beyond-the-inline-buffer", serial_);
}

FakePlatform::Handled FakePlatform::handle(const FakeRequest& request) {
    std::lock_guard g(mutex_);
    Handled handled = answer(request);
    // Applied after the answer is chosen, so an endpoint on hold delays scripted answers as well
    // as defaults.
    if (held_.contains(handled.endpoint)) handled.answer.hold = true;
    return handled;
}

// Expects mutex_ to be held. Violations are recorded but do not stop the request: a call without a
// bearer token still gets its scripted or default answer, and the test learns of it from
// violations().
FakePlatform::Handled FakePlatform::answer(const FakeRequest& request) {
    log_.push_back(request);
    const auto violation = [&](const std::string& what) {
        violations_.push_back(fmt::format("{} {}: {}", request.method, request.target, what));
    };
    const std::string prefix = base_path_ + "/connector/";
    std::string endpoint = "unknown";
    std::string order_id;
    std::string method = "POST";
    bool bearer = true;
    if (request.target.starts_with(prefix)) {
        const std::string rest = request.target.substr(prefix.size());
        static const std::set<std::string> plain{
            "heartbeat",        "catalog",       "tables",        "reports",
            "owner-data/reset", "owner-details", "owner-account", "owner-recovery/verify"};
        if (rest == "pair") {
            endpoint = "pair";
            bearer = false;
        } else if (rest == "token/refresh") {
            endpoint = "refresh";
            bearer = false;
        } else if (rest == "sync/events") {
            endpoint = "events";
        } else if (rest.starts_with("orders?limit=")) {
            // The limit's value is not looked at; the default answer has its own cap.
            endpoint = "orders";
            method = "GET";
        } else if (rest.starts_with("orders/")) {
            // 7 is the length of "orders/". For "orders/A%2F1/ack" the slash is found at 12, the
            // tail is "ack" and characters 7 to 11 decode to "A/1". Decoding after the split keeps
            // an encoded slash inside the id from being taken for a separator.
            const auto slash = rest.find('/', 7);
            const std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
            if ((tail == "ack" || tail == "reject") &&
                rest.find('/', slash + 1) == std::string::npos) {
                endpoint = tail;
                order_id = decode_segment(rest.substr(7, slash - 7));
            }
        } else if (plain.contains(rest)) {
            endpoint = rest;
        }
    }
    // Unknown paths are entered too, to keep the indexes in step with log_.
    endpoints_.push_back(endpoint);
    if (endpoint == "unknown") {
        violation("no such path");
        return {endpoint, FakeAnswer{404, "{}"}};
    }
    if (request.method != method) violation("method");
    // Names must be asked for in lower case, as the server callback stored them that way.
    const auto header = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = request.headers.find(name);
        if (it == request.headers.end()) return std::nullopt;
        return it->second;
    };
    bool stale = false;
    if (bearer) {
        const auto auth = header("authorization");
        if (!auth || !auth->starts_with("Bearer ")) {
            violation("no bearer token");
        } else if (auth->substr(7) != access_) {
            stale = true;  // a token of before a refresh or an expiry: the platform says 401
        }
    } else if (header("authorization")) {
        violation("a bearer token where none belongs");
    }
    if (method == "POST") {
        // An exact comparison: a missing header or one with a charset added is a violation.
        if (header("content-type") != "application/json") violation("content type");
        if (!is_compact_json(request.body)) violation("a body that is not compact JSON");
    } else if (!request.body.empty() || header("content-type")) {
        violation("a body on GET");
    }

    // Comes before the stale check, so a script also decides the answer to a call with an old
    // token. A scripted answer changes no state: a scripted "refresh" rotates no tokens and a
    // scripted "ack" leaves the order queued.
    if (auto& queue = scripts_[endpoint]; !queue.empty()) {
        FakeAnswer answer = std::move(queue.front());
        queue.pop_front();
        return {endpoint, std::move(answer)};
    }
    if (stale) return {endpoint, FakeAnswer{401, R"({"error":"TOKEN_EXPIRED"})"}};

    nlohmann::ordered_json body;
    try {
        if (!request.body.empty()) body = nlohmann::ordered_json::parse(request.body);
    } catch (const std::exception&) {
    }
    if (endpoint == "pair") {
        issue_tokens();
        nlohmann::ordered_json out{{"tenantId", tenant_id},
                                   {"deviceId", device_id},
                                   {"accessToken", access_},
                                   {"refreshToken", refresh_},
                                   {"expiresIn", 3600}};
        return {endpoint, FakeAnswer{200, out.dump()}};
    }
    if (endpoint == "refresh") {
        // A refresh with rt-1 issues rt-2, so sending rt-1 a second time gets the 401.
        if (body.value("refreshToken", std::string()) != refresh_)
            return {endpoint, FakeAnswer{401, R"({"error":"REFRESH_TOKEN_EXPIRED"})"}};
        issue_tokens();
        nlohmann::ordered_json out{
            {"accessToken", access_}, {"refreshToken", refresh_}, {"expiresIn", 3600}};
        return {endpoint, FakeAnswer{200, out.dump()}};
    }
    if (endpoint == "orders") {
        // The records are joined as text, so the client receives each one exactly as the test
        // queued it. With 25 queued the first 20 are served, and the 21st moves up once one of
        // them is answered.
        std::string out = "[";
        for (std::size_t i = 0; i < orders_.size() && i < 20; ++i) {
            if (i > 0) out += ",";
            out += orders_[i].second;
        }
        return {endpoint, FakeAnswer{200, out + "]"}};
    }
    if (endpoint == "ack" || endpoint == "reject") {
        // An id that is not queued removes nothing and still gets a 200, so answering an order
        // twice works.
        std::erase_if(orders_, [&](const auto& o) { return o.first == order_id; });
        return {endpoint, FakeAnswer{200, "{}"}};
    }
    if (endpoint == "heartbeat")
        return {endpoint, FakeAnswer{200, R"({"status":"ok","serverTime":null})"}};
    if (endpoint == "events") {
        nlohmann::ordered_json ids = nlohmann::ordered_json::array();
        if (body.contains("events"))
            for (const auto& e : body["events"]) ids.push_back(e.value("id", std::int64_t{0}));
        return {endpoint, FakeAnswer{200, nlohmann::ordered_json{{"syncedEventIds", ids}}.dump()}};
    }
    if (endpoint == "catalog") {
        const auto catalog = body.value("catalog", nlohmann::ordered_json::object());
        nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
        for (const auto& category : catalog.value("categories", nlohmann::ordered_json::array())) {
            // Kind and id must both match, so a product with the id of a refused category is kept.
            // A refused category's products are still checked one by one.
            const auto refused = [&](const std::string& kind, const nlohmann::ordered_json& item) {
                for (const auto& r : refusals_)
                    if (r.kind == kind && item.value("id", std::int64_t{0}) == r.id)
                        skipped.push_back({{"kind", kind},
                                           {"id", r.id},
                                           {"name", item.value("name", std::string())},
                                           {"reason", r.reason}});
            };
            refused("category", category);
            for (const auto& product : category.value("products", nlohmann::ordered_json::array()))
                refused("product", product);
        }
        // The hash and the totals are echoed from the push, not counted, and refused items do not
        // lower them.
        const nlohmann::ordered_json out{
            {"versionHash", catalog.value("versionHash", std::string())},
            {"totalCategories", catalog.value("totalCategories", std::uint64_t{0})},
            {"totalProducts", catalog.value("totalProducts", std::uint64_t{0})},
            {"syncedAt", "2026-01-01T00:00:00+00:00"},
            {"skipped", skipped}};
        return {endpoint, FakeAnswer{200, out.dump()}};
    }
    if (endpoint == "tables") {
        const auto count = body.value("tables", nlohmann::ordered_json::array()).size();
        return {endpoint,
                FakeAnswer{200, nlohmann::ordered_json{{"syncedCount", count},
                                                       {"syncedAt", "2026-01-01T00:00:00+00:00"}}
                                    .dump()}};
    }
    if (endpoint == "owner-account") return {endpoint, FakeAnswer{200, R"({"ok":true})"}};
    if (endpoint == "owner-recovery/verify") {
        const auto code = body.value("code", std::string());
        // erase() returns 1 only if the code was there, so each code works once.
        if (recovery_codes_.erase(code) == 1) return {endpoint, FakeAnswer{200, R"({"ok":true})"}};
        return {endpoint, FakeAnswer{400, R"({"error":"RECOVERY_CODE_INVALID"})"}};
    }
    // Reached by "reports", "owner-data/reset" and "owner-details".
    return {endpoint, FakeAnswer{200, "{}"}};
}

}  // namespace test_support
