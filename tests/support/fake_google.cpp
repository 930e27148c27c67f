/*
 * Runs an HTTP server on its own thread and answers the Drive sign-in, token and upload calls from
 * memory. The handler turns a request into a GoogleRequest and passes it to handle(), which names
 * its route, logs it, lets serve_fake() check it and change the fake Drive, and then sends that
 * answer or a scripted one. mutex_ guards this state against the test's thread and is held for the
 * whole of handle(), so requests are served one at a time. GoogleSettings then swaps the
 * application's settings for ones that lead to this server and puts the old ones back.
 */
#include "support/fake_google.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

namespace test_support {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Undoes form and query encoding: "a%2Fb+c" becomes "a/b c". A "%" without two hexadecimal digits
// after it is kept as it stands, so malformed input never throws here.
std::string decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits "k=v&k=v" text before decoding, so an encoded "&" or "=" stays inside its value. Order
// and repeated keys are kept, which the exact comparisons in serve_fake() rely on. "a=1&b" gives
// (a, "1") and (b, ""); an empty text gives no pairs.
Pairs pairs_of(std::string_view text) {
    Pairs out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto part = text.substr(0, amp);
        const auto eq = part.find('=');
        out.emplace_back(decode(part.substr(0, eq)),
                         eq == std::string_view::npos ? "" : decode(part.substr(eq + 1)));
        // Needed to end the loop: npos + 1 wraps to 0, and removing nothing would read the last
        // part for ever.
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

// The S256 challenge of a PKCE verifier: 32 digest bytes become 44 base64 characters, the last one
// "=", so the result has 43. The authorization check below asks for that same length.
std::string s256(const std::string& verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> d{};
    unsigned int len = 0;
    EVP_Digest(verifier.data(), verifier.size(), d.data(), &len, EVP_sha256(), nullptr);
    // Standard base64 by OpenSSL, then the URL alphabet without padding: a second way to the
    // same text, so that the fake does not share the program's encoder.
    std::array<unsigned char, 4 * EVP_MAX_MD_SIZE> b64{};
    // EVP_EncodeBlock returns the length without the NUL it also writes, so the text is built from
    // exactly n characters.
    const int n = EVP_EncodeBlock(b64.data(), d.data(), static_cast<int>(len));
    std::string out(reinterpret_cast<const char*>(b64.data()), static_cast<std::size_t>(n));
    while (out.ends_with('=')) out.pop_back();
    for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// The fields of a file that Drive can name in an answer, of those an upload may ask for.
const std::set<std::string> kFileFields{"kind",         "id",      "name",          "mimeType",
                                        "md5Checksum",  "size",    "parents",       "createdTime",
                                        "modifiedTime", "trashed", "sha256Checksum"};

// Splits at commas and keeps empty pieces: "id,size" gives two names, "id," gives "id" and "". An
// empty piece is not in kFileFields and so shows up as a violation.
std::vector<std::string> split_fields(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        // Without a further comma find() gives npos; clipping it to the size makes the rest of the
        // text the last piece and moves `at` past the end.
        const auto comma = std::min(text.find(',', at), text.size());
        out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// The keys in order, repeats included, so that one comparison with a wanted list finds a missing,
// extra, repeated or misplaced parameter.
std::vector<std::string> keys(const Pairs& p) {
    std::vector<std::string> out;
    for (const auto& [k, v] : p) out.push_back(k);
    return out;
}

// The first value of the key. An absent key and an empty value both give "".
std::string value(const Pairs& p, const std::string& key) {
    for (const auto& [k, v] : p)
        if (k == key) return v;
    return "";
}

}  // namespace

// Two digits per byte, zero-padded, so the result has 32 characters whatever the digest: a byte of
// 10 is written "0a".
std::string md5_hex(const std::string& content) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> d{};
    unsigned int len = 0;
    EVP_Digest(content.data(), content.size(), d.data(), &len, EVP_md5(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", d[i]);
    return out;
}

// Binds the port first, so that base_url() is right as soon as the object exists, then listens on
// a second thread and waits until the server reports that it runs.
FakeGoogle::FakeGoogle() : server_(std::make_unique<httplib::Server>()) {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        GoogleRequest request;
        request.method = req.method;
        // The query is parsed from the raw target to keep the order of its parameters. The path
        // stays encoded; the routes that take an id from it decode it themselves.
        const auto q = req.target.find('?');
        request.path = req.target.substr(0, q);
        if (q != std::string::npos) request.query = pairs_of(req.target.substr(q + 1));
        request.body = req.body;
        for (const auto& [name, v] : req.headers) {
            std::string lower = name;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // httplib adds entries such as REMOTE_ADDR to the headers of a request; they did not
            // come from the client and are left out.
            if (lower.starts_with("remote_") || lower.starts_with("local_")) continue;
            request.headers[lower] = v;
        }
        const Served served = handle(request);
        // Sleeps after handle() has released mutex_, so a slow answer does not block the test's
        // own calls or other requests.
        if (served.delay.count() > 0) std::this_thread::sleep_for(served.delay);
        res.status = served.status;
        if (served.drop) {
            // The headers promise a body that never comes: the connection closes under it.
            res.set_content_provider(
                1024, "application/json",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        for (const auto& [name, v] : served.headers) res.set_header(name, v);
        res.set_content(served.body, "application/json");
    };
    // The methods share one handler behind a catch-all pattern, so a wrong address also reaches
    // handle() and is recorded there instead of getting httplib's own 404.
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    server_->Put(".*", serve);
    server_->Delete(".*", serve);
    server_->Patch(".*", serve);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Thrown before the thread starts: the destructor does not run for an object whose constructor
    // threw, and destroying a joinable std::thread ends the program.
    if (port_ <= 0) throw std::runtime_error("the fake Google cannot listen");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

// Stopping makes listen_after_bind() return; the join then ensures that no handler still uses the
// members when they are destroyed.
FakeGoogle::~FakeGoogle() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

// Takes no lock, and must not: serve_fake() calls it while mutex_ is held, and std::mutex cannot
// be locked twice by one thread. The port does not change after construction.
std::string FakeGoogle::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

// Answers of one route queue up and are used in order, one per request. The key has to be one that
// handle() assigns, otherwise the answer stays in its queue.
void FakeGoogle::script(const std::string& route, GoogleAnswer answer) {
    std::lock_guard g(mutex_);
    scripts_[route].push_back(std::move(answer));
}

// Holds for one authorization request; a second call before that request replaces the first error.
// The text goes into the redirect address as given, so it must be fit for a URL.
void FakeGoogle::deny_next(std::string error) {
    std::lock_guard g(mutex_);
    deny_ = std::move(error);
}

// A copy made under the lock, so the test can walk through it while the server thread goes on
// logging.
std::vector<GoogleRequest> FakeGoogle::requests() const {
    std::lock_guard g(mutex_);
    return log_;
}

std::vector<std::string> FakeGoogle::routes() const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const auto& r : log_) out.push_back(r.route);
    return out;
}

std::vector<std::string> FakeGoogle::violations() const {
    std::lock_guard g(mutex_);
    return violations_;
}

// Forgets the requests only; violations stay, so a clear in mid-test cannot hide an earlier failed
// check.
void FakeGoogle::clear_log() {
    std::lock_guard g(mutex_);
    log_.clear();
}

// Trashed folders are listed too; removed ones are gone.
std::vector<std::string> FakeGoogle::folders() const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const auto& i : items_)
        if (i.folder) out.push_back(i.id);
    return out;
}

// New items are appended to items_, so walking it backwards gives the newest first. Only an item's
// own trashed flag counts, not that of its folder.
std::vector<std::string> FakeGoogle::files_in(const std::string& folder) const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->parent == folder && !it->trashed) out.push_back(it->name);
    return out;
}

std::vector<std::string> FakeGoogle::file_ids_in(const std::string& folder) const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->parent == folder && !it->trashed) out.push_back(it->id);
    return out;
}

// Takes the oldest item when several share the name, trashed or not. A missing file and an empty
// one both give "".
std::string FakeGoogle::content_of(const std::string& folder, const std::string& name) const {
    std::lock_guard g(mutex_);
    for (const auto& i : items_)
        if (i.parent == folder && i.name == name) return i.content;
    return {};
}

// Items get ids "S<n>" and no content. On a fake whose one folder is "F1", seed("F1", {"a", "b"})
// adds S2 and S3, and files_in("F1") then gives "b", "a". serial_ is shared by all kinds of id, so
// no number comes twice.
void FakeGoogle::seed(const std::string& folder, const std::vector<std::string>& names) {
    std::lock_guard g(mutex_);
    for (const auto& n : names)
        items_.push_back(
            Item{fmt::format("S{}", ++serial_), n, folder, {}, false, false, ++clock_});
}

// Marks the folder alone: the folder route still answers 200 for it, with trashed true, and the
// items inside keep their own flag.
void FakeGoogle::trash(const std::string& folder) {
    std::lock_guard g(mutex_);
    for (auto& i : items_)
        if (i.id == folder) i.trashed = true;
}

// Drops the folder's entry, so the folder route answers 404 from then on, unlike after trash().
// Items that name it as parent stay.
void FakeGoogle::remove_folder(const std::string& folder) {
    std::lock_guard g(mutex_);
    std::erase_if(items_, [&](const Item& i) { return i.id == folder; });
}

// Gives the same result as the create_folder route, but without a request, so nothing is logged or
// checked.
std::string FakeGoogle::make_folder() {
    std::lock_guard g(mutex_);
    const std::string id = fmt::format("F{}", ++serial_);
    items_.push_back(Item{id, "TALVIK Café Backups", "", {}, true, false, ++clock_});
    return id;
}

// The caller must hold mutex_, and the route must be set already, since it opens the text: "token
// POST /token: client".
void FakeGoogle::violation(const GoogleRequest& request, const std::string& what) {
    violations_.push_back(
        fmt::format("{} {} {}: {}", request.route, request.method, request.path, what));
}

// Checks that the token is exactly "Bearer " plus access_token, or that no authorization header
// came at all. serve_fake() does not act on the result: the failure is recorded and the request is
// still served.
bool FakeGoogle::bearer(const GoogleRequest& request, bool wanted) {
    const auto it = request.headers.find("authorization");
    const bool present = it != request.headers.end();
    if (wanted && (!present || it->second != "Bearer " + access_token)) {
        violation(request, "no valid bearer token");
        return false;
    }
    if (!wanted && present) {
        violation(request, "a bearer token where none belongs");
        return false;
    }
    return true;
}

// The order matters: the route is named first because log, violations and scripts use it, and the
// request is logged before serve_fake() runs, so the log shows it as it came in.
FakeGoogle::Served FakeGoogle::handle(GoogleRequest& request) {
    std::lock_guard g(mutex_);
    const auto& p = request.path;
    const auto& m = request.method;
    const auto type = request.headers.find("content-type");
    const bool is_form =
        type != request.headers.end() && type->second == "application/x-www-form-urlencoded";
    const auto form = is_form ? pairs_of(request.body) : Pairs{};
    if (m == "GET" && p == "/auth") {
        request.route = "auth";
    } else if (m == "POST" && p == "/token") {
        // Both grants post to one address, and only grant_type tells them apart. A body with
        // another content type yields no pairs and counts as "token", whose checks then report it.
        request.route = value(form, "grant_type") == "refresh_token" ? "refresh" : "token";
    } else if (m == "GET" && p == "/drive/v3/about") {
        request.route = "about";
    } else if (m == "GET" && p.starts_with("/drive/v3/files/")) {
        request.route = "folder";
    } else if (m == "POST" && p == "/drive/v3/files") {
        request.route = "create_folder";
    } else if (m == "POST" && p == "/upload/drive/v3/files") {
        request.route = "upload_start";
    } else if (m == "PUT" && p == "/upload/drive/v3/files") {
        request.route = "upload_put";
    } else if (m == "GET" && p == "/drive/v3/files") {
        request.route = "list";
    } else if (m == "DELETE" && p.starts_with("/drive/v3/files/")) {
        request.route = "delete";
    } else {
        request.route = "unknown";
    }
    // A large upload is logged by its first MiB: the fake also serves the benchmark's 200 MB.
    log_.push_back(request);
    // Only the copy in the log is cut. serve_fake() still gets the whole body, whose size it
    // compares with the Content-Range.
    if (log_.back().body.size() > (1u << 20)) log_.back().body.resize(1u << 20);
    // Answered before the scripts are looked at, so an unknown address cannot be given a scripted
    // answer.
    if (request.route == "unknown") {
        violation(request, "no such address");
        return {404, "{}", {}, {}};
    }
    // Every request is checked first; a scripted answer replaces only what the fake answers.
    auto& queue = scripts_[request.route];
    // The fake's effects take place even when a scripted answer follows: a scripted 503 for a
    // chunk leaves its bytes stored unless `holds` cuts them, and a scripted failure of
    // create_folder still leaves a folder behind.
    Served own = serve_fake(request, queue.empty() ? std::nullopt : queue.front().holds);
    if (!queue.empty()) {
        GoogleAnswer a = std::move(queue.front());
        queue.pop_front();
        if (a.own) return own;
        return {a.status, std::move(a.body), std::move(a.headers), a.delay, a.drop};
    }
    return own;
}

// Runs with mutex_ held. Failed checks are mostly just recorded and the normal answer follows, so
// a test learns of them from violations() and not from a failing client.
FakeGoogle::Served FakeGoogle::serve_fake(GoogleRequest& r, std::optional<std::uint64_t> holds) {
    const auto form = r.route == "token" || r.route == "refresh" ? pairs_of(r.body) : Pairs{};
    const auto content_type = [&] {
        const auto it = r.headers.find("content-type");
        return it == r.headers.end() ? std::string() : it->second;
    };
    if (r.route == "auth") {
        bearer(r, false);
        const std::vector<std::string> want{
            "response_type",         "client_id", "redirect_uri", "scope", "code_challenge",
            "code_challenge_method", "state",     "access_type",  "prompt"};
        // Compares the whole list, so order and number of the parameters count as well as their
        // names.
        if (keys(r.query) != want) violation(r, "authorization parameters");
        const std::string redirect = value(r.query, "redirect_uri");
        if (value(r.query, "response_type") != "code" || value(r.query, "client_id") != client_id ||
            value(r.query, "scope") != "https://www.googleapis.com/auth/drive.file" ||
            value(r.query, "code_challenge_method") != "S256" ||
            value(r.query, "access_type") != "offline" || value(r.query, "prompt") != "consent" ||
            !redirect.starts_with("http://127.0.0.1:") || !redirect.ends_with("/oauth2/callback") ||
            value(r.query, "state").size() < 22 || value(r.query, "code_challenge").size() != 43)
            violation(r, "authorization values");
        // The query was decoded on arrival, so the state has to be encoded again before it goes
        // into the redirect address; otherwise a "+" or "&" in it would reach the client changed.
        const std::string state = httplib::detail::encode_query_param(value(r.query, "state"));
        if (deny_) {
            const std::string error = *deny_;
            // Used up by this request. No code is issued, so the next authorization request
            // succeeds again.
            deny_.reset();
            return {302, "", {{"Location", redirect + "?error=" + error + "&state=" + state}}, {}};
        }
        const std::string code = fmt::format("code-{}", ++serial_);
        // Ties the code to its challenge until the token route looks it up.
        challenges_[code] = value(r.query, "code_challenge");
        return {302, "", {{"Location", redirect + "?code=" + code + "&state=" + state}}, {}};
    }
    if (r.route == "token") {
        bearer(r, false);
        if (content_type() != "application/x-www-form-urlencoded") violation(r, "content type");
        const std::vector<std::string> want{"code",         "client_id",  "client_secret",
                                            "redirect_uri", "grant_type", "code_verifier"};
        if (keys(form) != want) violation(r, "token form pairs");
        const auto challenge = challenges_.find(value(form, "code"));
        if (challenge == challenges_.end()) {
            violation(r, "unknown code");
        } else {
            if (challenge->second != s256(value(form, "code_verifier")))
                violation(r, "PKCE verifier does not match the challenge");
            // A code works once, even if its verifier was wrong: a second exchange is recorded as
            // "unknown code".
            challenges_.erase(challenge);
        }
        if (value(form, "client_id") != client_id || value(form, "client_secret") != client_secret)
            violation(r, "client");
        return {200,
                nlohmann::json{{"access_token", access_token},
                               {"expires_in", 3599},
                               {"refresh_token", refresh_token},
                               {"scope", "https://www.googleapis.com/auth/drive.file"},
                               {"token_type", "Bearer"}}
                    .dump(),
                {},
                {}};
    }
    if (r.route == "refresh") {
        bearer(r, false);
        if (content_type() != "application/x-www-form-urlencoded") violation(r, "content type");
        const std::vector<std::string> want{"refresh_token", "client_id", "client_secret",
                                            "grant_type"};
        if (keys(form) != want) violation(r, "refresh form pairs");
        if (value(form, "refresh_token") != refresh_token ||
            value(form, "client_id") != client_id || value(form, "client_secret") != client_secret)
            violation(r, "refresh values");
        // Carries no refresh token, so the client has to keep the one it got from the code
        // exchange.
        return {200,
                nlohmann::json{{"access_token", access_token}, {"expires_in", 3599}}.dump(),
                {},
                {}};
    }
    if (r.route == "about") {
        bearer(r, true);
        if (r.query != Pairs{{"fields", "user(emailAddress)"}}) violation(r, "about query");
        return {200, nlohmann::json{{"user", {{"emailAddress", email}}}}.dump(), {}, {}};
    }
    if (r.route == "folder") {
        bearer(r, true);
        if (r.query != Pairs{{"fields", "id,trashed"}}) violation(r, "folder query");
        const std::string id = decode(r.path.substr(std::string("/drive/v3/files/").size()));
        // The id of a plain file gives 404 here as well; a trashed folder is found and says so.
        for (const auto& i : items_)
            if (i.id == id && i.folder)
                return {200, nlohmann::json{{"id", id}, {"trashed", i.trashed}}.dump(), {}, {}};
        return {404, R"({"error":{"code":404,"message":"File not found"}})", {}, {}};
    }
    if (r.route == "create_folder") {
        bearer(r, true);
        if (r.query != Pairs{{"fields", "id"}}) violation(r, "create query");
        if (content_type() != "application/json") violation(r, "content type");
        // Compares the exact bytes: compact JSON, name before mimeType, and "é" as UTF-8 and not
        // as an escape. ordered_json keeps the order written here, where the plain json type would
        // sort the keys.
        if (r.body != nlohmann::ordered_json{{"name", "TALVIK Café Backups"},
                                             {"mimeType", "application/vnd.google-apps.folder"}}
                          .dump())
            violation(r, "folder body");
        const std::string id = fmt::format("F{}", ++serial_);
        items_.push_back(Item{id, "TALVIK Café Backups", "", {}, true, false, ++clock_});
        return {200, nlohmann::json{{"id", id}}.dump(), {}, {}};
    }
    if (r.route == "upload_start") {
        bearer(r, true);
        PendingUpload up;
        // The fields of the file the session's final answer names, as Drive takes them from
        // the start; without any, Drive's default set.
        const bool fields = r.query.size() == 2 && r.query[1].first == "fields";
        // The empty query is tested first because the next test reads element 0. Allowed are
        // uploadType=resumable alone, or followed by `fields` and nothing more.
        if (r.query.empty() || r.query[0] != Pairs::value_type{"uploadType", "resumable"} ||
            (r.query.size() != 1 && !fields))
            violation(r, "upload query");
        up.fields = fields ? split_fields(r.query[1].second)
                           : std::vector<std::string>{"kind", "id", "name", "mimeType"};
        for (const auto& f : up.fields)
            if (!kFileFields.contains(f)) violation(r, "no such file field \"" + f + "\"");
        if (content_type() != "application/json") violation(r, "content type");
        // Looking up a missing header this way adds an empty one to the request, which then fails
        // the comparison. The logged copy was made earlier and is not touched.
        if (r.headers["x-upload-content-type"] != "application/x-sqlite3")
            violation(r, "X-Upload-Content-Type");
        up.mime_type = r.headers["x-upload-content-type"];
        // A missing or non-numeric length makes stoull throw, and malformed JSON makes parse
        // throw. Either is recorded as a violation, and the session still opens with what was read
        // up to then.
        try {
            up.length = std::stoull(r.headers["x-upload-content-length"]);
            const auto body = nlohmann::ordered_json::parse(r.body);
            std::vector<std::string> order;
            for (const auto& [k, v] : body.items()) order.push_back(k);
            if (order != std::vector<std::string>{"name", "parents"} || body["parents"].size() != 1)
                violation(r, "upload body");
            up.name = body["name"].get<std::string>();
            up.parent = body["parents"][0].get<std::string>();
        } catch (const std::exception&) {
            violation(r, "upload announcement");
        }
        const std::string id = fmt::format("U{}", ++serial_);
        uploads_[id] = up;
        // The session id travels in the Location address, and the chunks that follow are matched
        // to their upload by it alone.
        return {200,
                "",
                {{"Location",
                  base_url() + "/upload/drive/v3/files?uploadType=resumable&upload_id=" + id}},
                {}};
    }
    if (r.route == "upload_put") {
        bearer(r, false);
        if (content_type() != "application/x-sqlite3") violation(r, "content type");
        const std::string session = value(r.query, "upload_id");
        // Looked up first because a finished session is no longer in uploads_. A client that lost
        // the final answer and sends its last chunk again gets the same file, and no second item
        // is made.
        if (const auto done = finished_.find(session); done != finished_.end())
            return {200, file_answer(done->second), {}, {}};
        const auto it = uploads_.find(session);
        if (it == uploads_.end()) {
            violation(r, "unknown upload session");
            return {404, "{}", {}, {}};
        }
        PendingUpload& up = it->second;
        // Google's chunks: "bytes FIRST-LAST/TOTAL" (a range that starts at or before what it
        // holds), every one but the last a multiple of 256 KiB; "bytes */TOTAL" asks the state.
        const std::string range = r.headers["content-range"];
        const std::string total = "/" + std::to_string(up.length);
        std::uint64_t first = 0, last = 0;
        char dash = 0;
        // Cuts out the part between the space and the slash: "bytes 0-262143/300000" leaves
        // "0-262143", read below as first, dash and last.
        std::istringstream in(range.substr(0, range.find('/')).substr(range.find(' ') + 1));
        if (!range.starts_with("bytes ") || !range.ends_with(total)) {
            violation(r, "Content-Range \"" + range + "\"");
            return {400, "{}", {}, {}};
        }
        if (range != "bytes *" + total) {
            // Both ends are inclusive, so 0-262143 needs a body of 262144 bytes. A range that
            // fails here changes nothing in the session.
            if (!(in >> first >> dash >> last) || dash != '-' || last < first ||
                last >= up.length || r.body.size() != last - first + 1) {
                violation(r, "Content-Range \"" + range + "\" for " +
                                 std::to_string(r.body.size()) + " bytes");
                return {400, "{}", {}, {}};
            }
            if (first > up.received.size()) violation(r, "a gap before the range");
            // In an upload of 300000 bytes the chunk 0-262143 passes as one multiple;
            // 262144-299999 has only 37856 bytes but ends the file, so it passes too.
            if (last + 1 != up.length && r.body.size() % (256 * 1024) != 0)
                violation(r, "a chunk that is not a multiple of 256 KiB");
            // Cuts back to the start of the range, so a chunk sent again replaces its bytes
            // instead of doubling them: with 524288 held, 262144-524287 cuts to 262144 and appends
            // up to 524288 again. The minimum keeps resize() from adding filler after a gap.
            up.received.resize(std::min<std::size_t>(first, up.received.size()));
            up.received += r.body;
            // Counts the bytes of the whole session, not of this chunk: holds = 100000 after
            // 0-262143 leads to a 308 with "bytes=0-99999". A number above what is held has no
            // effect.
            if (holds) up.received.resize(std::min<std::size_t>(*holds, up.received.size()));
        } else if (!r.body.empty()) {
            violation(r, "a body with a state query");
        }
        if (up.received.size() < up.length) {
            std::vector<std::pair<std::string, std::string>> held;
            // With nothing held there is no Range header at all, which tells the client to start
            // from byte 0; size() - 1 would also wrap around.
            if (!up.received.empty())
                held.emplace_back("Range", fmt::format("bytes=0-{}", up.received.size() - 1));
            return {308, "", std::move(held), {}};
        }
        const std::string id = fmt::format("B{}", ++serial_);
        // Appending makes the file the newest of its folder. The bytes are moved, not copied, as
        // an upload can be large.
        items_.push_back(
            Item{id, up.name, up.parent, std::move(up.received), false, false, ++clock_});
        finished_[session] = {id, up.mime_type, up.fields};
        // Must come after the last use of `up`, which refers into this entry.
        uploads_.erase(it);
        return {200, file_answer(finished_[session]), {}, {}};
    }
    if (r.route == "list") {
        bearer(r, true);
        const std::vector<std::string> want{"q", "orderBy", "fields", "pageSize"};
        if (keys(r.query) != want || value(r.query, "orderBy") != "createdTime desc" ||
            value(r.query, "fields") != "files(id)" || value(r.query, "pageSize") != "200")
            violation(r, "list query");
        const std::string q = value(r.query, "q");
        const std::string prefix = "'";
        const std::string suffix = "' in parents and trashed = false";
        if (!q.starts_with(prefix) || !q.ends_with(suffix)) violation(r, "list q");
        // The folder id is what stands between the quotes: "'F1' in parents and trashed = false"
        // gives "F1". The size test keeps the unsigned subtraction from wrapping when q is too
        // short.
        const std::string folder =
            q.size() > prefix.size() + suffix.size()
                ? q.substr(prefix.size(), q.size() - prefix.size() - suffix.size())
                : "";
        nlohmann::json files = nlohmann::json::array();
        // Stops at 200 files, the pageSize the query must ask for; walking backwards gives the
        // order "createdTime desc".
        for (auto it = items_.rbegin(); it != items_.rend() && files.size() < 200; ++it)
            if (it->parent == folder && !it->trashed) files.push_back({{"id", it->id}});
        return {200, nlohmann::json{{"files", files}}.dump(), {}, {}};
    }
    if (r.route == "delete") {
        bearer(r, true);
        const std::string id = decode(r.path.substr(std::string("/drive/v3/files/").size()));
        const auto before = items_.size();
        // Removes any item with the id, a folder too, but not what lies in a folder. The change in
        // size tells whether there was one: 204 if so, 404 if not.
        std::erase_if(items_, [&](const Item& i) { return i.id == id; });
        return {items_.size() < before ? 204 : 404, "", {}, {}};
    }
    return {404, "{}", {}, {}};
}

// Reads the item anew for each answer, so size and checksum describe the bytes held and not the
// announced length. If the file has been deleted since, the answer is "{}".
std::string FakeGoogle::file_answer(const Finished& done) const {
    const auto item =
        std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == done.id; });
    if (item == items_.end()) return "{}";
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& f : done.fields) {
        if (f == "kind") out[f] = "drive#file";
        if (f == "id") out[f] = item->id;
        if (f == "name") out[f] = item->name;
        if (f == "mimeType") out[f] = done.mime_type;
        // Drive writes the size as a decimal text, the checksum in lower-case hexadecimal.
        if (f == "size") out[f] = std::to_string(item->content.size());
        if (f == "md5Checksum") out[f] = md5_hex(item->content);
    }
    return out.dump();
}

// Saves the current settings before configure() replaces them. The client and addresses of `fake`
// are read once, so a client id changed on the fake later has to be set through edit() too.
GoogleSettings::GoogleSettings(const FakeGoogle& fake) : before_(gdrive::current()) {
    gdrive::Settings s;
    s.client = gdrive::GdriveOAuthClient{fake.client_id, fake.client_secret};
    s.auth_url = fake.auth_url();
    s.oauth_base = fake.base_url();
    s.api_base = fake.base_url();
    s.link_timeout_seconds = 10;
    s.upload_timeout_seconds = 10;
    s.sign_in_wait = std::chrono::seconds(20);
    // Captures the shared pointer by value: a copy of the settings that outlives this object can
    // still record a wait without touching freed memory.
    s.retry_pause = [pauses = pauses_](std::chrono::seconds wait) {
        std::lock_guard g(pauses->mutex);
        pauses->waits.push_back(wait);
    };
    gdrive::configure(std::move(s));
}

// Locks the record's own mutex, since the upload may add a wait from another thread while the test
// reads.
std::vector<std::chrono::seconds> GoogleSettings::pauses() const {
    std::lock_guard g(pauses_->mutex);
    return pauses_->waits;
}

// Also undoes whatever edit() changed. Nested scopes must end in reverse order, as each one
// restores the settings it found.
GoogleSettings::~GoogleSettings() { gdrive::configure(before_); }

}  // namespace test_support
