/*
 * Links the program to one Google account and reports or ends that link. start() opens a loopback
 * server and builds the browser's address, wait_for_code() blocks until the server thread hands
 * over a code or a refusal, and exchange_code() trades the code for tokens, then writes the vault
 * and the settings row. The session must outlive the exchange, which needs its verifier, client
 * and redirect address. The server thread and the waiting thread share the outcome under the
 * Listener's mutex. load_status() judges a link by the row alone, without a look at the vault.
 */
#include "infrastructure/cloud/gdrive/link.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>
#include <openssl/rand.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/background.hpp"
#include "core/bounds.hpp"
#include "core/sha256.hpp"
#include "core/strict_json.hpp"
#include "core/time_text.hpp"
#include "infrastructure/cloud/gdrive/texts.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace gdrive {

using core::AppError;
using texts = core::texts::gdrive;

namespace {

constexpr std::string_view kScope = "https://www.googleapis.com/auth/drive.file";
constexpr std::string_view kCallbackPath = "/oauth2/callback";
constexpr std::string_view kClosePage = "تقدر تقفل الصفحة دي وترجع للبرنامج.";

// Base64 with the URL alphabet and no '=' padding, as PKCE wants it. 24 bytes give 32 characters;
// 32 bytes give 42 whole groups of six bits and 4 bits over, which are filled up with two zeros
// for a 43rd.
std::string base64url(const unsigned char* data, std::size_t size) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 0x3F];
    return out;
}

std::string random_text(std::size_t bytes) {
    std::array<unsigned char, 64> buf{};
    // A failed generator ends the sign-in, so the zeroed buffer never passes for a random value.
    if (bytes > buf.size() || RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1)
        throw AppError::Validation(texts::kSignInNotPrepared);
    return base64url(buf.data(), bytes);
}

// The hash is taken over the verifier's text, not the bytes behind it, because Google hashes the
// text it is sent as code_verifier.
std::string s256(std::string_view verifier) {
    const auto digest = sha256::digest(verifier);
    if (!digest) throw AppError::Validation(texts::kSignInNotPrepared);
    return base64url(digest->data(), digest->size());
}

// access_denied passes; an empty text or one with a space or a digit does not, and the redirect
// handler then reports the plain word "error" instead.
bool letters_and_underscores(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

}  // namespace

AppError unavailable_message(std::string_view failure) {
    return AppError::Validation(texts::kDriveUnreachable, failure);
}

GdriveStatusDto load_status(db::Connection& conn) {
    GdriveStatusDto status;
    status.available = current().client.has_value();
    auto st = conn.cached(
        "SELECT email, last_upload_at, last_upload_file, last_error FROM gdrive_settings WHERE id "
        "= 1");
    if (st.step()) {
        status.connected = true;
        status.email = db::column_opt_text(st, 0);
        status.last_upload_at = db::column_opt_text(st, 1);
        status.last_upload_file = db::column_opt_text(st, 2);
        status.last_error = db::column_opt_text(st, 3);
    }
    return status;
}

void disconnect(db::Connection& conn, platform::SecretStore& store) {
    store.remove(kVaultService, vault_account());
    db::run(conn, "DELETE FROM gdrive_settings WHERE id = 1");
}

// The redirect's listener: its server thread hands over the first outcome for this state.
struct GdriveAuthSession::Listener {
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::string> code;
    std::optional<AppError> refused;
    int port = 0;
    // Set by the server thread, so that start() does not spin for ever on a loop that ended before
    // it was seen running.
    std::atomic<bool> loop_ended{false};

    // Called with the mutex held. At most one of code and refused is ever set, since the handler
    // takes no second outcome.
    bool finished() const { return code.has_value() || refused.has_value(); }
    // Runs from wait_for_code() and again from the destructor; joinable() skips the join the
    // second time, or when no thread was started. The caller must not hold the mutex: a handler
    // waiting for it would keep the join from ending.
    void close() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
};

std::shared_ptr<GdriveAuthSession> GdriveAuthSession::start(const Settings& settings) {
    if (!settings.client) throw unavailable_message("no OAuth client");
    // Owned from here on, so a throw further down runs the destructor, which stops a server thread
    // already started.
    std::shared_ptr<GdriveAuthSession> s(new GdriveAuthSession());
    s->settings_ = settings;
    s->client_ = *settings.client;
    // 43 characters once encoded, the fewest PKCE allows for a verifier.
    s->verifier_ = random_text(32);
    s->state_ = random_text(24);
    s->listener_ = std::make_unique<Listener>();
    Listener& l = *s->listener_;
    l.server.Get(std::string(kCallbackPath), [&l, state = s->state_](const httplib::Request& req,
                                                                     httplib::Response& res) {
        // A request without this attempt's state leaves the outcome alone, so a stray call cannot
        // end the wait.
        if (!req.has_param("state") || req.get_param_value("state") != state) {
            res.status = 400;
            return;
        }
        std::lock_guard g(l.mutex);
        if (l.finished()) {
            res.status = 400;
            return;
        }
        if (req.has_param("error")) {
            const std::string error = req.get_param_value("error");
            l.refused = AppError::Validation(
                texts::kLinkRefused, letters_and_underscores(error) ? error : std::string("error"));
        } else if (req.has_param("code") && !req.get_param_value("code").empty()) {
            l.code = req.get_param_value("code");
        } else {
            res.status = 400;
            return;
        }
        res.set_content(std::string(kClosePage), "text/plain; charset=utf-8");
        l.done.notify_all();
    });
    l.port = l.server.bind_to_any_port("127.0.0.1");
    if (l.port <= 0) throw unavailable_message("the sign-in listener cannot open");
    l.thread = core::background_thread(
        "Google sign-in listener failed", [&l] { l.server.listen_after_bind(); },
        [&l] { l.loop_ended = true; });
    // A stop() that came before the loop began would be lost, and the join would hang.
    while (!l.server.is_running() && !l.loop_ended) std::this_thread::yield();
    s->redirect_uri_ = fmt::format("http://127.0.0.1:{}{}", l.port, kCallbackPath);
    // "offline" with "consent" makes Google give a refresh token even to an account that agreed
    // before; exchange_code() refuses an answer without one. auth_url must hold no query of its
    // own, as the "?" is added here.
    s->authorization_url_ = settings.auth_url + "?" +
                            detail::form({{"response_type", "code"},
                                          {"client_id", s->client_.client_id},
                                          {"redirect_uri", s->redirect_uri_},
                                          {"scope", kScope},
                                          {"code_challenge", s256(s->verifier_)},
                                          {"code_challenge_method", "S256"},
                                          {"state", s->state_},
                                          {"access_type", "offline"},
                                          {"prompt", "consent"}});
    return s;
}

GdriveAuthSession::~GdriveAuthSession() {
    // Null when start() threw while making the verifier or the state.
    if (listener_) listener_->close();
}

std::string GdriveAuthSession::wait_for_code() {
    Listener& l = *listener_;
    std::unique_lock lock(l.mutex);
    const bool answered =
        l.done.wait_for(lock, settings_.sign_in_wait, [&l] { return l.finished(); });
    // Unlocked because close() joins. After the join no handler runs, so code and refused are read
    // without the lock. A redirect that lands after the time limit but before the close still
    // counts as timed out.
    lock.unlock();
    l.close();
    if (!answered) throw AppError::Validation(texts::kSignInTimedOut);
    if (l.refused) throw *l.refused;
    return *l.code;
}

std::string exchange_code(const std::string& code, const GdriveAuthSession& session,
                          platform::SecretStore& store, const WithDb& db) {
    // Addresses and time limits are those in force now, but the client is the session's, since the
    // code was issued to it.
    const Settings settings = current();
    const std::string token_url = settings.token_url();
    // The redirect address must equal the one sent through the browser, and the verifier must hash
    // to the challenge sent there, or Google refuses the code.
    const std::string body = detail::form({{"code", code},
                                           {"client_id", session.client().client_id},
                                           {"client_secret", session.client().client_secret},
                                           {"redirect_uri", session.redirect_uri()},
                                           {"grant_type", "authorization_code"},
                                           {"code_verifier", session.code_verifier()}});
    http::Request token_request{"POST", token_url};
    token_request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    token_request.body = body;
    token_request.timeout_seconds = settings.link_timeout_seconds;
    const auto answer = detail::send(token_request);
    if (detail::failed(answer))
        throw AppError::Validation(texts::kLinkRefused, detail::status_failure(answer, token_url));
    const auto tokens = answer.overflow ? std::nullopt : detail::read_token_response(answer.body);
    if (!tokens) throw unavailable_message(http::kUndecodable);
    // Later uploads can get access only with a stored refresh token. Nothing is saved yet at this
    // point, so an earlier link stays as it was.
    if (!tokens->refresh_token) throw AppError::Validation(texts::kNoLastingGrant);

    const std::string about_url = settings.drive_root() + "/about?fields=user(emailAddress)";
    http::Request about{"GET", about_url};
    about.headers = {{"Authorization", "Bearer " + tokens->access_token}};
    about.timeout_seconds = settings.link_timeout_seconds;
    const auto who = detail::send(about);
    // Any JSON value reads, a repeated key too: only the address inside it matters, and an
    // answer without one still links as "Google Drive".
    std::optional<nlohmann::json> doc;
    if (!who.overflow) {
        if (auto read = strict_json::parse(who.body)) doc = std::move(read->value);
    }
    if (!doc) throw unavailable_message(http::kUndecodable);
    std::string email = "Google Drive";
    if (doc->is_object() && doc->contains("user") && (*doc)["user"].is_object()) {
        const auto& user = (*doc)["user"];
        // The address is stored and shown: one past an address's bound reads as none.
        if (user.contains("emailAddress") && user["emailAddress"].is_string() &&
            !bounds::fault(bounds::kEmail, user["emailAddress"].get_ref<const std::string&>()))
            email = user["emailAddress"].get<std::string>();
    }

    // Vault before row: when the vault write throws, the row is not touched and claims no link
    // that has no token.
    store.set(kVaultService, vault_account(), *tokens->refresh_token);
    db([&](db::Connection& conn) {
        // The new link may be to another Drive, so the old folder_id is dropped and the next
        // upload makes a folder there. last_upload_at and last_upload_file keep their values.
        db::run(conn,
                "INSERT INTO gdrive_settings (id, email, linked_at) VALUES (1, ?1, ?2) ON "
                "CONFLICT(id) DO UPDATE SET email = excluded.email, linked_at = "
                "excluded.linked_at, folder_id = NULL, last_error = NULL",
                email, time_text::now_utc_rfc3339());
    });
    return email;
}

}  // namespace gdrive
