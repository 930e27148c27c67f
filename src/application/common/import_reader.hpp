#pragma once
// The one reader of the import files: a record's field list read straight off the strict
// tokenizer, with the file formats' rules. A listed key given twice is refused and an
// unlisted one skipped whatever it holds; a value of the wrong JSON kind is refused naming the
// kind found and the kind expected ("integer" is a number without fraction or exponent within
// the signed 64-bit range); null is an absent optional, and refused for a required key, a
// list or a defaulted flag, unless the record says a null list is absent. Every fault is
// described with its line and column.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/common/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounded.hpp"
#include "core/fields.hpp"
#include "core/json_tokens.hpp"
#include "core/short_text.hpp"

namespace import_reader {

namespace detail {

using json_tokens::Kind;
using json_tokens::Token;

// A reading fault, already described; turned into the format's message at the top.
struct Fault {
    std::string description;
};

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

class Reader {
public:
    Reader(std::string_view text, bool null_list_is_absent);

    Token next();
    void skip(const Token& first);
    [[noreturn]] void fail(const Token& at, std::string message) const;
    // "invalid type: {found}, expected {expected}" at the token.
    [[noreturn]] void wrong_kind(const Token& found, std::string_view expected) const;
    bool null_list_is_absent() const { return null_list_is_absent_; }

private:
    json_tokens::Tokenizer tokens_;
    bool null_list_is_absent_;
};

void read_scalar(Reader& r, const Token& t, std::string& out);
void read_scalar(Reader& r, const Token& t, std::int64_t& out);
void read_scalar(Reader& r, const Token& t, double& out);
void read_scalar(Reader& r, const Token& t, bool& out);

template <class V>
void read_value(Reader& r, const Token& t, V& out);

template <core::Record T>
void read_record(Reader& r, const Token& first, T& out) {
    if (first.kind != Kind::begin_object) {
        r.wrong_kind(first, fmt::format("struct {}", core::record_name<T>()));
    }
    std::array<bool, core::field_count<T>> seen{};
    for (;;) {
        Token key = r.next();
        if (key.kind == Kind::end_object) {
            std::size_t i = 0;
            core::for_each_field<T>([&](const auto& f) {
                using M = typename std::remove_cvref_t<decltype(f)>::value_type;
                if (!seen[i++] && !f.defaulted && !core::is_optional<M>) {
                    r.fail(key, fmt::format("missing field `{}`", f.key));
                }
            });
            return;
        }
        bool listed = false;
        std::size_t i = 0;
        core::for_each_field<T>([&](const auto& f) {
            const std::size_t index = i++;
            if (listed || f.key != key.text) return;
            listed = true;
            if (seen[index]) r.fail(key, fmt::format("duplicate field `{}`", f.key));
            seen[index] = true;
            const Token value = r.next();
            using M = typename std::remove_cvref_t<decltype(f)>::value_type;
            if constexpr (is_vector<M>) {
                if (value.kind == Kind::null && f.defaulted && r.null_list_is_absent()) return;
            }
            read_value(r, value, out.*f.member);
        });
        if (!listed) r.skip(r.next());
    }
}

template <class V>
void read_value(Reader& r, const Token& t, V& out) {
    if constexpr (core::is_optional<V>) {
        if (t.kind == Kind::null) {
            out.reset();
            return;
        }
        read_value(r, t, out.emplace());
    } else if constexpr (is_vector<V>) {
        if (t.kind != Kind::begin_array) r.wrong_kind(t, "a sequence");
        for (Token item = r.next(); item.kind != Kind::end_array; item = r.next()) {
            read_value(r, item, out.emplace_back());
        }
    } else if constexpr (core::Record<V>) {
        read_record(r, t, out);
    } else {
        read_scalar(r, t, out);
    }
}

}  // namespace detail

// A value of the file as a refusal names it: a text cut as the argument reader cuts the texts
// it quotes back, so that a row named by a long name does not carry the whole of it back.
template <class A>
auto named(const A& arg) {
    if constexpr (std::is_convertible_v<const A&, std::string_view>) {
        return text::shortened(std::string_view(arg), text::kEchoedChars);
    } else {
        return arg;
    }
}

// A value of the file in a refusal's place: named as above, a fraction as fmt writes it.
template <class A>
auto placed(const A& arg) {
    if constexpr (std::is_floating_point_v<A>) {
        return fmt::format("{}", arg);
    } else {
        return named(arg);
    }
}

// Refuses a file's content with one declared message for the user, its arguments put in place.
template <std::size_t N, class... A>
[[noreturn]] void reject(const core::Said<core::ErrorKind::ImportRejected, N>& message,
                         const A&... args) {
    throw core::AppError::ImportRejected(message, placed(args)...);
}

// The refusal of a bound's text in a record of a list of the file: "<word> رقم {} في الملف: {}",
// with the record's place in its list, from 1.
using RowBound = core::Said<core::ErrorKind::ImportRejected, 2>;

// Refuses the first value of a file that leaves its bound (the field lists name them, as a
// command's do), with the bound's text after the label of the file's record that holds it:
// `in_row(trail, text)` gives the refusal naming the record from the lists on the way
// (core/bounded.hpp); a value of the file's own fields is refused with the text alone.
template <core::Record T, class InRow>
void refuse_out_of_bounds(const T& file, const InRow& in_row) {
    core::BoundTrail trail;
    const auto fault = core::bound_fault(file, &trail);
    if (!fault) return;
    const std::string text(fault->message());
    if (!trail.empty()) throw in_row(trail, text);
    throw core::AppError::ImportRejected(core::texts::common::kBoundOfFile, text);
}

// The refusal of a bound's `text` in the file's record that holds it, named by its list's
// words (`words`: list key, its refusal) and its place in that list.
inline core::AppError row_refusal(
    const core::BoundTrail& trail, const std::string& text,
    std::initializer_list<std::pair<std::string_view, RowBound>> words) {
    for (const auto& [list, refusal] : words) {
        if (list == trail.front().first) {
            return core::AppError::ImportRejected(refusal, trail.front().second + 1, text);
        }
    }
    return core::AppError::ImportRejected(core::texts::common::kBoundOfFile, text);
}

namespace detail {
// Runs as each file has been read, before it is checked: empty in the program.
void after_read();
}  // namespace detail

// Tests step in where a file has just been read (to see who else may run meanwhile).
void set_read_hook(std::function<void()> hook);

// The whole text as the record T, nothing but white space after it. Throws
// core::AppError::ImportRejected with `message` ("…: {}") filled with the fault's description.
template <core::Record T>
T read_file(std::string_view text, const core::Said<core::ErrorKind::ImportRejected, 1>& message) {
    constexpr bool null_list_is_absent = [] {
        if constexpr (requires { T::kNullListIsAbsent; }) {
            return T::kNullListIsAbsent;
        } else {
            return false;
        }
    }();
    T out{};
    try {
        detail::Reader r(text, null_list_is_absent);
        detail::read_value(r, r.next(), out);
        r.next();  // the end, or the tokenizer's trailing-characters fault
    } catch (const detail::Fault& f) {
        throw core::AppError::ImportRejected(message, f.description);
    }
    detail::after_read();
    return out;
}

}  // namespace import_reader
