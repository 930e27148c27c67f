#include "infrastructure/cloud/gdrive/upload.hpp"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/strict_json.hpp"
#include "core/text.hpp"
#include "core/time_read.hpp"
#include "core/time_text.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"

namespace gdrive {

using core::AppError;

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
    const auto refresh = store.get(kVaultService, kVaultAccount);
    if (!refresh) throw AppError::Validation("اربط جوجل درايف تاني.");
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
        throw AppError::Validation("صلاحية جوجل درايف انتهت أو اتلغت. اربط الحساب تاني.");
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
        if (!doc->is_object() || !doc->contains("id") || !(*doc)["id"].is_string())
            throw AppError::Validation("تعذّر إنشاء فولدر النسخ على جوجل درايف.");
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

}  // namespace

void upload_backup(const GdriveOAuthClient& client, platform::SecretStore& store, const WithDb& db,
                   const std::filesystem::path& path) {
    const Run run = refresh_access_token(client, store);
    const std::string folder = ensure_backup_folder(run, db);
    std::string name = upload_name(path);
    if (name.empty()) name = "talvik-devu.db";

    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!in || ec) {
            const std::error_code why =
                ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
            throw AppError::Validation(
                fmt::format("تعذّر قراءة النسخة الاحتياطية: {}", why.message()));
        }
        content.resize(size);
        if (size > 0 && !in.read(content.data(), static_cast<std::streamsize>(size)))
            throw AppError::Validation("تعذّر قراءة النسخة الاحتياطية: read failed");
    }

    const std::string start_url = run.settings.upload_root() + "?uploadType=resumable";
    const std::string meta =
        nlohmann::ordered_json{{"name", name}, {"parents", nlohmann::ordered_json::array({folder})}}
            .dump();
    auto start = run.request("POST", start_url);
    start.headers.emplace_back("Content-Type", "application/json");
    start.headers.emplace_back("X-Upload-Content-Type", "application/x-sqlite3");
    start.headers.emplace_back("X-Upload-Content-Length", std::to_string(content.size()));
    start.body = meta;
    const auto started = detail::send(start);
    if (detail::failed(started))
        throw unavailable_message(detail::status_failure(started, start_url));
    const auto location = started.header("location");
    if (!location || !usable_location(*location, run.settings.api_base))
        throw AppError::Validation("جوجل درايف مارجعش رابط الرفع.");

    auto put = run.request("PUT", *location, false);
    put.headers.emplace_back("Content-Type", "application/x-sqlite3");
    put.body = content;
    const auto sent = detail::send(put);
    if (detail::failed(sent))
        throw AppError::Validation(
            fmt::format("فشل رفع النسخة ({}).", detail::status_failure(sent, *location)));

    prune_old_uploads(run, folder);
}

bool upload_and_record(const WithDb& db, platform::SecretStore& store,
                       const std::filesystem::path& path) {
    const auto client = current().client;
    if (!client) return false;
    std::lock_guard serial(run_lock());
    bool linked = false;
    db([&](db::Connection& conn) { linked = load_status(conn).connected; });
    if (!linked) return false;
    try {
        upload_backup(*client, store, db, path);
    } catch (const AppError& e) {
        const std::string text = e.fmt();
        db([&](db::Connection& conn) { record_upload_result(conn, std::nullopt, text); });
        throw;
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
