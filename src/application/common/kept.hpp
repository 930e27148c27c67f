#pragma once
// Holding an edit's kept fields (core::kept_field) against the row they were read from: the one
// place every edit form of a stored row goes through, so that a value an older file holds
// beyond today's bound can be sent back as found, or moved toward its bound, and the record
// still edited.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/app_error.hpp"
#include "core/bounded.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace kept {

namespace detail {

template <class M>
M stored_value(const db::Statement& st, int col) {
    if constexpr (std::is_same_v<M, std::string>) {
        return db::column_text(st, col);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        return db::column_opt_text(st, col);
    } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
        return db::column_opt_int64(st, col);
    } else if constexpr (std::is_same_v<M, std::int32_t>) {
        return db::column_int32(st, col);
    } else {
        return db::column_int64(st, col);
    }
}

}  // namespace detail

// The kept fields of `edit` as the stored row that `key` finds holds them (the other fields as
// sent), or nothing when no row has that key.
template <core::Record T, class Key>
std::optional<T> stored(db::Connection& conn, const T& edit, const Key& key) {
    static_assert(
        requires { std::string_view{T::stored_in}; },
        "a record with kept fields names the table of its stored row");
    std::string columns;
    core::for_each_field<T>([&](const auto& f) {
        if (!f.kept) return;
        if (!columns.empty()) columns += ", ";
        columns += f.column;
    });
    // The names are the records' own constants, never a caller's text.
    auto st = conn.cached("SELECT " + columns + " FROM " + std::string(T::stored_in) + " WHERE " +
                          std::string(core::stored_key<T>()) + " = ?1");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    T out = edit;
    int col = 0;
    core::for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::value_type;
        // Only these can be kept (core::kept).
        if constexpr (core::kept_value<M>) {
            if (f.kept) out.*f.member = detail::stored_value<M>(st, col++);
        }
    });
    return out;
}

// Settings kept one row per key (the record names the column of the value, `stored_value`):
// each kept field's column names the key of its row. A key with no row reads blank, as the page
// shows it.
template <core::Record T>
T stored_settings(db::Connection& conn, const T& edit) {
    T out = edit;
    core::for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::value_type;
        if constexpr (std::is_same_v<M, std::string> ||
                      std::is_same_v<M, std::optional<std::string>>) {
            if (!f.kept) return;
            auto st = conn.cached("SELECT " + std::string(T::stored_value) + " FROM " +
                                  std::string(T::stored_in) + " WHERE " +
                                  std::string(core::stored_key<T>()) + " = ?1");
            st.bind(1, f.column);
            std::optional<std::string> was;
            if (st.step()) was = db::column_text(st, 0);
            if constexpr (std::is_same_v<M, std::string>) {
                out.*f.member = was.value_or("");
            } else {
                out.*f.member = std::move(was);
            }
        } else {
            static_assert(!core::kept_value<M> || std::is_same_v<M, std::string>,
                          "a settings record keeps texts only");
        }
    });
    return out;
}

// Refuses the first kept field of `edit` that leaves its bound, held against the row `key`
// finds: a value sent back as stored, or a number moved toward its bound, passes. With no such
// row every bound holds as it stands, and the edit meets its own not-found refusal after.
template <core::Record T, class Key>
void hold(db::Connection& conn, const T& edit, const Key& key) {
    const std::optional<T> was = stored(conn, edit, key);
    if (auto fault = core::kept_fault(edit, was ? &*was : nullptr)) throw std::move(*fault);
}

// The same for settings kept one row per key.
template <core::Record T>
void hold(db::Connection& conn, const T& edit) {
    const T was = stored_settings(conn, edit);
    if (auto fault = core::kept_fault(edit, &was)) throw std::move(*fault);
}

}  // namespace kept
