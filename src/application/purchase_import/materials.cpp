/*
 * Loads the raw_materials rows, from one connection or in pieces ahead of a transaction, into a
 * map keyed by the space-trimmed name, which find then searches. Rows from either route pass
 * through stored_material and add, so both give the same keys. A map read ahead must go through
 * catch_up before find can be relied on.
 */
#include "application/purchase_import/materials.hpp"

#include <algorithm>
#include <utility>

namespace purchase_import {

namespace {

// The columns stand in the order stored_material reads them by index, as in the constructor's
// SELECT.
const read_ahead::Query kEveryMaterial{"raw_materials", "id, base_unit, is_active, name"};

}  // namespace

StoredMaterial stored_material(const db::Statement& st) {
    return StoredMaterial{st.get_int(0), st.get_text(1), st.get_int(2) != 0, st.get_text(3)};
}

std::string_view trimmed_spaces(std::string_view name) {
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

MaterialsByName::MaterialsByName(db::Connection& conn) {
    auto st = conn.cached("SELECT id, base_unit, is_active, name FROM raw_materials ORDER BY id");
    while (st.step()) add(stored_material(st));
}

MaterialsByName MaterialsByName::read_ahead(const db::WithDb& with_db) {
    auto ahead = read_ahead::read_in_pieces(with_db, kEveryMaterial, stored_material);
    MaterialsByName materials;
    for (auto& m : ahead.rows) materials.add(std::move(m));
    materials.written_ = std::move(ahead.written);
    return materials;
}

void MaterialsByName::catch_up(db::Connection& conn) {
    const bool caught_up = read_ahead::catch_up(
        conn, kEveryMaterial, written_, stored_material,
        [&](StoredMaterial m) { add(std::move(m)); },
        [&](std::int64_t id) { by_name_.remove(id); });
    if (!caught_up) *this = MaterialsByName(conn);
}

std::optional<StoredMaterial> MaterialsByName::find(const std::string& key) const {
    const auto& named = by_name_.with_key(key);
    if (named.empty()) return std::nullopt;
    // The first entry answers when no row of that name is active, so a caller can get an inactive
    // material and must look at its active flag.
    const auto active =
        std::find_if(named.begin(), named.end(), [](const StoredMaterial& m) { return m.active; });
    return active != named.end() ? *active : named.front();
}

void MaterialsByName::add(StoredMaterial m) {
    std::string key(trimmed_spaces(m.name));
    by_name_.put(std::move(key), std::move(m));
}

}  // namespace purchase_import
