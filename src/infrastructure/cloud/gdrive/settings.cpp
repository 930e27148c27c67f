/*
 * Reads the Drive settings from the environment and keeps the process's one copy of them.
 * settings_from_env() only builds a value; it takes effect through configure(), and current()
 * hands out copies under the same mutex. Until configure() runs there is no client, so the feature
 * is off.
 */
#include "infrastructure/cloud/gdrive/settings.hpp"

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <utility>

namespace gdrive {

namespace {

std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}

Settings& stored() {
    static Settings s;
    return s;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

}  // namespace

bool acceptable_address(const std::string& url) {
    if (url.starts_with("https://")) return url.size() > 8;
    for (const char* host : {"http://localhost", "http://127.0.0.1", "http://[::1]"}) {
        const std::string_view h(host);
        // After the host may come nothing, a port or a path: localhost:8080 passes, localhostx
        // does not.
        if (url.starts_with(h) &&
            (url.size() == h.size() || url[h.size()] == ':' || url[h.size()] == '/'))
            return true;
    }
    return false;
}

Settings settings_from_env(std::ostream& err) {
    Settings s;
    const std::string id = env("TALVIK_GDRIVE_CLIENT_ID");
    const std::string secret = env("TALVIK_GDRIVE_CLIENT_SECRET");
    if (!id.empty() && !secret.empty()) s.client = GdriveOAuthClient{id, secret};
    const std::pair<const char*, std::string*> addresses[] = {
        {"TALVIK_GDRIVE_AUTH_URL", &s.auth_url},
        {"TALVIK_GDRIVE_OAUTH_BASE", &s.oauth_base},
        {"TALVIK_GDRIVE_API_BASE", &s.api_base}};
    for (const auto& [name, target] : addresses) {
        std::string value = env(name);
        while (value.ends_with('/')) value.pop_back();
        // A setting that is unset, empty or only slashes keeps the default address.
        if (value.empty()) continue;
        if (!acceptable_address(value)) {
            err << "Google Drive disabled: " << name << " must be https (http only to localhost)"
                << std::endl;
            // The loop goes on, so each unusable address gets its own line.
            s.client.reset();
            continue;
        }
        *target = value;
    }
    return s;
}

// Returns a copy, so a run under way keeps its settings when configure() replaces them.
Settings current() {
    std::lock_guard g(settings_mutex());
    return stored();
}

void configure(Settings settings) {
    std::lock_guard g(settings_mutex());
    stored() = std::move(settings);
}

}  // namespace gdrive
