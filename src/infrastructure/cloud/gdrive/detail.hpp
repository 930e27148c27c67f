#pragma once
// What the link and the upload share: the database as a lock-taking callable, one request to
// Google with its failure described, and the token answer's reader.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/http/client.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace gdrive {

// Hands the connection to `work` under the database lock; the lock is held for `work` alone.
using WithDb = db::WithDb;

inline constexpr std::string_view kVaultService = "talvik_devu_gdrive";
// The one entry of the builds before entries named their data folder.
inline constexpr std::string_view kSharedVaultAccount = "refresh_token";

// This data folder's entry of the refresh token: "refresh_token " and the data folder's path
// (its tag where the path is too long for an account name), so that two data folders of one
// user, each linked to a Drive of its own, keep a token each, and one's unlink leaves the
// other's.
std::string vault_account();

// This data folder's token. The first data folder to ask takes over a token stored under the
// shared entry, which only one link can have written last.
std::optional<platform::SecretText> read_refresh_token(platform::SecretStore& store);

namespace detail {

// The request, or the no-connection error naming the transport failure and the address
// (without its query).
http::Response send(const http::Request& request);
// The same for a request already sent to `url`.
http::Response received(std::expected<http::Response, http::Failure> sent, std::string_view url);
// The no-connection error of a failed request to `url`.
core::AppError transport_failure(const http::Failure& failure, std::string_view url);

// "HTTP status 500 for url (https://…/token)": the status failure's description.
std::string status_failure(const http::Response& response, std::string_view url);

bool failed(const http::Response& response);  // 400 to 599

// A form body of pairs, in their order, each part percent-encoded.
std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

struct TokenResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
};
// Only an object with a text "access_token" and a text or null "refresh_token" reads; a key
// given twice, at any depth, does not.
std::optional<TokenResponse> read_token_response(std::string_view body);

}  // namespace detail

}  // namespace gdrive
