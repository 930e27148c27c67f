#pragma once
// The Google Drive link: the refresh token in the credential vault, the one row of
// gdrive_settings, the status the screen shows, and one sign-in through the browser with
// PKCE and a loopback listener for Google's redirect.

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "core/app_error.hpp"
#include "core/fields.hpp"
#include "infrastructure/cloud/gdrive/detail.hpp"
#include "infrastructure/cloud/gdrive/settings.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace gdrive {

using core::to_json;

struct GdriveStatusDto {
    bool available = false;
    bool connected = false;
    std::optional<std::string> email;
    std::optional<std::string> last_upload_at;
    std::optional<std::string> last_upload_file;
    std::optional<std::string> last_error;
    static constexpr auto fields =
        std::tuple{core::field("available", &GdriveStatusDto::available),
                   core::field("connected", &GdriveStatusDto::connected),
                   core::field("email", &GdriveStatusDto::email),
                   core::field("lastUploadAt", &GdriveStatusDto::last_upload_at),
                   core::field("lastUploadFile", &GdriveStatusDto::last_upload_file),
                   core::field("lastError", &GdriveStatusDto::last_error)};
};

// The caller holds the database lock.
GdriveStatusDto load_status(db::Connection& conn);

// Removes the vault entry, then the row. A vault failure other than a missing entry keeps the
// row and is the error: an unlink that reports success never leaves the token behind.
void disconnect(db::Connection& conn, platform::SecretStore& store);

// Drive cannot be reached now (kDriveUnreachable), with the words of the failure.
core::AppError unavailable_message(std::string_view failure);

// One sign-in attempt: a listener on 127.0.0.1 (any free port) for the redirect, the PKCE
// verifier and the state. Closed when the session is freed.
class GdriveAuthSession {
public:
    // Throws unavailable_message when the listener cannot be opened.
    static std::shared_ptr<GdriveAuthSession> start(const Settings& settings);
    ~GdriveAuthSession();
    GdriveAuthSession(const GdriveAuthSession&) = delete;
    GdriveAuthSession& operator=(const GdriveAuthSession&) = delete;

    // Where the browser is sent: the authorization endpoint with the client, the redirect,
    // the S256 challenge, the state, the drive.file scope and the offline grant.
    const std::string& authorization_url() const { return authorization_url_; }
    const std::string& redirect_uri() const { return redirect_uri_; }
    const std::string& code_verifier() const { return verifier_; }
    const GdriveOAuthClient& client() const { return client_; }

    // The code of the redirect that carries this attempt's state; Google's refusal or the
    // time limit as an AppError. Closes the listener before answering.
    std::string wait_for_code();

private:
    struct Listener;
    GdriveAuthSession() = default;

    std::string redirect_uri_;
    std::string verifier_;
    std::string state_;
    std::string authorization_url_;
    GdriveOAuthClient client_;
    Settings settings_;
    std::unique_ptr<Listener> listener_;
};

// The code for tokens, the e-mail lookup, the vault, then the row (locking through `db` for
// that one write). The stored account name.
std::string exchange_code(const std::string& code, const GdriveAuthSession& session,
                          platform::SecretStore& store, const WithDb& db);

}  // namespace gdrive
