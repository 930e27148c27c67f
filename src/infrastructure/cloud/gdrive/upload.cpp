#include "infrastructure/cloud/gdrive/upload.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/strict_json.hpp"
#include "core/test_hook.hpp"
#include "core/text.hpp"
#include "core/time_read.hpp"
#include "core/time_text.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"
#include "infrastructure/cloud/gdrive/texts.hpp"
#include "infrastructure/platform/http/file_range.hpp"

namespace gdrive {

using core::AppError;
using texts = core::texts::gdrive;

namespace {

std::mutex& run_lock() {
    static std::mutex m;
    return m;
}

struct Run {
    Settings settings;
    std::string access_token;

    http::Request request(std::string method, std::string url, bool bearer = true) const {
        http::Request r{std::move(method), std::move(url)};
        if (bearer) r.headers.emplace_back("Authorization", "Bearer " + access_token);
        r.timeout_seconds = settings.upload_timeout_seconds;
        return r;
    }
};

std::optional<nlohmann::json> json_of(const http::Response& r) {
    if (r.overflow) return std::nullopt;
    return strict_json::parse_unique(r.body);
}

Run refresh_access_token(const GdriveOAuthClient& client, platform::SecretStore& store) {
    Run run{current(), {}};
    const auto refresh = read_refresh_token(store);
    if (!refresh) throw AppError::Validation(texts::kLinkAgain);
    const std::string url = run.settings.token_url();
    const std::string body = detail::form({{"refresh_token", *refresh},
                                           {"client_id", client.client_id},
                                           {"client_secret", client.client_secret},
                                           {"grant_type", "refresh_token"}});
    auto request = run.request("POST", url, false);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = body;
    const auto answer = detail::send(request);
    if (answer.status == 400 || answer.status == 401)
        throw AppError::Validation(texts::kGrantEnded);
    if (detail::failed(answer)) throw unavailable_message(detail::status_failure(answer, url));
    const auto tokens = answer.overflow ? std::nullopt : detail::read_token_response(answer.body);
    if (!tokens) throw unavailable_message(http::kUndecodable);
    run.access_token = tokens->access_token;
    return run;
}

std::string ensure_backup_folder(const Run& run, const WithDb& db) {
    std::optional<std::string> folder;
    db([&](db::Connection& conn) { folder = load_folder_id(conn); });
    if (folder) {
        // Only a folder that is gone (404) or in the trash is replaced: any other answer may be
        // a passing fault, and a new folder would strand the copies in the old one.
        const auto answer = detail::send(run.request("GET", run.settings.drive_root() + "/files/" +
                                                                text::percent_encode(*folder) +
                                                                "?fields=id,trashed"));
        if (answer.status == 404) {
            folder.reset();
        } else if (answer.status >= 200 && answer.status <= 299) {
            const auto doc = json_of(answer);
            if (!doc) throw unavailable_message(http::kUndecodable);
            if (doc->is_object() && doc->contains("trashed") && (*doc)["trashed"] == true)
                folder.reset();
        } else {
            throw unavailable_message(
                detail::status_failure(answer, run.settings.drive_root() + "/files/" + *folder));
        }
    }
    if (!folder) {
        const std::string url = run.settings.drive_root() + "/files?fields=id";
        const std::string body =
            nlohmann::ordered_json{{"name", kFolderName},
                                   {"mimeType", "application/vnd.google-apps.folder"}}
                .dump();
        auto request = run.request("POST", url);
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
        const auto answer = detail::send(request);
        if (detail::failed(answer)) throw unavailable_message(detail::status_failure(answer, url));
        const auto doc = json_of(answer);
        if (!doc) throw unavailable_message(http::kUndecodable);
        // The folder's id is stored and sent back in every upload's address.
        if (!doc->is_object() || !doc->contains("id") || !(*doc)["id"].is_string() ||
            bounds::fault(bounds::kPeerId, (*doc)["id"].get_ref<const std::string&>()))
            throw AppError::Validation(texts::kFolderNotMade);
        folder = (*doc)["id"].get<std::string>();
    }
    try {
        db([&](db::Connection& conn) {
            db::run(conn, "UPDATE gdrive_settings SET folder_id = ?1 WHERE id = 1", *folder);
        });
    } catch (const AppError&) {
    }
    return *folder;
}

// "scheme://host:port" in lower case with the default port written out, or nothing.
std::optional<std::string> origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    std::string scheme(url.substr(0, scheme_end));
    std::string_view rest = url.substr(scheme_end + 3);
    const auto path = rest.find_first_of("/?#");
    std::string authority(rest.substr(0, path));
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    const bool has_port =
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!has_port) authority += scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
    return scheme + "://" + authority;
}

bool usable_location(const std::string& location, const std::string& api_base) {
    for (const char c : location) {
        const auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 0x20 && b <= 0x7E))) return false;
    }
    const auto mine = origin_of(api_base);
    const auto theirs = origin_of(location);
    return mine && theirs && *mine == *theirs;
}

void prune_old_uploads(const Run& run, const std::string& folder) {
    const std::string url = run.settings.drive_root() + "/files?" +
                            detail::form({{"q", "'" + folder + "' in parents and trashed = false"},
                                          {"orderBy", "createdTime desc"},
                                          {"fields", "files(id)"},
                                          {"pageSize", "200"}});
    std::optional<nlohmann::json> doc;
    try {
        doc = json_of(detail::send(run.request("GET", url)));
    } catch (const AppError&) {
        return;
    }
    if (!doc || !doc->is_object() || !doc->contains("files") || !(*doc)["files"].is_array()) return;
    const auto& files = (*doc)["files"];
    for (std::size_t i = kKeptUploads; i < files.size(); ++i) {
        const auto& entry = files[i];
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) continue;
        try {
            (void)detail::send(
                run.request("DELETE", run.settings.drive_root() + "/files/" +
                                          text::percent_encode(entry["id"].get<std::string>())));
        } catch (const AppError&) {
        }
    }
}

std::string upload_name(const std::filesystem::path& path) {
    return text::to_utf8_lossy(path.filename().string());
}

core::TestHook<>& read_hook() {
    static core::TestHook<> hook;
    return hook;
}

AppError upload_failed(std::string_view why) {
    return AppError::Validation(texts::kUploadFailed, why);
}

// The count of bytes a 308 says Google holds: its Range "bytes=0-N" gives N + 1, no Range
// none at all. Anything else reads as nothing.
std::optional<std::uint64_t> held_bytes(const http::Response& answer) {
    const auto range = answer.header("range");
    if (!range) return 0;
    constexpr std::string_view kPrefix = "bytes=0-";
    if (!range->starts_with(kPrefix) || range->size() == kPrefix.size() ||
        range->size() > kPrefix.size() + 19)
        return std::nullopt;
    std::uint64_t last = 0;
    for (const char c : std::string_view(*range).substr(kPrefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        last = last * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return last + 1;
}

// An answer the upload cannot go on from, in the words of a status failure and why.
AppError unusable_answer(long status, const std::string& location, std::string_view why) {
    return upload_failed(
        fmt::format("HTTP status {} for url ({}) {}", status, http::without_query(location), why));
}

// The copy's digest, summed as its ranges are read for sending: each byte once, in order,
// however often a range goes up again.
class CopyDigest {
public:
    CopyDigest() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1)
            throw upload_failed("the MD5 digest cannot be made");
    }

    // Bytes [offset, offset + range.size()) of the copy, as read; a range starts at or before
    // the end of what was summed, since it starts where Drive holds the copy up to.
    void add(std::uint64_t offset, std::string_view range) {
        if (offset > summed_ || offset + range.size() <= summed_) return;
        const auto fresh = range.substr(static_cast<std::size_t>(summed_ - offset));
        if (EVP_DigestUpdate(context_.get(), fresh.data(), fresh.size()) != 1)
            throw upload_failed("the MD5 digest cannot be made");
        summed_ += fresh.size();
    }

    // Lower-case hexadecimal, as Drive writes its checksum.
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1)
            throw upload_failed("the MD5 digest cannot be made");
        return text::lower_hex(std::span<const std::uint8_t>(digest.data(), length));
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
    std::uint64_t summed_ = 0;
};

// What a final answer must name of the file it made, asked for on the session's start: Drive's
// default answer names neither its size nor its checksum, and nothing else says what it holds.
constexpr std::string_view kFinalFields = "id,size,md5Checksum";

// Why a final answer does not name the copy: its size (a decimal text) and its MD5 checksum
// must both be the copy's; nothing when they are.
std::optional<std::string_view> not_the_copy(const http::Response& answer, std::uint64_t size,
                                             const std::string& md5) {
    const auto doc = json_of(answer);
    if (!doc || !doc->is_object()) return "without the file's metadata";
    const auto stated_size = doc->find("size");
    if (stated_size == doc->end()) return "without the file's size";
    std::uint64_t n = 0;
    bool read = false;
    if (stated_size->is_number_unsigned()) {
        n = stated_size->get<std::uint64_t>();
        read = true;
    } else if (stated_size->is_string()) {
        const auto& text = stated_size->get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        read = !text.empty() && ec == std::errc{} && end == text.data() + text.size();
    }
    if (!read || n != size) return "with a size other than the file's";
    const auto stated_md5 = doc->find("md5Checksum");
    if (stated_md5 == doc->end()) return "without the file's checksum";
    if (!stated_md5->is_string() || stated_md5->get_ref<const std::string&>() != md5)
        return "with a checksum other than the file's";
    return std::nullopt;
}

// Announces the upload (its name, folder and size) and gives the session's address.
std::string open_session(const Run& run, const std::string& name, const std::string& folder,
                         std::uint64_t size) {
    const std::string start_url =
        run.settings.upload_root() + "?uploadType=resumable&fields=" + std::string(kFinalFields);
    const std::string meta =
        nlohmann::ordered_json{{"name", name}, {"parents", nlohmann::ordered_json::array({folder})}}
            .dump();
    auto start = run.request("POST", start_url);
    start.headers.emplace_back("Content-Type", "application/json");
    start.headers.emplace_back("X-Upload-Content-Type", "application/x-sqlite3");
    start.headers.emplace_back("X-Upload-Content-Length", std::to_string(size));
    start.body = meta;
    const auto started = detail::send(start);
    if (detail::failed(started))
        throw unavailable_message(detail::status_failure(started, start_url));
    const auto location = started.header("location");
    if (!location || !usable_location(*location, run.settings.api_base))
        throw AppError::Validation(texts::kNoUploadLink);
    return *location;
}

// Drive's word to slow down: 429, or a 403 whose reason is a rate limit (a 403 for anything
// else, a quota or a permission, stays an answer). Drive asks for these to be retried with a
// growing wait, as a 5xx is.
bool rate_limited(const http::Response& r) {
    if (r.status == 429) return true;
    if (r.status != 403) return false;
    const auto doc = json_of(r);
    if (!doc || !doc->is_object()) return false;
    const auto error = doc->find("error");
    if (error == doc->end() || !error->is_object()) return false;
    const auto errors = error->find("errors");
    if (errors == error->end() || !errors->is_array()) return false;
    for (const auto& e : *errors) {
        if (!e.is_object()) continue;
        const auto reason = e.find("reason");
        if (reason == e.end() || !reason->is_string()) continue;
        const auto& text = reason->get_ref<const std::string&>();
        if (text == "rateLimitExceeded" || text == "userRateLimitExceeded") return true;
    }
    return false;
}

// The waits before the tries that follow a failed exchange: a chunk or a state query that
// got no answer, a 5xx or a rate limit. A chunk that Google answers starts the count again.
constexpr std::array<std::chrono::seconds, 3> kRetryWaits{
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};

void pause(const Run& run, std::chrono::seconds wait) {
    if (run.settings.retry_pause) {
        run.settings.retry_pause(wait);
    } else {
        std::this_thread::sleep_for(wait);
    }
}

// The resumable upload's body, one range a PUT, so that a file larger than memory goes up
// with one range held: every range but the last a multiple of 256 KiB, as Google requires; a
// 308 names what arrived, and the next range starts right after it. Each PUT has the run's
// time limit of its own. After a network failure, a 5xx or a rate limit the session's state is
// asked for (an empty PUT of "bytes */SIZE") and the upload goes on after the bytes it names; a
// session that is gone (404, 410) is opened again once, from byte 0; any other 4xx ends the run.
//
// Drive holds what it last stated, no more: a 308 that goes back lowers it. A final answer is
// believed only when the PUT it answers, or the one a state query follows, ended at the last
// byte after what Drive held, and when it names the copy's size and MD5 checksum (asked for on
// the session's start); anything less would record a copy Drive lacks. A line that keeps
// taking bytes goes on for as long as it does, however slowly. A chunk is idle when Drive holds
// no more after it than before it: three in a row end the run. A 308 that goes back (Drive lost
// what it had taken) is believed, and the upload goes on from there, so a rewind re-sent whole
// ends uploaded; but a session that goes back a third time is one that keeps losing what it
// takes, and ends the run.
void send_ranges(const Run& run, const std::function<std::string()>& open,
                 const std::filesystem::path& path, std::uint64_t size) {
    constexpr std::uint64_t kQuantum = 256 * 1024;
    constexpr int kMaxIdlePuts = 3;
    constexpr int kMaxRewinds = 2;
    const std::uint64_t chunk =
        std::max<std::uint64_t>(kQuantum, run.settings.upload_chunk_bytes / kQuantum * kQuantum);
    CopyDigest digest;
    std::string location = open();
    std::string buffer;
    std::uint64_t held = 0;   // what Drive last stated it holds: the first byte of the next range
    std::uint64_t reach = 0;  // the end of the bytes Drive may hold now, had they all arrived
    int idle = 0;
    int rewinds = 0;  // of this session
    std::size_t failures = 0;
    bool reopened = false;
    bool ask_state = false;
    for (;;) {
        const std::uint64_t length = ask_state ? 0 : std::min(chunk, size - held);
        auto put = run.request("PUT", location, false);
        put.headers.emplace_back("Content-Type", "application/x-sqlite3");
        // An empty range asks for the upload's state: what a zero-byte file, a 308 that
        // already holds everything and a failed exchange all need.
        put.headers.emplace_back(
            "Content-Range", length == 0
                                 ? fmt::format("bytes */{}", size)
                                 : fmt::format("bytes {}-{}/{}", held, held + length - 1, size));
        if (!ask_state) read_hook()();
        auto answer = http::send_file_range(std::move(put), {path, held, length}, buffer);
        if (!answer && answer.error().kind == http::Failure::Kind::reading)
            throw AppError::Validation(texts::kCopyNotRead, answer.error().reason);
        if (!ask_state) {
            digest.add(held, buffer);
            reach = held + length;
        }

        std::optional<AppError> trouble;
        if (!answer) {
            trouble = detail::transport_failure(answer.error(), location);
        } else if ((answer->status >= 500 && answer->status <= 599) || rate_limited(*answer)) {
            trouble = upload_failed(detail::status_failure(*answer, location));
        }
        if (trouble) {
            if (failures == kRetryWaits.size()) throw *trouble;
            pause(run, kRetryWaits[failures++]);
            ask_state = true;
            continue;
        }
        if ((answer->status == 404 || answer->status == 410) && !reopened) {
            reopened = true;
            location = open();
            held = reach = 0;
            idle = rewinds = 0;
            ask_state = false;
            continue;
        }
        if (detail::failed(*answer)) throw upload_failed(detail::status_failure(*answer, location));
        if (answer->status != 308) {
            // Only 308 goes on; any other redirect is no answer of an upload.
            if (answer->status >= 300)
                throw unusable_answer(answer->status, location, "in the middle of an upload");
            // Google cannot have the whole file before it was sent the whole file.
            if (reach < size)
                throw unusable_answer(answer->status, location, "before the last byte was sent");
            if (const auto why = not_the_copy(*answer, size, digest.hex()))
                throw unusable_answer(answer->status, location, *why);
            return;
        }
        const auto stated = held_bytes(*answer);
        if (!stated) throw unusable_answer(308, location, "with an unusable Range");
        // Google cannot hold what it was never sent: believing it would leave a hole.
        if (*stated > reach)
            throw unusable_answer(308, location, "with a Range past the bytes sent");
        // A chunk Google answers starts the count of failures again; a state query's answer
        // leaves both counts as they are, the failures being counted already.
        if (!ask_state) {
            failures = 0;
            idle = *stated > held ? 0 : idle + 1;
            if (idle >= kMaxIdlePuts) throw unusable_answer(308, location, "took no more bytes");
        }
        // A state query after a failure may find less as well: both are Drive going back.
        if (*stated < held && ++rewinds > kMaxRewinds)
            throw unusable_answer(308, location, "went back too often");
        held = reach = *stated;
        ask_state = false;
    }
}

}  // namespace

void upload_backup(const GdriveOAuthClient& client, platform::SecretStore& store, const WithDb& db,
                   const std::filesystem::path& path) {
    const Run run = refresh_access_token(client, store);
    const std::string folder = ensure_backup_folder(run, db);
    std::string name = upload_name(path);
    if (name.empty()) name = "talvik-devu.db";

    // The size is announced first; the file itself is read one range at a time below.
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec || !std::ifstream(path, std::ios::binary))
        throw AppError::Validation(
            texts::kCopyNotRead,
            (ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)).message());

    send_ranges(
        run, [&] { return open_session(run, name, folder, size); }, path, size);
    prune_old_uploads(run, folder);
}

void set_read_hook(std::function<void()> hook) { read_hook().set(std::move(hook)); }

bool ready_to_upload(const WithDb& db) {
    if (!current().client) return false;
    bool linked = false;
    db([&](db::Connection& conn) { linked = load_status(conn).connected; });
    return linked;
}

bool upload_and_record(const WithDb& db, platform::SecretStore& store,
                       const std::filesystem::path& path) {
    const auto client = current().client;
    if (!client) return false;
    std::lock_guard serial(run_lock());
    // Looked at again behind the run before: it may have ended the link.
    if (!ready_to_upload(db)) return false;
    const auto record_failure = [&](const AppError& e) {
        const std::string text = e.fmt();
        db([&](db::Connection& conn) { record_upload_result(conn, std::nullopt, text); });
    };
    // Whatever stops the run is recorded and passed on as an AppError: the run goes on threads
    // that nobody joins, and what escapes one ends the program.
    try {
        upload_backup(*client, store, db, path);
    } catch (const AppError& e) {
        record_failure(e);
        throw;
    } catch (const std::exception& e) {
        const AppError failure = upload_failed(e.what());
        record_failure(failure);
        throw failure;
    } catch (...) {
        const AppError failure = upload_failed("unknown failure");
        record_failure(failure);
        throw failure;
    }
    db([&](db::Connection& conn) { record_upload_result(conn, upload_name(path), {}); });
    return true;
}

void record_upload_result(db::Connection& conn, const std::optional<std::string>& file_name,
                          const std::string& failure) {
    try {
        if (file_name) {
            db::run(conn,
                    "UPDATE gdrive_settings SET last_upload_at = ?1, last_upload_file = ?2, "
                    "last_error = NULL WHERE id = 1",
                    time_text::now_utc_rfc3339(), *file_name);
        } else {
            db::run(conn, "UPDATE gdrive_settings SET last_error = ?1 WHERE id = 1", failure);
        }
    } catch (const AppError&) {
    }
}

std::optional<std::string> load_folder_id(db::Connection& conn) {
    try {
        return db::query_value<std::string>(conn,
                                            "SELECT folder_id FROM gdrive_settings WHERE id = 1");
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<std::string> last_upload_day(db::Connection& conn) {
    std::optional<std::string> text;
    try {
        text = db::query_value<std::string>(
            conn, "SELECT last_upload_at FROM gdrive_settings WHERE id = 1");
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    // A leap second reads as the first instant of the next minute.
    std::chrono::seconds leap{0};
    if (text->size() >= 19 && text->compare(16, 3, ":60") == 0) {
        text->replace(17, 2, "59");
        leap = std::chrono::seconds(1);
    }
    auto at = time_text::parse_rfc3339(*text);
    if (at) *at += leap;
    if (!at) return std::nullopt;
    return time_text::local_date_time(*at).date;
}

}  // namespace gdrive
