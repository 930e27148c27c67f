/*
 * Turns calls on the connector interface into HTTP requests and their answers into records or
 * core::AppError exceptions. An operation builds its address with url, hands it to send, which
 * throws if no answer came, then passes the answer to judge for its status or to decode, which
 * judges first and then reads the body. An Endpoint constant picks the error texts. Operations
 * share one HTTP client and an atomic poll hint, which pull_orders writes and next_poll_hint
 * reads.
 */
#include "infrastructure/connector/transport.hpp"

#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/strict_json.hpp"
#include "core/text.hpp"
#include "infrastructure/connector/texts.hpp"
#include "infrastructure/platform/http/client.hpp"
#include "infrastructure/platform/vault/secret_text.hpp"

namespace connector::transport {

namespace {

using core::AppError;

constexpr std::size_t kQuotedBody = 4096;
constexpr std::string_view kHintHeader = "x-talvik-next-poll-seconds";

using texts = core::texts::connector_link;

// What each endpoint makes of its answers.
struct Endpoint {
    bool pairing = false;  // other statuses are "pairing failed", not network
    core::Said<core::ErrorKind::ConnectorUnauthorized, 0> unauthorized;  // the text of a 401
    core::Said<core::ErrorKind::ConnectorForbidden, 0> forbidden;        // the text of a 403
    // The text of an unreadable 2xx body, of the kind that failure is; none where the endpoint
    // reads no body.
    std::optional<core::AnySaid> undecodable;
};

constexpr Endpoint kPair{true, texts::kPairingCodeRejected, texts::kDeviceForbidden,
                         texts::kPairUnreadable};
constexpr Endpoint kRefresh{false, texts::kRefreshTokenExpired, texts::kDeviceRevoked,
                            texts::kRefreshUnreadable};
// Leaves undecodable empty, so on its own it suits only judge; decode dereferences that text and
// needs an Endpoint made by bearer().
constexpr Endpoint kBearer{false, texts::kTokenExpired, texts::kDeviceRevoked, std::nullopt};

Endpoint bearer(const core::Said<core::ErrorKind::ConnectorNetwork, 1>& undecodable) {
    Endpoint e = kBearer;
    e.undecodable = undecodable;
    return e;
}

using Response = http::Response;

// Overwrites an answer's body with zeros when the scope ends, on every way out.
struct WipedBody {
    // Keeps a reference, so the string must outlive this object: declare it after the Response,
    // and it is destroyed, and wipes, before the body's storage goes away.
    explicit WipedBody(std::string& b) : body(b) {}
    std::string& body;
    WipedBody(const WipedBody&) = delete;
    WipedBody& operator=(const WipedBody&) = delete;
    ~WipedBody() { platform::wipe(body); }
};

// Converts to UTF-8 before cutting, because the step back to a character's start relies on valid
// sequences. If a three-byte character starts at 4095, byte 4096 is a continuation byte, cut moves
// back to 4095 and the whole character is dropped.
std::string quoted_body(const std::string& body) {
    std::string text = text::to_utf8_lossy(body);
    if (text.size() > kQuotedBody) {
        std::size_t cut = kQuotedBody;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

// 401, 403 and the other failing statuses.
void judge(const Endpoint& e, const Response& r) {
    // Anything outside 200 to 299 fails, redirects such as 302 included.
    if (r.status >= 200 && r.status <= 299) return;
    if (r.status == 401) throw AppError::ConnectorUnauthorized(e.unauthorized);
    if (r.status == 403) throw AppError::ConnectorForbidden(e.forbidden);
    // Tested after 401 and 403, so those two keep their own kinds while pairing too; a 500 becomes
    // ConnectorPairingFailed here and ConnectorNetwork elsewhere.
    if (e.pairing) {
        throw AppError::ConnectorPairingFailed(texts::kPairingStatus, r.status,
                                               quoted_body(r.body));
    }
    throw AppError::ConnectorNetwork(texts::kNetworkStatus, r.status, quoted_body(r.body));
}

// Judges the status before reading, so an error page is reported by its status and not as an
// unreadable body. The reader must return a std::expected.
template <class Reader>
auto decode(const Endpoint& e, const Response& r, Reader reader) {
    judge(e, r);
    // An answer marked overflow never reaches the reader: a failed result of the reader's own
    // return type stands in for it, so both cases meet in the check below.
    auto read = r.overflow ? decltype(reader(std::string_view{})){std::unexpect}
                           : reader(std::string_view(r.body));
    // The reader's own error is dropped in favour of one fixed wording, so its type and value
    // don't matter to callers.
    if (!read) throw AppError::of(*e.undecodable, {std::string(http::kUndecodable)});
    return std::move(*read);
}

class HttpConnectorTransport final : public ConnectorTransport {
public:
    explicit HttpConnectorTransport(TransportOptions options) : options_(options) {}

    PairResponseDto pair(std::string_view base, const PairRequestDto& request) override {
        // The answer carries both tokens: its body is wiped however the decode ends.
        auto r = send(url(base, "/connector/pair"), "POST", nullptr, write(request), true);
        const WipedBody wiped{r.body};
        return decode(kPair, r, &connector_json::read_pair_response);
    }
    RefreshTokenResponseDto refresh_token(std::string_view base,
                                          const RefreshTokenRequestDto& request) override {
        // The body carries the refresh token: written into room made for it, so that nothing
        // is moved while it grows, and sent from a secret text.
        std::string text;
        text.reserve(64 + 6 * (request.refresh_token.size() + request.device_id.size()));
        connector_json::write_to(text, request);
        const platform::SecretText body(text);
        // Done before the send, which can throw and would skip a wipe placed after it.
        platform::wipe(text);
        auto r = send(url(base, "/connector/token/refresh"), "POST", nullptr, body, true);
        const WipedBody wiped{r.body};
        return decode(kRefresh, r, &connector_json::read_refresh_response);
    }
    HeartbeatResponseDto heartbeat(std::string_view base, std::string_view token,
                                   const HeartbeatRequestDto& request) override {
        const auto r = send(url(base, "/connector/heartbeat"), "POST", &token, write(request));
        return decode(bearer(texts::kHeartbeatUnreadable), r,
                      &connector_json::read_heartbeat_response);
    }
    std::vector<InboundOrderPayloadDto> pull_orders(std::string_view base, std::string_view token,
                                                    std::uint32_t limit) override {
        const auto r =
            send(url(base, fmt::format("/connector/orders?limit={}", limit)), "GET", &token, {});
        const bool ok = r.status >= 200 && r.status <= 299;
        const auto hint = r.header(kHintHeader);
        // Stored before decode, so a 2xx answer with an unreadable body still updates the hint. A
        // failing status or a missing header resets it to 0, while a send that throws leaves the
        // previous hint. Relaxed order is enough because the number guards no other data.
        hint_.store(ok && hint ? parse_poll_hint(*hint) : 0, std::memory_order_relaxed);
        return decode(bearer(texts::kPullUnreadable), r, &connector_json::read_inbound_orders);
    }
    void ack_order(std::string_view base, std::string_view token, std::string_view id,
                   const OrderAckRequestDto& request) override {
        // The id is encoded so that it stays one segment: "a/b" is sent as "a%2Fb".
        const auto r = send(url(base, fmt::format("/connector/orders/{}/ack", path_segment(id))),
                            "POST", &token, write(request));
        // Only the status counts; the body of a 2xx answer is not read.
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
        return decode(bearer(texts::kSyncUnreadable), r,
                      &connector_json::read_outbox_batch_response);
    }
    PushCatalogResponseDto push_catalog(std::string_view base, std::string_view token,
                                        const std::string& body) override {
        const auto r = send(url(base, "/connector/catalog"), "POST", &token, body);
        return decode(bearer(texts::kCatalogUnreadable), r, &connector_json::read_catalog_response);
    }
    PushTablesResponseDto push_tables(std::string_view base, std::string_view token,
                                      const std::string& body) override {
        const auto r = send(url(base, "/connector/tables"), "POST", &token, body);
        return decode(bearer(texts::kTablesUnreadable), r, &connector_json::read_tables_response);
    }
    nlohmann::json post_json(std::string_view base, std::string_view token, std::string_view path,
                             const std::string& body) override {
        // Unlike an order id, path is joined unencoded, so slashes in it still separate segments.
        const auto r = send(url(base, "/connector/" + std::string(path)), "POST", &token, body);
        return decode(bearer(texts::kUnreadable), r,
                      [](std::string_view text) -> std::expected<nlohmann::json, int> {
                          auto doc = strict_json::parse(text);
                          // The 0 is a placeholder error, which decode discards.
                          if (!doc) return std::unexpected(0);
                          return std::move(doc->value);
                      });
    }
    std::optional<std::uint64_t> next_poll_hint() const override {
        // Loaded once, so the test and the returned value agree even if a pull stores a new hint
        // meanwhile. As 0 means no hint, a header of "0" also reads as none.
        const auto v = hint_.load(std::memory_order_relaxed);
        return v == 0 ? std::nullopt : std::optional<std::uint64_t>(v);
    }

private:
    // Expects path to begin with "/": trailing slashes of base are dropped, so exactly one remains
    // at the join.
    static std::string url(std::string_view base, std::string_view path) {
        while (base.ends_with('/')) base.remove_suffix(1);
        return std::string(base) + std::string(path);
    }

    // A failure to send: curl's own words, with the address it was sending to.
    Response send(const std::string& target, const char* method, const std::string_view* token,
                  std::string_view body, bool secret_answer = false) const {
        http::Request request{method, target};
        request.secret_answer = secret_answer;
        // pair and refresh_token pass a null token and so send no bearer.
        if (token != nullptr) request.bearer = *token;
        // A body given with any other method is ignored.
        if (std::string_view(method) == "POST") {
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = body;
        }
        request.timeout_seconds = options_.timeout_seconds;
        auto sent = client_.send(request);
        if (!sent) {
            // Tells a request that could not be built from one that failed in sending; both are
            // ConnectorNetwork. HTTP statuses are left to judge.
            if (sent.error().kind == http::Failure::Kind::builder)
                throw AppError::ConnectorNetwork(texts::kNotBuilt, target);
            throw AppError::ConnectorNetwork(texts::kNotSent, target);
        }
        return std::move(*sent);
    }

    TransportOptions options_;
    // One client for every request of this transport.
    mutable http::Client client_;
    // Atomic because a pull may store it while another thread asks for it.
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
    // Comes after trimming and removes a single sign: " +30 " gives 30, while "++5" and "+ 5" fail
    // the digit test and give 0.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, so v never wraps. With v at 1844674407370955161, digit 5
        // still fits as UINT64_MAX, but digit 6 returns 0, not the cap.
        if (v > (UINT64_MAX - digit) / 10) return 0;
        v = v * 10 + digit;
    }
    return v > 900 ? 900 : v;
}

std::string path_segment(std::string_view text) {
    // ".." becomes "%2E%2E", while "a.b" keeps its dot. Empty text gives an empty segment.
    const bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which a plain char above 127 may have.
        const auto b = static_cast<unsigned char>(c);
        const bool plain =
            std::isalnum(b) || c == '-' || c == '_' || c == '~' || (c == '.' && !only_dots);
        if (plain) {
            out += c;
        } else {
            // Works byte by byte, so a two-byte UTF-8 character becomes two escapes, such as
            // "%C3%A9".
            out += fmt::format("%{:02X}", b);
        }
    }
    return out;
}

std::shared_ptr<ConnectorTransport> new_http_transport(TransportOptions options) {
    // Zero or a negative timeout falls back to the default of TransportOptions, so the client is
    // always given a positive limit.
    if (options.timeout_seconds <= 0) options.timeout_seconds = 15;
    return std::make_shared<HttpConnectorTransport>(options);
}

}  // namespace connector::transport
