#pragma once
// What a value read through a field list looks like, as data: its kind, whether it may be left
// out, the bound or exemption its field names, and for a record its fields and for a list its
// element. Made from the records' own field lists, so that whoever needs every value a door
// takes (the bounds test) reads them from the code rather than from a copy.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace core {

struct ValueShape {
    enum class Kind : std::uint8_t { integer, text, flag, fraction, record, list, other };

    std::string key;            // the field's key; empty for a list's element
    std::string_view record{};  // a record: how it is named
    Kind kind = Kind::other;
    bool optional = false;
    const bounds::Bound* bound = nullptr;  // of the value, or of each element of a list
    // An integer: the range its type holds.
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    // A record: its fields; a list: its one element.
    std::vector<ValueShape> parts{};
    // A kept field (core::kept_field): where its record's stored row holds it, the table, the
    // column that finds the row and the column of the value.
    bool kept = false;
    std::string_view stored_in{};
    std::string_view stored_key{};
    std::string_view column{};
    // Settings kept one row per key: the column of the value (`column` names the row's key).
    std::string_view stored_value{};
};

// The shape of one field of a record, as its list declares it.
template <class F>
ValueShape field_shape(const F& f);

namespace detail {

template <class T>
inline constexpr bool is_list = false;
template <class T, class A>
inline constexpr bool is_list<std::vector<T, A>> = true;

}  // namespace detail

template <class T>
ValueShape shape_of(std::string_view key, const bounds::Bound* bound) {
    ValueShape out;
    out.key = std::string(key);
    out.bound = bound;
    if constexpr (is_optional<T>) {
        out = shape_of<typename T::value_type>(key, bound);
        out.optional = true;
    } else if constexpr (std::is_same_v<T, bool>) {
        out.kind = ValueShape::Kind::flag;
    } else if constexpr (std::is_integral_v<T>) {
        out.kind = ValueShape::Kind::integer;
        out.lowest = static_cast<std::int64_t>(std::numeric_limits<T>::min());
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            out.highest = std::numeric_limits<std::int64_t>::max();
        } else {
            out.highest = static_cast<std::int64_t>(std::numeric_limits<T>::max());
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        out.kind = ValueShape::Kind::fraction;
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.kind = ValueShape::Kind::text;
    } else if constexpr (detail::is_list<T>) {
        out.kind = ValueShape::Kind::list;
        out.parts.push_back(shape_of<typename T::value_type>("", bound));
    } else if constexpr (Record<T>) {
        out.kind = ValueShape::Kind::record;
        out.record = record_name<T>();
        for_each_field<T>([&](const auto& f) { out.parts.push_back(field_shape(f)); });
    }
    return out;
}

template <class F>
ValueShape field_shape(const F& f) {
    ValueShape out = shape_of<typename F::value_type>(f.key, f.bound);
    if (f.defaulted) out.optional = true;
    using R = typename F::record_type;
    out.kept = f.kept;
    out.column = f.column;
    if constexpr (requires { std::string_view{R::stored_in}; }) {
        if (f.kept) {
            out.stored_in = R::stored_in;
            out.stored_key = stored_key<R>();
        }
    }
    if constexpr (requires { std::string_view{R::stored_value}; }) {
        if (f.kept) out.stored_value = R::stored_value;
    }
    return out;
}

}  // namespace core
