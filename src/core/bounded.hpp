#pragma once
// Finding the first value of a record that leaves its bound: the record's field list names
// the bounds (core/fields.hpp), and the walk goes into nested records and lists of them, so
// that a bound declared once holds wherever the record travels.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace core {

template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;

// The refusal of `v` against `b`: a whole number, a text, or an optional or list of them. A
// value of another type (a flag, a fraction, a record) holds no bound.
template <class V>
std::optional<AppError> value_fault(const bounds::Bound& b, const V& v) {
    if constexpr (is_optional<V>) {
        if (!v) return std::nullopt;
        return value_fault(b, *v);
    } else if constexpr (is_vector<V>) {
        for (const auto& each : v) {
            if (auto f = value_fault(b, each)) return f;
        }
        return std::nullopt;
    } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if constexpr (std::is_unsigned_v<V>) {
            constexpr auto top =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            if (static_cast<std::uint64_t>(v) > top) {
                return bounds::fault(b, std::numeric_limits<std::int64_t>::max());
            }
        }
        return bounds::fault(b, static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
        // A fraction meets a number bound as a whole number would: above max, or below min
        // where the bound has its own text for that.
        return bounds::fault(b, static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return bounds::fault(b, std::string_view(v));
    } else {
        (void)b;
        (void)v;
        return std::nullopt;
    }
}

// Where a value lies in a record: for each list on the way, its key and the element's place
// (from 0), outermost first.
using BoundTrail = std::vector<std::pair<std::string_view, std::size_t>>;

// The first field of `value`, in field order and depth first, whose value leaves its bound;
// `trail`, when given, is left holding where it lies.
template <class T>
std::optional<AppError> bound_fault(const T& value, BoundTrail* trail = nullptr,
                                    std::string_view key = {}) {
    if constexpr (is_optional<T>) {
        if (!value) return std::nullopt;
        return bound_fault(*value, trail, key);
    } else if constexpr (is_vector<T>) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (trail) trail->emplace_back(key, i);
            if (auto f = bound_fault(value[i], trail, key)) return f;
            if (trail) trail->pop_back();
        }
        return std::nullopt;
    } else if constexpr (Record<T>) {
        std::optional<AppError> out;
        for_each_field<T>([&](const auto& f) {
            if (out) return;
            if (f.bound && !f.kept) out = value_fault(*f.bound, value.*f.member);
            if (!out) out = bound_fault(value.*f.member, trail, f.key);
        });
        return out;
    } else {
        (void)value;
        (void)trail;
        (void)key;
        return std::nullopt;
    }
}

namespace detail {

// A whole number as it was stored and as it is sent (an optional one only when both are given),
// for a change that may move it toward its bound; nothing for any other value.
template <class V>
std::optional<std::pair<std::int64_t, std::int64_t>> numbers_of(const V& was, const V& now) {
    if constexpr (is_optional<V>) {
        if (!was || !now) return std::nullopt;
        return numbers_of(*was, *now);
    } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool> && std::is_signed_v<V>) {
        return std::pair<std::int64_t, std::int64_t>{was, now};
    } else {
        (void)was;
        (void)now;
        return std::nullopt;
    }
}

}  // namespace detail

// The first field of `value` marked kept (core::kept_field), in field order, that leaves its
// bound held against `stored`, the record as it is stored (none: there is no such record, and
// every bound holds as it stands). A value equal to the stored one passes, a number moved
// toward its bound passes (bounds::change_fault), and any other value keeps the bound.
template <Record T>
std::optional<AppError> kept_fault(const T& value, const T* stored) {
    std::optional<AppError> out;
    for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::value_type;
        if constexpr (kept_value<M>) {
            if (out || !f.kept || !f.bound) return;
            const auto& now = value.*f.member;
            if (stored) {
                const auto& was = stored->*f.member;
                if (now == was) return;
                if (const auto moved = detail::numbers_of(was, now)) {
                    out = bounds::change_fault(*f.bound, moved->first, moved->second);
                    return;
                }
            }
            out = value_fault(*f.bound, now);
        }
    });
    return out;
}

}  // namespace core
