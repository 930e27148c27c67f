/*
 * Names the vault entry of the refresh token, sends requests with transport failures turned into
 * thrown errors, and reads the token endpoint's JSON. A request goes through send() and
 * received(), which throw when no HTTP answer came; an answer with an error status comes back as a
 * normal response, so the caller asks failed() and words it with status_failure(). The token
 * requests at sign-in and before an upload share form() for the body and read_token_response() for
 * the answer.
 */
#include "infrastructure/cloud/gdrive/detail.hpp"

#include <set>

#include <fmt/format.h>

#include "core/app_data_dir.hpp"
#include "core/json_tokens.hpp"
#include "core/text.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"

namespace gdrive {

std::string vault_account() {
    const std::string prefix = std::string(kSharedVaultAccount) + " ";
    const auto data = persistence::app_data_path();
    if (!data) return std::string(kSharedVaultAccount);
    // The vault's account names hold 513 characters.
    std::string named = prefix + data->string();
    // The prefix takes 14 bytes, so a path of up to 499 bytes is used as it is and a longer one is
    // replaced by its tag.
    if (named.size() <= 513) return named;
    return prefix + persistence::data_folder_tag(*data);
}

std::optional<platform::SecretText> read_refresh_token(platform::SecretStore& store) {
    const std::string account = vault_account();
    if (auto token = store.get(kVaultService, account)) return token;
    // Without a data folder the account is the shared entry itself, which was just looked up.
    if (account == kSharedVaultAccount) return std::nullopt;
    auto shared = store.get(kVaultService, kSharedVaultAccount);
    if (!shared) return std::nullopt;
    // Written before the shared entry is removed, so a stop between the two steps leaves the token
    // twice rather than nowhere.
    store.set(kVaultService, account, shared->view());
    store.remove(kVaultService, kSharedVaultAccount);
    return shared;
}

}  // namespace gdrive

namespace gdrive::detail {

http::Response send(const http::Request& request) {
    return received(http::send(request), request.url);
}

http::Response received(std::expected<http::Response, http::Failure> sent, std::string_view to) {
    if (sent) return std::move(*sent);
    throw transport_failure(sent.error(), to);
}

core::AppError transport_failure(const http::Failure& failure, std::string_view to) {
    const std::string url = http::without_query(to);
    switch (failure.kind) {
        case http::Failure::Kind::builder:
            return unavailable_message(fmt::format("builder error for url ({})", url));
        case http::Failure::Kind::timeout:
            return unavailable_message(fmt::format("operation timed out for url ({})", url));
        case http::Failure::Kind::reading:
        case http::Failure::Kind::sending: break;
    }
    return unavailable_message(
        fmt::format("error sending request for url ({}): {}", url, failure.reason));
}

std::string status_failure(const http::Response& response, std::string_view url) {
    return fmt::format("HTTP status {} for url ({})", response.status, http::without_query(url));
}

bool failed(const http::Response& response) {
    return response.status >= 400 && response.status <= 599;
}

std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even an empty pair adds "=", so `out` is empty for the first pair alone: (a, 1) and (b,
        // 2) give a=1&b=2.
        if (!out.empty()) out += '&';
        out += text::percent_encode(name) + "=" + text::percent_encode(value);
    }
    return out;
}

namespace {

// Walks a value that is not read, refusing a repeated key in any object inside it.
bool skip_unique(json_tokens::Tokenizer& t, const json_tokens::Token& first) {
    using json_tokens::Kind;
    // `first` is already taken from the tokenizer, so a plain value has nothing left to skip.
    if (first.kind != Kind::begin_object && first.kind != Kind::begin_array) return true;
    // One set per nesting level: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
    std::set<std::string> keys;
    for (;;) {
        auto next = t.next();
        if (!next) return false;
        if (next->kind == Kind::end_object || next->kind == Kind::end_array) return true;
        if (next->kind == Kind::key) {
            if (!keys.insert(next->text).second) return false;
            continue;
        }
        // The inner call takes its own closing token, so an end seen in this loop closes this
        // value.
        if (!skip_unique(t, *next)) return false;
    }
}

}  // namespace

std::optional<TokenResponse> read_token_response(std::string_view body) {
    using json_tokens::Kind;
    json_tokens::Tokenizer t(body);
    auto open = t.next();
    if (!open || open->kind != Kind::begin_object) return std::nullopt;
    std::set<std::string> keys;
    std::optional<std::string> access;
    TokenResponse out;
    for (;;) {
        auto key = t.next();
        if (!key) return std::nullopt;
        if (key->kind == Kind::end_object) break;
        if (!keys.insert(key->text).second) return std::nullopt;
        auto value = t.next();
        if (!value) return std::nullopt;
        if (key->text == "access_token") {
            if (value->kind != Kind::string) return std::nullopt;
            access = value->text;
        } else if (key->text == "refresh_token") {
            if (value->kind == Kind::string) {
                out.refresh_token = value->text;
            } else if (value->kind != Kind::null) {
                return std::nullopt;
            }
        } else if (!skip_unique(t, *value)) {
            return std::nullopt;
        }
    }
    // The end must follow the closing brace at once, so anything after the object is refused, as
    // is an object without access_token.
    auto end = t.next();
    if (!end || end->kind != Kind::end || !access) return std::nullopt;
    out.access_token = std::move(*access);
    return out;
}

}  // namespace gdrive::detail
