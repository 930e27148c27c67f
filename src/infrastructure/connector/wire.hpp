#pragma once
// How the platform's records are read and written: each record lists its wire fields once
// (camelCase key, the snake_case key also accepted, the member, what a missing key means), and
// the strict reader and the compact writer come from that list.
//
// Reading follows one rule set for every record: an object with keys matched exactly in
// either form, unknown keys skipped with their values, a field given twice refused, required
// fields checked in field order at the closing brace; or an array of the values in field
// order. Every message ends with " at line L column C".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/bounded.hpp"
#include "core/bounds.hpp"
#include "core/field_shapes.hpp"
#include "core/json_tokens.hpp"
#include "infrastructure/platform/vault/secret_text.hpp"

namespace connector_json {

enum class Missing : std::uint8_t {
    refused,    // the key must be given
    absent,     // an optional member stays empty; null reads as empty too
    defaulted,  // the member keeps its default; null is refused
};

template <class Record, class Member>
struct WireField {
    using value_type = Member;
    std::string_view key;
    std::string_view other_key;  // empty: a single form
    Member Record::*member;
    Missing missing;
    // A record the platform sends: the bound its value keeps wherever it is stored, or the
    // exemption that says why it has none (core/bounds.hpp). None: a record the desk writes.
    const bounds::Bound* bound = nullptr;
};

template <class Record, class Member>
constexpr WireField<Record, Member> wire(std::string_view key, std::string_view other,
                                         Member Record::*member,
                                         Missing missing = Missing::refused) {
    return {key, other, member, missing};
}

template <class Record, class Member>
constexpr WireField<Record, Member> wire(std::string_view key, std::string_view other,
                                         Member Record::*member, const bounds::Bound& bound,
                                         Missing missing = Missing::refused) {
    return {key, other, member, missing, &bound};
}

template <class T>
concept WireRecord = requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::wire)>>::value;
};

template <WireRecord T>
inline constexpr std::size_t wire_count = std::tuple_size_v<std::remove_cvref_t<decltype(T::wire)>>;

// The field number (0-based, in field order) that `key` names in either form, or nothing for
// a key the record ignores.
template <WireRecord T>
std::optional<std::size_t> field_of(std::string_view key) {
    std::optional<std::size_t> found;
    std::apply(
        [&](const auto&... f) {
            std::size_t i = 0;
            (
                [&] {
                    if (!found && (f.key == key || (!f.other_key.empty() && f.other_key == key)))
                        found = i;
                    ++i;
                }(),
                ...);
        },
        T::wire);
    return found;
}

// ---- writing ----

// A JSON string: quote and backslash escaped, \b \t \n \f \r, other control characters as
// \u00xx, everything else (non-ASCII and "/" included) as it is.
void append_string(std::string& out, std::string_view text);

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <class V>
void append_value(std::string& out, const V& value);

template <WireRecord T>
void append_record(std::string& out, const T& record) {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (!first) out += ',';
                    first = false;
                    out += '"';
                    out += f.key;
                    out += "\":";
                    append_value(out, record.*(f.member));
                }(),
                ...);
        },
        T::wire);
    out += '}';
}

template <class V>
void append_value(std::string& out, const V& value) {
    if constexpr (is_optional<V>) {
        if (value) {
            append_value(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
        append_string(out, value);
    } else if constexpr (std::is_same_v<V, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<V>) {
        out += fmt::format("{}", value);
    } else if constexpr (is_vector<V>) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ',';
            append_value(out, value[i]);
        }
        out += ']';
    } else {
        append_record(out, value);
    }
}

}  // namespace detail

// The compact text of a record or a list of records: every key in camelCase in field order,
// an absent optional as null.
template <class V>
std::string write(const V& value) {
    std::string out;
    out.reserve(128);
    detail::append_value(out, value);
    return out;
}

// The same text appended to `out`, which the caller sized (a body that carries a secret must
// not leave copies behind as it grows).
template <class V>
void write_to(std::string& out, const V& value) {
    detail::append_value(out, value);
}

// ---- bounds of what the platform sends ----

template <class V>
std::optional<core::AppError> wire_bound_fault(const V& value);

// The first value of a record from the platform, in field order and depth first, that leaves
// the bound its field names: what a reader checks before it stores any of the record.
template <WireRecord T>
std::optional<core::AppError> wire_bound_fault(const T& record) {
    std::optional<core::AppError> out;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (out) return;
                    if (f.bound) out = core::value_fault(*f.bound, record.*(f.member));
                    if (!out) out = wire_bound_fault(record.*(f.member));
                }(),
                ...);
        },
        T::wire);
    return out;
}

template <class V>
std::optional<core::AppError> wire_bound_fault(const V& value) {
    if constexpr (detail::is_optional<V>) {
        if (!value) return std::nullopt;
        return wire_bound_fault(*value);
    } else if constexpr (detail::is_vector<V>) {
        for (const auto& each : value)
            if (auto f = wire_bound_fault(each)) return f;
        return std::nullopt;
    } else if constexpr (WireRecord<V>) {
        return wire_bound_fault<V>(value);
    } else {
        (void)value;
        return std::nullopt;
    }
}

// What a record from the platform holds, as the field lists of the commands' records show it
// (core/field_shapes.hpp): for whoever needs every value a peer sends (the bounds test).
template <class V>
core::ValueShape wire_shape_of(std::string_view key, const bounds::Bound* bound) {
    core::ValueShape out;
    if constexpr (detail::is_optional<V>) {
        out = wire_shape_of<typename V::value_type>(key, bound);
        out.optional = true;
        return out;
    } else if constexpr (std::is_same_v<V, platform::SecretText>) {
        out = core::shape_of<std::string>(key, bound);
    } else if constexpr (detail::is_vector<V>) {
        out.key = std::string(key);
        out.bound = bound;
        out.kind = core::ValueShape::Kind::list;
        out.parts.push_back(wire_shape_of<typename V::value_type>("", bound));
    } else if constexpr (WireRecord<V>) {
        out.key = std::string(key);
        out.kind = core::ValueShape::Kind::record;
        out.record = V::record_name;
        std::apply(
            [&](const auto&... f) {
                (out.parts.push_back(
                     wire_shape_of<typename std::remove_cvref_t<decltype(f)>::value_type>(f.key,
                                                                                          f.bound)),
                 ...);
            },
            V::wire);
    } else {
        out = core::shape_of<V>(key, bound);
    }
    return out;
}

// ---- reading ----

namespace detail {

struct Failure {
    json_tokens::Error error;
};

[[noreturn]] void fail(json_tokens::Tokenizer& in, std::string message);
json_tokens::Token take(json_tokens::Tokenizer& in);
// "invalid type: {found}, expected {expected}"
[[noreturn]] void wrong_type(json_tokens::Tokenizer& in, const json_tokens::Token& found,
                             std::string_view expected);

void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::string& out);
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, platform::SecretText& out);
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::int64_t& out);
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::uint64_t& out);

template <WireRecord T>
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, T& out);
template <class V>
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::vector<V>& out);

template <class V>
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::optional<V>& out) {
    if (t.kind == json_tokens::Kind::null) {
        out.reset();
        return;
    }
    V value{};
    read_value(in, t, value);
    out = std::move(value);
}

template <class V>
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, std::vector<V>& out) {
    if (t.kind != json_tokens::Kind::begin_array) wrong_type(in, t, "a sequence");
    out.clear();
    while (true) {
        const auto next = take(in);
        if (next.kind == json_tokens::Kind::end_array) return;
        V value{};
        read_value(in, next, value);
        out.push_back(std::move(value));
    }
}

template <WireRecord T>
std::string expected_name() {
    return fmt::format("struct {}", T::record_name);
}

template <WireRecord T>
void read_keyed(json_tokens::Tokenizer& in, T& out) {
    bool seen[wire_count<T>] = {};
    while (true) {
        const auto key = take(in);
        if (key.kind == json_tokens::Kind::end_object) break;
        const auto index = field_of<T>(key.text);
        const auto value = take(in);
        if (!index) {
            if (auto skipped = in.skip_value(value); !skipped) throw Failure{skipped.error()};
            continue;
        }
        std::apply(
            [&](const auto&... f) {
                std::size_t i = 0;
                (
                    [&] {
                        if (i++ != *index) return;
                        if (seen[*index]) fail(in, fmt::format("duplicate field `{}`", f.key));
                        if (f.missing == Missing::defaulted &&
                            value.kind == json_tokens::Kind::null)
                            wrong_type(in, value, "a value");
                        read_value(in, value, out.*(f.member));
                        seen[*index] = true;
                    }(),
                    ...);
            },
            T::wire);
    }
    std::apply(
        [&](const auto&... f) {
            std::size_t i = 0;
            (
                [&] {
                    if (f.missing == Missing::refused && !seen[i])
                        fail(in, fmt::format("missing field `{}`", f.key));
                    ++i;
                }(),
                ...);
        },
        T::wire);
}

template <WireRecord T>
void read_positional(json_tokens::Tokenizer& in, T& out) {
    std::size_t count = 0;
    bool closed = false;
    // Fields with a default may be left off at the end; any other missing value is a short
    // array.
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if (closed) {
                     if (f.missing != Missing::defaulted)
                         fail(in, fmt::format("invalid length {}, expected {} with {} elements",
                                              count, expected_name<T>(), wire_count<T>));
                     return;
                 }
                 const auto value = take(in);
                 if (value.kind == json_tokens::Kind::end_array) {
                     closed = true;
                     if (f.missing != Missing::defaulted)
                         fail(in, fmt::format("invalid length {}, expected {} with {} elements",
                                              count, expected_name<T>(), wire_count<T>));
                     return;
                 }
                 if (f.missing == Missing::defaulted && value.kind == json_tokens::Kind::null)
                     wrong_type(in, value, "a value");
                 read_value(in, value, out.*(f.member));
                 ++count;
             }()),
             ...);
        },
        T::wire);
    if (!closed && take(in).kind != json_tokens::Kind::end_array) fail(in, "trailing characters");
}

template <WireRecord T>
void read_value(json_tokens::Tokenizer& in, const json_tokens::Token& t, T& out) {
    if (t.kind == json_tokens::Kind::begin_object) {
        read_keyed(in, out);
    } else if (t.kind == json_tokens::Kind::begin_array) {
        read_positional(in, out);
    } else {
        wrong_type(in, t, expected_name<T>());
    }
}

}  // namespace detail

// One value of type V making up the whole text, with nothing but white space after it.
template <class V>
std::expected<V, json_tokens::Error> read(std::string_view text) {
    json_tokens::Tokenizer in(text);
    try {
        V value{};
        detail::read_value(in, detail::take(in), value);
        if (detail::take(in).kind != json_tokens::Kind::end)
            detail::fail(in, "trailing characters");
        return value;
    } catch (const detail::Failure& failure) {
        return std::unexpected(failure.error);
    }
}

}  // namespace connector_json
