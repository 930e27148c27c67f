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

namespace gdrive {

// Hands the connection to `work` under the database lock; the lock is held for `work` alone.
using WithDb = db::WithDb;

inline constexpr std::string_view kVaultService = "talvik_devu_gdrive";
inline constexpr std::string_view kVaultAccount = "refresh_token";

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
