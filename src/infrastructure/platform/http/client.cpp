#include "infrastructure/platform/http/client.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <sys/socket.h>

#include "infrastructure/platform/vault/secret_text.hpp"

namespace http {

namespace {

struct Sink {
    Response* response;
    std::size_t max_body;
    bool secret;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    std::string& body = sink->response->body;
    if (body.size() + n > sink->max_body) {
        sink->response->overflow = true;
        return 0;  // stops the transfer: the body is refused whatever its status
    }
    if (sink->secret && body.size() + n > body.capacity()) {
        // A secret body moves into a larger buffer by hand, so that the one it leaves is
        // wiped before it is freed.
        std::string grown;
        grown.reserve(std::max(2 * body.capacity(), body.size() + n));
        grown.append(body);
        platform::wipe(body);
        body.swap(grown);
    }
    body.append(data, n);
    return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Response*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // A new status line (an interim 100, a proxy's answer) starts the headers over.
    if (line.starts_with("HTTP/")) {
        r->headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    r->headers.emplace_back(std::move(name), std::string(value));
    return n;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// curl reads the lower-case proxy variables only (and never HTTP_PROXY in upper case): every
// form is read here and handed over explicitly.
std::string proxy_for(std::string_view url) {
    static constexpr std::array<const char*, 4> kHttps{"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                       "ALL_PROXY"};
    static constexpr std::array<const char*, 4> kHttp{"http_proxy", "HTTP_PROXY", "all_proxy",
                                                      "ALL_PROXY"};
    for (const char* name : url.starts_with("https://") ? kHttps : kHttp) {
        if (auto v = env(name); !v.empty()) return v;
    }
    return "";
}

// Plain HTTP is allowed only to this machine, and what it carries (a pairing code, a token)
// must not leave it: loopback addresses never go through a proxy. The host is curl's own
// reading of the address, so that a user part or an odd spelling cannot pass for another host.
bool is_loopback(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return false;
    bool loopback = false;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string name(host);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        loopback = name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name == "::1";
        curl_free(host);
    }
    curl_url_cleanup(parsed);
    return loopback;
}

// Every socket curl opens is close-on-exec from its first moment: a pooled connection lives
// for the whole process, and no program the till starts may inherit it.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return std::nullopt;
}

std::string without_query(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

namespace {

// One request on a handle that has no options set (new, or reset).
std::expected<Response, Failure> perform(CURL* curl, const Request& request) {
    Response r;
    Sink sink{&r, request.max_body, request.secret_answer};
    curl_slist* headers = nullptr;
    // curl's own Accept and Expect are left out: the peer sees only what the caller sets.
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Expect:");
    std::vector<std::string> lines;
    lines.reserve(request.headers.size());
    for (const auto& [name, value] : request.headers) {
        lines.push_back(name + ": " + value);
        headers = curl_slist_append(headers, lines.back().c_str());
    }
    if (!request.bearer.empty()) {
        platform::SecretText line;
        line.reserve(22 + request.bearer.size());
        line.append("Authorization: Bearer ").append(request.bearer);
        headers = curl_slist_append(headers, line.c_str());
    }
    const std::string proxy = is_loopback(request.url) ? "" : proxy_for(request.url);
    const std::string no_proxy = !env("no_proxy").empty() ? env("no_proxy") : env("NO_PROXY");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (!no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
    const bool has_body = request.method == "POST" || request.method == "PUT";
    if (has_body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // curl copied each line; the copies may hold the token.
    for (curl_slist* node = headers; node != nullptr; node = node->next)
        platform::wipe(node->data, std::strlen(node->data));
    curl_slist_free_all(headers);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && r.overflow)) return r;
    const auto kind = code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL
                          ? Failure::Kind::builder
                      : code == CURLE_OPERATION_TIMEDOUT ? Failure::Kind::timeout
                                                         : Failure::Kind::sending;
    return std::unexpected(Failure{kind, curl_easy_strerror(code)});
}

}  // namespace

std::expected<Response, Failure> send(const Request& request) {
    global_init();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return std::unexpected(Failure{Failure::Kind::builder, "no curl handle"});
    auto r = perform(curl, request);
    curl_easy_cleanup(curl);
    return r;
}

// A curl handle serves one request at a time, and keeps its connections open between
// requests; so the client lends each request an idle handle of its own, made ready by a reset
// (which keeps the open connections), and takes it back afterwards.
struct Client::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;
};

Client::Client() : pool_(std::make_unique<Pool>()) { global_init(); }

Client::~Client() {
    for (CURL* curl : pool_->idle) curl_easy_cleanup(curl);
}

std::expected<Response, Failure> Client::send(const Request& request) {
    CURL* curl = nullptr;
    {
        std::lock_guard g(pool_->mutex);
        if (!pool_->idle.empty()) {
            curl = pool_->idle.back();
            pool_->idle.pop_back();
        }
    }
    if (curl == nullptr) curl = curl_easy_init();
    if (curl == nullptr) return std::unexpected(Failure{Failure::Kind::builder, "no curl handle"});
    curl_easy_reset(curl);
    auto r = perform(curl, request);
    std::lock_guard g(pool_->mutex);
    if (pool_->idle.size() < kIdleHandles) {
        pool_->idle.push_back(curl);
    } else {
        curl_easy_cleanup(curl);
    }
    return r;
}

}  // namespace http
