#include "infrastructure/connector/transport.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/strict_json.hpp"
#include "core/text.hpp"

namespace connector::transport {

namespace {

using core::AppError;

constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
constexpr std::size_t kQuotedBody = 4096;
constexpr std::string_view kUndecodable = "error decoding response body";
constexpr std::string_view kHintHeader = "x-talvik-next-poll-seconds";

// What each endpoint makes of its answers.
struct Endpoint {
    bool pairing = false;                 // other statuses are "pairing failed", not network
    std::string_view unauthorized;        // the text of a 401
    std::string_view forbidden;           // the text of a 403
    std::string_view undecodable;         // the template of an unreadable 2xx body
    bool undecodable_is_pairing = false;  // that failure's kind
};

constexpr Endpoint kPair{true, "PAIRING_CODE_INVALID_OR_EXPIRED", "DEVICE_FORBIDDEN",
                         "Invalid response body: {}", true};
constexpr Endpoint kRefresh{false, "REFRESH_TOKEN_EXPIRED", "DEVICE_REVOKED",
                            "Invalid refresh response: {}", true};
constexpr Endpoint kBearer{false, "TOKEN_EXPIRED", "DEVICE_REVOKED", "", false};

Endpoint bearer(std::string_view undecodable) {
    Endpoint e = kBearer;
    e.undecodable = undecodable;
    return e;
}

struct Response {
    long status = 0;
    std::string body;
    bool overflow = false;
    std::optional<std::string> hint;  // the first hint header's value
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Response*>(user);
    const std::size_t n = size * count;
    if (r->body.size() + n > kMaxBody) {
        r->overflow = true;
        return 0;  // stops the transfer: the body is refused whatever its status
    }
    r->body.append(data, n);
    return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Response*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && !r->hint && colon == kHintHeader.size()) {
        bool same = true;
        for (std::size_t i = 0; i < colon; ++i)
            same = same && std::tolower(static_cast<unsigned char>(line[i])) == kHintHeader[i];
        if (same) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.remove_suffix(1);
            r->hint = std::string(value);
        }
    }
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

std::string quoted_body(const std::string& body) {
    std::string text = text::to_utf8_lossy(body);
    if (text.size() > kQuotedBody) {
        std::size_t cut = kQuotedBody;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 401, 403 and the other failing statuses.
void judge(const Endpoint& e, const Response& r) {
    if (r.status >= 200 && r.status <= 299) return;
    if (r.status == 401) throw AppError::ConnectorUnauthorized(std::string(e.unauthorized));
    if (r.status == 403) throw AppError::ConnectorForbidden(std::string(e.forbidden));
    const std::string text = fmt::format("HTTP {}: {}", r.status, quoted_body(r.body));
    if (e.pairing) throw AppError::ConnectorPairingFailed(text);
    throw AppError::ConnectorNetwork(text);
}

template <class Reader>
auto decode(const Endpoint& e, const Response& r, Reader reader) {
    judge(e, r);
    auto read = r.overflow ? decltype(reader(std::string_view{})){std::unexpect}
                           : reader(std::string_view(r.body));
    if (!read) {
        const std::string text = fmt::format(fmt::runtime(e.undecodable), kUndecodable);
        if (e.undecodable_is_pairing) throw AppError::ConnectorPairingFailed(text);
        throw AppError::ConnectorNetwork(text);
    }
    return std::move(*read);
}

class HttpConnectorTransport final : public ConnectorTransport {
public:
    explicit HttpConnectorTransport(TransportOptions options) : options_(options) { global_init(); }

    PairResponseDto pair(std::string_view base, const PairRequestDto& request) override {
        const auto r = send(url(base, "/connector/pair"), "POST", nullptr, write(request));
        return decode(kPair, r, &connector_json::read_pair_response);
    }
    RefreshTokenResponseDto refresh_token(std::string_view base,
                                          const RefreshTokenRequestDto& request) override {
        const auto r = send(url(base, "/connector/token/refresh"), "POST", nullptr, write(request));
        return decode(kRefresh, r, &connector_json::read_refresh_response);
    }
    HeartbeatResponseDto heartbeat(std::string_view base, std::string_view token,
                                   const HeartbeatRequestDto& request) override {
        const auto r = send(url(base, "/connector/heartbeat"), "POST", &token, write(request));
        return decode(bearer("Invalid heartbeat response: {}"), r,
                      &connector_json::read_heartbeat_response);
    }
    std::vector<InboundOrderPayloadDto> pull_orders(std::string_view base, std::string_view token,
                                                    std::uint32_t limit) override {
        const auto r =
            send(url(base, fmt::format("/connector/orders?limit={}", limit)), "GET", &token, {});
        const bool ok = r.status >= 200 && r.status <= 299;
        hint_.store(ok && r.hint ? parse_poll_hint(*r.hint) : 0, std::memory_order_relaxed);
        return decode(bearer("Invalid pull orders response: {}"), r,
                      &connector_json::read_inbound_orders);
    }
    void ack_order(std::string_view base, std::string_view token, std::string_view id,
                   const OrderAckRequestDto& request) override {
        const auto r = send(url(base, fmt::format("/connector/orders/{}/ack", path_segment(id))),
                            "POST", &token, write(request));
        judge(kBearer, r);
    }
    void reject_order(std::string_view base, std::string_view token, std::string_view id,
                      const OrderRejectRequestDto& request) override {
        const auto r = send(url(base, fmt::format("/connector/orders/{}/reject", path_segment(id))),
                            "POST", &token, write(request));
        judge(kBearer, r);
    }
    PushOutboxBatchResponseDto push_events(std::string_view base, std::string_view token,
                                           const std::string& body) override {
        const auto r = send(url(base, "/connector/sync/events"), "POST", &token, body);
        return decode(bearer("Invalid sync response: {}"), r,
                      &connector_json::read_outbox_batch_response);
    }
    PushCatalogResponseDto push_catalog(std::string_view base, std::string_view token,
                                        const std::string& body) override {
        const auto r = send(url(base, "/connector/catalog"), "POST", &token, body);
        return decode(bearer("Invalid catalog response: {}"), r,
                      &connector_json::read_catalog_response);
    }
    PushTablesResponseDto push_tables(std::string_view base, std::string_view token,
                                      const std::string& body) override {
        const auto r = send(url(base, "/connector/tables"), "POST", &token, body);
        return decode(bearer("Invalid tables response: {}"), r,
                      &connector_json::read_tables_response);
    }
    nlohmann::json post_json(std::string_view base, std::string_view token, std::string_view path,
                             const std::string& body) override {
        const auto r = send(url(base, "/connector/" + std::string(path)), "POST", &token, body);
        return decode(bearer("Invalid response: {}"), r,
                      [](std::string_view text) -> std::expected<nlohmann::json, int> {
                          auto doc = strict_json::parse(text);
                          if (!doc) return std::unexpected(0);
                          return std::move(doc->value);
                      });
    }
    std::optional<std::uint64_t> next_poll_hint() const override {
        const auto v = hint_.load(std::memory_order_relaxed);
        return v == 0 ? std::nullopt : std::optional<std::uint64_t>(v);
    }

private:
    static std::string url(std::string_view base, std::string_view path) {
        while (base.ends_with('/')) base.remove_suffix(1);
        return std::string(base) + std::string(path);
    }

    // A failure to send: curl's own words, with the address it was sending to.
    [[noreturn]] static void unsent(CURLcode code, const std::string& target) {
        const std::string_view what = code == CURLE_URL_MALFORMAT ? "builder error"
                                      : code == CURLE_UNSUPPORTED_PROTOCOL
                                          ? "builder error"
                                          : "error sending request";
        throw AppError::ConnectorNetwork(fmt::format("{} for url ({})", what, target));
    }

    Response send(const std::string& target, const char* method, const std::string_view* token,
                  const std::string& body) const {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) throw AppError::ConnectorNetwork("builder error");
        Response r;
        curl_slist* headers = nullptr;
        // curl's own Accept and Expect are left out: the platform sees only what is set here.
        headers = curl_slist_append(headers, "Accept:");
        headers = curl_slist_append(headers, "Expect:");
        std::string authorization;
        if (token != nullptr) {
            authorization = fmt::format("Authorization: Bearer {}", *token);
            headers = curl_slist_append(headers, authorization.c_str());
        }
        const bool has_body = std::string_view(method) == "POST";
        if (has_body) headers = curl_slist_append(headers, "Content-Type: application/json");
        const std::string proxy = proxy_for(target);
        const std::string no_proxy = !env("no_proxy").empty() ? env("no_proxy") : env("NO_PROXY");
        curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, options_.timeout_seconds);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        if (!no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
        if (has_body) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
        }
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && r.overflow)) unsent(code, target);
        return r;
    }

    TransportOptions options_;
    std::atomic<std::uint64_t> hint_{0};
};

}  // namespace

std::uint64_t parse_poll_hint(std::string_view value) {
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 32 && b <= 126))) return 0;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) return 0;
        v = v * 10 + digit;
    }
    return v > 900 ? 900 : v;
}

std::string path_segment(std::string_view text) {
    const bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain =
            std::isalnum(b) || c == '-' || c == '_' || c == '~' || (c == '.' && !only_dots);
        if (plain) {
            out += c;
        } else {
            out += fmt::format("%{:02X}", b);
        }
    }
    return out;
}

std::shared_ptr<ConnectorTransport> new_http_transport(TransportOptions options) {
    if (options.timeout_seconds <= 0) options.timeout_seconds = 15;
    return std::make_shared<HttpConnectorTransport>(options);
}

}  // namespace connector::transport
