#pragma once
// The texts an error can show. Every sentence a person or support can meet in a refusal is a
// `Said`: a constant declared in the list of texts of the subsystem that says it, with the kind
// of error it is raised as and the number of values its "{}" places take. Only those lists can
// make one, so the build's listing of them (tools/said_list.cpp) holds every such text, and the
// page's catalogue is tested against that listing. A text marked technical is one no person can
// act on: it may carry a peer's or the database's own words as its values.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

// The error kinds in declaration order (core/app_error_kinds.inc).
enum class ErrorKind : std::uint8_t {
#define X(name, hidden, tmpl) name,
#include "core/app_error_kinds.inc"
#undef X
};

constexpr std::size_t count_places(std::string_view tmpl) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < tmpl.size(); ++i) {
        if (tmpl[i] == '{' && tmpl[i + 1] == '}') {
            ++n;
            ++i;
        }
    }
    return n;
}

// A kind whose template is a sentence after a head ("Access denied: {}"), or the sentence alone:
// what it carries is a declared text, not a value from the data.
constexpr bool carries_sentence(std::string_view tmpl) {
    const std::string_view tail = ": {}";
    return tmpl == "{}" ||
           (tmpl.size() >= tail.size() && tmpl.substr(tmpl.size() - tail.size()) == tail &&
            count_places(tmpl) == 1);
}

// Words outside the "{}" places: a letter of any script (a byte of a multi-byte character
// counts), so that a text meant for a person is never a bare place for any string at all.
constexpr bool has_words(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return true;
    }
    return false;
}

// The groups of texts, one per subsystem that raises (each a struct in namespace core::texts,
// made by core/text_group.inc from the subsystem's own list).
namespace texts {
#define GROUP(name) struct name;
#define TEST_GROUP(name) struct name;
#include "core/text_groups.inc"
#undef GROUP
#undef TEST_GROUP
}  // namespace texts

template <ErrorKind K, std::size_t N>
class Said {
public:
    static constexpr ErrorKind kind = K;
    static constexpr std::size_t places = N;

    constexpr std::string_view text() const noexcept { return text_; }
    constexpr bool technical() const noexcept { return technical_; }

private:
    // Evaluated while compiling: a text whose places are not N, or a person's text without
    // words, does not build.
    consteval Said(std::string_view text, bool technical) : text_(text), technical_(technical) {
        if (count_places(text) != N) throw "a declared text's places differ from its count";
        if (!technical && !has_words(text)) throw "a text for a person needs words";
    }

#define GROUP(name) friend struct texts::name;
#define TEST_GROUP(name) friend struct texts::name;
#include "core/text_groups.inc"
#undef GROUP
#undef TEST_GROUP

    std::string_view text_;
    bool technical_;
};

// A declared text of any kind and count, for a table whose rows say in different kinds (the
// bounds). Made only from a Said.
class AnySaid {
public:
    template <ErrorKind K, std::size_t N>
    constexpr AnySaid(const Said<K, N>& said) noexcept  // NOLINT(google-explicit-constructor)
        : text_(said.text()), kind_(K), places_(N), technical_(said.technical()) {}

    constexpr std::string_view text() const noexcept { return text_; }
    constexpr ErrorKind kind() const noexcept { return kind_; }
    constexpr std::size_t places() const noexcept { return places_; }
    constexpr bool technical() const noexcept { return technical_; }

private:
    std::string_view text_;
    ErrorKind kind_;
    std::size_t places_;
    bool technical_;
};

}  // namespace core
