#pragma once
// The one error type of every service. Each kind carries a fixed list of fields and a fixed
// display template; the kinds and templates live in one table (app_error_kinds.inc). A kind
// that carries a sentence is raised only with a declared text (core/said.hpp).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/said.hpp"

namespace core {

class AppError : public std::exception {
public:
    using Kind = ErrorKind;

    // A carried field: signed numbers, unsigned numbers or text.
    using Field = std::variant<std::int64_t, std::uint64_t, std::string>;

    static constexpr std::size_t count_places(std::string_view tmpl) {
        return core::count_places(tmpl);
    }

    // Named constructors, one per kind: AppError::ProductNotFound(id). A kind that carries a
    // sentence takes a declared text of that kind and the values of its places
    // (AppError::Validation(texts::hr::kBadMonth)); any other kind takes the values of its
    // template. The counts are checked at compile time.
#define X(name, hidden, tmpl)                                                                     \
    template <std::size_t N, class... A>                                                          \
    static AppError name(const Said<Kind::name, N>& said,                                         \
                         A&&... a) requires(carries_sentence(tmpl)) {                             \
        static_assert(sizeof...(A) == N, "wrong number of values for the text of " #name);        \
        return AppError(Kind::name,                                                               \
                        std::vector<Field>{Field(fill(                                            \
                            said.text(), std::vector<Field>{to_field(std::forward<A>(a))...}))}); \
    }                                                                                             \
    template <class... A>                                                                         \
    static AppError name(A&&... a) requires(!carries_sentence(tmpl)) {                            \
        static_assert(sizeof...(A) == (hidden) + count_places(tmpl),                              \
                      "wrong number of fields for AppError::" #name);                             \
        return AppError(Kind::name, std::vector<Field>{to_field(std::forward<A>(a))...});         \
    }
#include "core/app_error_kinds.inc"
#undef X

    // A declared text of any kind (a row of the bounds' table) with the values of its places;
    // the kind must carry a sentence and the count must match, else std::logic_error.
    static AppError of(const AnySaid& said, std::vector<Field> values = {});

    // SQLite's own text of the failure, carried in full, with its result codes.
    static AppError from_sqlite(int primary_code, int extended_code, std::string message);
    // The JSON library's text of a read or write failure.
    static AppError from_json(const std::exception& e);

    Kind kind() const noexcept { return kind_; }
    std::string_view kind_name() const noexcept;
    const std::vector<Field>& fields() const noexcept { return fields_; }
    // The display text: the kind's template with its fields inserted.
    const std::string& fmt() const noexcept { return display_; }
    const char* what() const noexcept override { return display_.c_str(); }

    // The first carried text (the message of Database, Validation, ImportRejected …).
    std::string_view message() const noexcept;

    // SQLite result codes of a database failure, 0 when the error did not come from SQLite.
    int sqlite_code() const noexcept { return sqlite_code_; }
    int sqlite_extended_code() const noexcept { return sqlite_extended_code_; }

    bool is(Kind k) const noexcept { return kind_ == k; }

private:
    AppError(Kind kind, std::vector<Field> fields);

    // The text with its places filled by the values, in order.
    static std::string fill(std::string_view text, const std::vector<Field>& values);

    template <class T>
    static Field to_field(T&& v) {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, bool>) {
            static_assert(!std::is_same_v<D, bool>, "AppError fields are numbers or texts");
        } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
            return Field(static_cast<std::int64_t>(v));
        } else if constexpr (std::is_integral_v<D>) {
            return Field(static_cast<std::uint64_t>(v));
        } else {
            return Field(std::string(std::string_view(v)));
        }
    }

    Kind kind_;
    std::vector<Field> fields_;
    std::string display_;
    int sqlite_code_ = 0;
    int sqlite_extended_code_ = 0;
};

}  // namespace core

template <>
struct fmt::formatter<core::AppError> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const core::AppError& e, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(e.fmt(), ctx);
    }
};
