#pragma once
// Google as a loopback fake (cpp-httplib on 127.0.0.1, any free port), serving every address
// the Drive link and upload use from one base: the authorization page "/auth", the OAuth base
// itself ("/token") and the API base ("/drive/v3/…", "/upload/drive/v3/files"). It keeps a
// small Drive (folders and files, newest first) and checks each request it serves: method,
// path, decoded query, form pairs in order, JSON body, the bearer token present or absent, the
// upload headers, the chunks of an upload as Google takes them (Content-Range, 256 KiB
// multiples but the last, 308 with the Range held). Anything else, and any check that fails,
// is a violation, which a test checks is empty. Answers come from a script per route (status,
// headers, body, delay), then from the fake Drive.
//
// The authorization page answers 302 to the request's redirect_uri with a code and the state
// (or an error, when told); whoever plays the browser follows it. The token route checks the
// S256 of the code_verifier against the challenge that page saw. A finished upload session
// answers a state query ("bytes */TOTAL") with 200 and the file, as Google does. The file in an
// upload's final answer is Drive's default (kind, id, name, mimeType) unless the session's start
// asked for `fields`: then those, the size as a decimal text and the MD5 checksum in lower-case
// hexadecimal of the bytes the fake holds.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "infrastructure/cloud/gdrive/settings.hpp"

namespace httplib {
class Server;
}

namespace test_support {

struct GoogleRequest {
    std::string route;  // the route key below, or "unknown"
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;              // names in lower case
    std::string body;
};

struct GoogleAnswer {
    int status = 200;
    std::string body = "{}";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};
    // For a chunk: the bytes the session holds afterwards, when fewer than it was sent (a
    // chunk lost on the way in part or whole).
    std::optional<std::uint64_t> holds{};
    // The connection closes in the middle of the answer: the client sees a network failure.
    bool drop = false;
    // The fake answers as itself (after `holds`) instead of with the fields above: a session
    // that loses what it took, answering with its true state.
    bool own = false;
};

class FakeGoogle {
public:
    // Route keys: "auth", "token", "refresh", "about", "folder", "create_folder",
    // "upload_start", "upload_put", "list", "delete".
    FakeGoogle();
    ~FakeGoogle();
    FakeGoogle(const FakeGoogle&) = delete;
    FakeGoogle& operator=(const FakeGoogle&) = delete;

    // "http://127.0.0.1:PORT": the OAuth base and the API base; auth_url() adds "/auth".
    std::string base_url() const;
    std::string auth_url() const { return base_url() + "/auth"; }

    // The next request of the route gets this answer instead of the fake's own.
    void script(const std::string& route, GoogleAnswer answer);
    // Sends the next authorization redirect with ?error=… instead of a code.
    void deny_next(std::string error);

    std::string client_id = "client-1";
    std::string client_secret = "secret-1";
    std::string email = "owner@example.com";
    std::string refresh_token = "RT";
    std::string access_token = "AT";

    std::vector<GoogleRequest> requests() const;
    std::vector<std::string> routes() const;  // the route of each request, in order
    std::vector<std::string> violations() const;
    void clear_log();

    // The fake Drive: folder ids in creation order; a folder's items, newest first.
    std::vector<std::string> folders() const;
    std::vector<std::string> files_in(const std::string& folder) const;  // names
    std::vector<std::string> file_ids_in(const std::string& folder) const;
    std::string content_of(const std::string& folder, const std::string& name) const;
    // Adds items to a folder (older than any uploaded after), the newest last in `names`.
    void seed(const std::string& folder, const std::vector<std::string>& names);
    void trash(const std::string& folder);
    void remove_folder(const std::string& folder);
    std::string make_folder();

private:
    struct Item {
        std::string id;
        std::string name;
        std::string parent;
        std::string content;
        bool folder = false;
        bool trashed = false;
        std::uint64_t created = 0;
    };
    struct Served {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::chrono::milliseconds delay{0};
        bool drop = false;
    };
    Served handle(GoogleRequest& request);
    Served serve_fake(GoogleRequest& request, std::optional<std::uint64_t> holds);
    void violation(const GoogleRequest& request, const std::string& what);
    bool bearer(const GoogleRequest& request, bool wanted);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<GoogleAnswer>> scripts_;
    std::optional<std::string> deny_;
    std::vector<GoogleRequest> log_;
    std::vector<std::string> violations_;
    std::map<std::string, std::string> challenges_;  // code → S256 challenge
    struct PendingUpload {
        std::string name;
        std::string parent;
        std::uint64_t length = 0;
        std::string received;  // the bytes of its chunks so far
        std::string mime_type;
        std::vector<std::string> fields;  // what its final answer names
    };
    struct Finished {
        std::string id;  // the file's
        std::string mime_type;
        std::vector<std::string> fields;
    };
    // The final answer of a finished session: the fields its start asked for, in that order.
    std::string file_answer(const Finished& done) const;
    std::map<std::string, PendingUpload> uploads_;
    std::map<std::string, Finished> finished_;  // by upload session
    std::vector<Item> items_;
    std::uint64_t clock_ = 0;
    int serial_ = 0;
};

// MD5 in lower-case hexadecimal, as Drive writes a file's checksum.
std::string md5_hex(const std::string& content);

// The settings that point the application at `fake`, with its client, for the life of the
// scope; the settings before it (unavailable, in tests) come back afterwards.
class GoogleSettings {
public:
    explicit GoogleSettings(const FakeGoogle& fake);
    GoogleSettings(const GoogleSettings&) = delete;
    GoogleSettings& operator=(const GoogleSettings&) = delete;
    ~GoogleSettings();

    // The waits the upload asked for before its tries, in order: the settings record them
    // instead of sleeping.
    std::vector<std::chrono::seconds> pauses() const;

    // Changes the settings in force (time limits, the client).
    template <class Edit>
    void edit(Edit&& e) {
        gdrive::Settings s = gdrive::current();
        e(s);
        gdrive::configure(std::move(s));
    }

private:
    struct Pauses {
        std::mutex mutex;
        std::vector<std::chrono::seconds> waits;
    };
    gdrive::Settings before_;
    std::shared_ptr<Pauses> pauses_ = std::make_shared<Pauses>();
};

}  // namespace test_support
