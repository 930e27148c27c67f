#pragma once
// Record fields: the field list a record declares once, and the field count, the record name
// and the JSON writer that come from it.
//
// A record lists its fields in order, each with its JSON key,
//     static constexpr auto fields = std::tuple{field("name", &R::name), …};
// and the argument reader uses the same list. A field that enters through a command names its
// bound from the one table (core/bounds.hpp), `field("stock", &R::stock, bounds::kStockUnits)`,
// and the reader refuses a value outside it. A namespace that holds records says
// `using core::to_json;` so the JSON library finds the writer next to them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace bounds {
struct Bound;
}  // namespace bounds

namespace core {

// One field: its JSON key and the member that holds it.
template <class Record, class Member>
struct Field {
    using record_type = Record;
    using value_type = Member;
    std::string_view key;
    Member Record::*member;
    // Read side only: the key may be left out (the member keeps its default), but a value that
    // is given must be of the member's type, for an optional member of its value type, so
    // that null is refused.
    bool defaulted = false;
    // Read side only: the bound a given value must keep (of the member, of each element of a
    // list member), or none.
    const bounds::Bound* bound = nullptr;
    // Read side only: a value an edit form sends back as it found it, which an older file may
    // hold beyond today's bound. The door leaves its bound to the service, which holds it
    // against the stored value (core::kept_fault), so that such a record can still be edited.
    bool kept = false;
    // A kept field: the column of the record's stored row (the record's `stored_in`) that
    // holds the value as the form found it.
    std::string_view column = {};
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
    return {key, member};
}

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member,
                                      const bounds::Bound& bound) {
    return {key, member, false, &bound};
}

// The values a kept field may hold: a text or a whole number, or an optional one of them.
template <class M>
inline constexpr bool kept_value =
    std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
    std::is_same_v<M, std::int32_t> || std::is_same_v<M, std::int64_t> ||
    std::is_same_v<M, std::optional<std::int64_t>>;

// `f`, its bound held by the service against the value stored in `column` (see Field::kept).
template <class Record, class Member>
constexpr Field<Record, Member> kept(Field<Record, Member> f, std::string_view column) {
    static_assert(kept_value<Member>, "a kept field holds a text or a whole number");
    f.kept = true;
    f.column = column;
    return f;
}

template <class Record, class Member>
constexpr Field<Record, Member> kept_field(std::string_view key, Member Record::*member,
                                           const bounds::Bound& bound, std::string_view column) {
    return kept(Field<Record, Member>{key, member, false, &bound}, column);
}

// A field that may be left out but not sent as null (see Field::defaulted).
template <class Record, class Member>
constexpr Field<Record, Member> defaulted_field(std::string_view key, Member Record::*member) {
    return {key, member, true};
}

template <class Record, class Member>
constexpr Field<Record, Member> defaulted_field(std::string_view key, Member Record::*member,
                                                const bounds::Bound& bound) {
    return {key, member, true, &bound};
}

// A type that lists its fields.
template <class T>
concept Record = requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::fields)>>::value;
};

template <Record T>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(T::fields)>>;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Calls `f(field)` for each field of T, in field order.
template <Record T, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... each) { (f(each), ...); }, T::fields);
}

namespace detail {

// The unqualified type name as the compiler spells it in the signature of this function,
// "… [with T = ns::Name; …]" (g++) or "… [T = ns::Name]" (clang).
template <class T>
constexpr std::string_view type_name() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr std::size_t start = signature.find(marker) + marker.size();
    constexpr std::string_view qualified =
        signature.substr(start, signature.find_first_of(";]", start) - start);
    constexpr std::size_t colons = qualified.rfind("::");
    return colons == std::string_view::npos ? qualified : qualified.substr(colons + 2);
}

// Writes one value: an absent optional, and a number JSON cannot hold (NaN, infinity), as
// null; records, lists and plain values by the JSON library's own conversion.
template <class Json, class V>
void write_json_value(Json& out, const V& value) {
    if constexpr (is_optional<V>) {
        if (value) {
            write_json_value(out, *value);
        } else {
            out = nullptr;
        }
    } else if constexpr (std::is_floating_point_v<V>) {
        if (std::isfinite(value)) {
            out = value;
        } else {
            out = nullptr;
        }
    } else {
        out = value;
    }
}

}  // namespace detail

// The fewest values the array form of a record may hold: its own `fewest_elements` when the
// fields at its end may be left off, else one for every field.
template <Record T>
constexpr std::size_t fewest_elements() {
    if constexpr (requires { std::size_t{T::fewest_elements}; }) {
        static_assert(T::fewest_elements <= field_count<T>);
        return T::fewest_elements;
    } else {
        return field_count<T>;
    }
}

// A record with kept fields names its stored row: the table (`stored_in`) and the column that
// finds the row (`stored_key`, its id when it names none). Settings kept one row per key name
// the column of the value as well (`stored_value`), and each kept field's column is then the key
// of its row.
template <Record T>
constexpr std::string_view stored_key() {
    if constexpr (requires { std::string_view{T::stored_key}; }) {
        return T::stored_key;
    } else {
        return "id";
    }
}

// How messages name the record ("struct CreateCategoryDto with 3 elements"): its own
// `record_name` when it declares one, else its type name without the namespaces.
template <Record T>
constexpr std::string_view record_name() {
    if constexpr (requires { std::string_view{T::record_name}; }) {
        return T::record_name;
    } else {
        return detail::type_name<T>();
    }
}

// The JSON object of a record: every field under its key, in field order.
template <class Json, Record T>
void to_json(Json& j, const T& record) {
    j = Json::object();
    for_each_field<T>(
        [&](const auto& f) { detail::write_json_value(j[std::string(f.key)], record.*f.member); });
}

}  // namespace core
