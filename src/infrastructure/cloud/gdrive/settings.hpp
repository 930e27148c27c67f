#pragma once
// The Google Drive settings of a deployment, read once at start: the OAuth client (without it
// the feature is unavailable), Google's addresses (tests point them at a loopback fake) and the
// time limits. The client secret is never written anywhere.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace gdrive {

struct GdriveOAuthClient {
    std::string client_id;
    std::string client_secret;
};

struct Settings {
    std::optional<GdriveOAuthClient> client;
    std::string auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string oauth_base = "https://oauth2.googleapis.com";  // + "/token"
    std::string api_base = "https://www.googleapis.com";       // + "/drive/v3", "/upload/..."
    long link_timeout_seconds = 30;                            // each request of the link
    long upload_timeout_seconds = 300;                         // each request of an upload run
    std::uint64_t upload_chunk_bytes = 8u << 20;  // each PUT of the file: a multiple of 256 KiB
    std::chrono::milliseconds sign_in_wait = std::chrono::minutes(5);
    // The wait before an upload asks again after a failed chunk; empty: the thread sleeps.
    // Tests record the waits instead.
    std::function<void(std::chrono::seconds)> retry_pause{};

    std::string token_url() const { return oauth_base + "/token"; }
    std::string drive_root() const { return api_base + "/drive/v3"; }
    std::string upload_root() const { return api_base + "/upload/drive/v3/files"; }
};

// TALVIK_GDRIVE_CLIENT_ID and TALVIK_GDRIVE_CLIENT_SECRET (both non-empty: available), and the
// addresses TALVIK_GDRIVE_AUTH_URL, TALVIK_GDRIVE_OAUTH_BASE and TALVIK_GDRIVE_API_BASE. An
// address must be https, or http to localhost, 127.0.0.1 or [::1]; any other makes the feature
// unavailable, with one line on `err` naming the setting.
Settings settings_from_env(std::ostream& err);

// The settings in force for the process (none until set: unavailable).
Settings current();
void configure(Settings settings);

// True for an https address and for an http one to the loopback names above.
bool acceptable_address(const std::string& url);

}  // namespace gdrive
