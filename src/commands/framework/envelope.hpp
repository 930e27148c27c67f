#pragma once
// The reply of every command: {"success":true,"data":…} or
// {"success":false,"error":{"code":…,"message":…}}, written as compact JSON with the keys in
// that order. The page treats a reply as a success only when it holds "data", so a command
// without a result still answers "data":null.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/fields.hpp"

namespace envelope {

// The result of a command that returns nothing; written as null.
struct Nothing {};

// A failure's code, upper snake case ("AUTH_ERROR", "DB_HEALTH_ERROR" …), and the text the
// user sees. The text is only ever an error's: every text a person meets is then one that the
// lists of declared texts hold (core/said.hpp).
class CommandError {
public:
    CommandError() = default;
    CommandError(std::string code, const core::AppError& error)
        : code_(std::move(code)), message_(error.fmt()) {}
    // The text the error carries without its kind's head: the engine's own words of a database
    // failure ("UNIQUE constraint failed: …" rather than "Database error: …").
    static CommandError carried(std::string code, const core::AppError& error) {
        CommandError e;
        e.code_ = std::move(code);
        e.message_ = std::string(error.message());
        return e;
    }

    const std::string& code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }

private:
    std::string code_;
    std::string message_;
};

// One of exactly two forms: success with data (possibly the empty value), or failure with an
// error and no data. The constructors are the only way to build one.
template <class T = Nothing>
class CommandResponse {
public:
    using value_type = T;

    static CommandResponse ok(T value) { return CommandResponse(std::move(value)); }
    // An empty optional result, built in place (moving a known-empty optional trips a false
    // "may be used uninitialized" in g++ 12's sanitizer builds).
    static CommandResponse ok(std::nullopt_t) requires std::is_constructible_v<T, std::nullopt_t> {
        CommandResponse r{CommandError{}};
        r.state_.template emplace<0>(std::nullopt);
        return r;
    }
    static CommandResponse ok() requires std::is_same_v<T, Nothing> { return CommandResponse(T{}); }
    static CommandResponse fail(std::string code, const core::AppError& error) {
        return CommandResponse(CommandError{std::move(code), error});
    }
    static CommandResponse fail(CommandError error) { return CommandResponse(std::move(error)); }

    bool success() const noexcept { return state_.index() == 0; }
    // The result; only on a success.
    const T* data() const noexcept { return std::get_if<0>(&state_); }
    T* data() noexcept { return std::get_if<0>(&state_); }
    // The error; only on a failure.
    const CommandError* error() const noexcept { return std::get_if<1>(&state_); }

private:
    explicit CommandResponse(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    explicit CommandResponse(CommandError error)
        : state_(std::in_place_index<1>, std::move(error)) {}

    // The two forms and nothing else: the data of a success or the error of a failure.
    std::variant<T, CommandError> state_;
};

// The JSON value of a result. A record lists its fields with their camelCase keys
// (core/fields.hpp), and its namespace says `using core::to_json;`, so that the JSON library
// finds the writer by argument-dependent lookup and writes the keys in field order; plain
// values, optionals and lists are handled here.
template <class T>
void write_data(nlohmann::ordered_json& out, const T& value);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
}  // namespace detail

template <class T>
void write_data(nlohmann::ordered_json& out, const T& value) {
    if constexpr (std::is_same_v<T, Nothing> || std::is_same_v<T, std::nullopt_t>) {
        out = nullptr;
    } else if constexpr (detail::is_optional<T>::value) {
        if (value) {
            write_data(out, *value);
        } else {
            out = nullptr;
        }
    } else if constexpr (detail::is_vector<T>::value &&
                         !std::is_same_v<T, std::vector<std::uint8_t>>) {
        out = nlohmann::ordered_json::array();
        for (const auto& item : value) {
            nlohmann::ordered_json element;
            write_data(element, item);
            out.push_back(std::move(element));
        }
    } else {
        out = value;
    }
}

namespace detail {

// Appends `text` as a JSON string, escaped as the JSON library escapes it; false when the text
// is not valid UTF-8 (`out` then holds part of it).
bool append_string(std::string& out, std::string_view text);
void append_integer(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);

template <class V>
inline constexpr bool kCharacter =
    std::is_same_v<V, char> || std::is_same_v<V, wchar_t> || std::is_same_v<V, char8_t> ||
    std::is_same_v<V, char16_t> || std::is_same_v<V, char32_t>;

// Whether no two fields of the record share a key: the library's object keeps one of them.
template <core::Record T>
bool distinct_keys() {
    static const bool distinct = [] {
        std::vector<std::string_view> keys;
        core::for_each_field<T>([&](const auto& f) { keys.push_back(f.key); });
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
    }();
    return distinct;
}

// Whether every key of the record stands between its quotes as it is (printable ASCII without
// `"` or `\`): its keys are then written without being escaped afresh in every answer.
template <core::Record T>
bool plain_keys() {
    static const bool plain = [] {
        bool all = true;
        core::for_each_field<T>([&](const auto& f) {
            for (const char c : f.key) all = all && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        });
        return all;
    }();
    return plain;
}

// One value through the library's own tree, as the whole answer was once written.
template <class V>
bool append_through_library(std::string& out, const V& value) {
    try {
        nlohmann::ordered_json j;
        core::detail::write_json_value(j, value);
        out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Appends the compact JSON text of `value`, the same text the library writes from its tree
// (records in field order, absent optionals and numbers JSON cannot hold as null), written
// straight from the value: building the tree costs more than the reads of a long list. False
// when the text cannot be written so, and the caller writes the value through the library,
// which reports the fault in its own words.
template <class V>
bool append_value(std::string& out, const V& value) {
    if constexpr (std::is_same_v<V, Nothing> || std::is_same_v<V, std::nullopt_t>) {
        out += "null";
        return true;
    } else if constexpr (is_optional<V>::value) {
        if (!value) {
            out += "null";
            return true;
        }
        return append_value(out, *value);
    } else if constexpr (std::is_same_v<V, bool>) {
        out += value ? "true" : "false";
        return true;
    } else if constexpr (std::is_integral_v<V> && !kCharacter<V>) {
        if constexpr (std::is_signed_v<V>) {
            append_integer(out, value);
        } else {
            append_unsigned(out, value);
        }
        return true;
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
        return append_string(out, value);
    } else if constexpr (std::is_floating_point_v<V>) {
        if (!std::isfinite(value)) {
            out += "null";
            return true;
        }
        return append_through_library(out, value);
    } else if constexpr (is_vector<V>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            const typename V::value_type& element = item;
            if (!append_value(out, element)) return false;
        }
        out += ']';
        return true;
    } else if constexpr (core::Record<V>) {
        if (!distinct_keys<V>()) return append_through_library(out, value);
        const bool plain = plain_keys<V>();
        out += '{';
        bool first = true;
        bool written = true;
        core::for_each_field<V>([&](const auto& f) {
            if (!written) return;
            if (!first) out += ',';
            first = false;
            if (plain) {
                out += '"';
                out += f.key;
                out += "\":";
            } else {
                written = append_string(out, f.key);
                out += ':';
            }
            written = written && append_value(out, value.*f.member);
        });
        out += '}';
        return written;
    } else {
        return append_through_library(out, value);
    }
}

}  // namespace detail

// Writes the error object {"code":…,"message":…} at the end of `out`. Throws the JSON
// library's error when a text is not valid UTF-8.
void serialize_error(std::string& out, const CommandError& error);

// Appends the compact JSON text of one value (UTF-8 kept as is, only what JSON requires is
// escaped). Throws the JSON library's error when a text is not valid UTF-8.
void append_json(std::string& out, const nlohmann::ordered_json& value);

// Consumes the envelope and returns its JSON text, or the JSON writer's message when some
// value cannot be written; a partial text is never returned.
template <class T>
std::expected<std::string, std::string> serialize_response(CommandResponse<T>&& response) {
    CommandResponse<T> r = std::move(response);
    try {
        std::string out;
        out.reserve(64);
        out += r.success() ? "{\"success\":true" : "{\"success\":false";
        if (r.data()) {
            out += ",\"data\":";
            if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
                append_json(out, *r.data());
            } else if (const std::size_t start = out.size();
                       !detail::append_value(out, *r.data())) {
                out.resize(start);
                nlohmann::ordered_json data;
                write_data(data, *r.data());
                append_json(out, data);
            }
        }
        if (r.error()) {
            out += ",\"error\":";
            serialize_error(out, *r.error());
        }
        out += '}';
        return out;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace envelope
