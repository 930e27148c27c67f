/*
 * Turns material names into folded keys and finds the active raw material a name stands for.
 * name_key gives stored and looked-up names the same form. MaterialIndex holds the active
 * materials under that key, filled either in one read or ahead of the transaction; in the second
 * case catch_up must run inside the transaction before the index is used. resolve_raw_material
 * asks the file's own map first, then the index, and rejects a name that neither knows.
 */
#include "application/recipe_import/names.hpp"

#include <utility>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "application/common/helpers.hpp"
#include "application/common/import_reader.hpp"
#include "application/recipe_import/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipe_import {

namespace {

void append_utf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t len = 0;
    // U8_APPEND sets this flag when the code point cannot be encoded; nothing is appended then.
    UBool error = false;
    U8_APPEND(buf, len, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

std::string name_key(std::string_view name) {
    const std::string lower = helpers::to_lower(helpers::trim_white_space(name));
    std::string folded;
    folded.reserve(lower.size());
    const char* p = lower.data();
    const auto n = static_cast<std::int32_t>(lower.size());
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c == 0x0622 || c == 0x0623 || c == 0x0625) {
            append_utf8(folded, 0x0627);
        } else if (c == 0x0629) {
            append_utf8(folded, 0x0647);
        } else if (c == 0x0649) {
            append_utf8(folded, 0x064A);
        } else if (c == 0x0640 || (c >= 0x064B && c <= 0x0652)) {
            // tatweel and the eight vowel marks carry no letter
        } else {
            // The source bytes are copied unchanged. Malformed UTF-8 comes here too, since U8_NEXT
            // then gives a negative value that matches no case above.
            folded.append(p + start, static_cast<std::size_t>(i - start));
        }
    }
    // Collapsing comes after the folding because a dropped character can bring two spaces
    // together, as a lone tatweel between two words does.
    return helpers::collapse_white_space(folded);
}

namespace {

// The columns stand in the order in which stored_material reads them by position, as in the
// constructor's SELECT; the three must change together.
const read_ahead::Query kActiveMaterials{
    "raw_materials", "id, name, base_unit, cost_per_base_unit_milli_cents", "is_active = 1"};

// A stored material with its name, not yet folded: folding waits until the lock is let go.
struct StoredMaterial {
    std::int64_t id = 0;
    std::string name;
    std::string base_unit;
    std::int64_t unit_cost_milli_cents = 0;
};

StoredMaterial stored_material(const db::Statement& st) {
    return {st.get_int(0), st.get_text(1), st.get_text(2), st.get_int(3)};
}

MaterialEntry entry_of(StoredMaterial m) {
    return {name_key(m.name), std::move(m.base_unit), m.id, m.unit_cost_milli_cents};
}

}  // namespace

MaterialIndex::MaterialIndex(db::Connection& conn) {
    auto st = conn.cached(
        "SELECT id, name, base_unit, cost_per_base_unit_milli_cents FROM raw_materials WHERE "
        "is_active = 1 ORDER BY id");
    while (st.step()) add(entry_of(stored_material(st)));
}

MaterialIndex MaterialIndex::read_ahead(const db::WithDb& with_db) {
    auto ahead = read_ahead::read_in_pieces(with_db, kActiveMaterials, stored_material);
    MaterialIndex index;
    for (auto& m : ahead.rows) index.add(entry_of(std::move(m)));
    index.written_ = std::move(ahead.written);
    return index;
}

void MaterialIndex::catch_up(db::Connection& conn) {
    const bool caught_up = read_ahead::catch_up(
        conn, kActiveMaterials, written_, stored_material,
        [&](StoredMaterial m) { add(entry_of(std::move(m))); },
        [&](std::int64_t id) { by_key_.remove(id); });
    // The new index replaces the old one whole, so no entry from the earlier read is left.
    if (!caught_up) *this = MaterialIndex(conn);
}

const MaterialEntry* MaterialIndex::first_with_key(const std::string& key) const {
    const auto& rows = by_key_.with_key(key);
    return rows.empty() ? nullptr : &rows.front();
}

const MaterialEntry* MaterialIndex::find(std::int64_t id) const { return by_key_.find(id); }

void MaterialIndex::add(MaterialEntry entry) {
    // Copied before the entry is moved: both are arguments of one call, whose evaluation order is
    // not fixed.
    auto key = entry.key;
    by_key_.put(std::move(key), std::move(entry));
}

void MaterialIndex::set_unit_cost(std::int64_t id, std::int64_t unit_cost_milli_cents) {
    // An id the index does not hold is passed over.
    if (auto* m = by_key_.find(id)) m->unit_cost_milli_cents = unit_cost_milli_cents;
}

MaterialEntry resolve_raw_material(std::string_view raw_material, const FileMap& file_map,
                                   const MaterialIndex& materials) {
    const auto key = name_key(raw_material);
    if (const auto it = file_map.find(key); it != file_map.end()) {
        // A mapped id that is not in the index falls through to the search by key.
        if (const auto* m = materials.find(it->second)) return *m;
    }
    if (const auto* m = materials.first_with_key(key)) return *m;
    import_reader::reject(core::texts::recipe_import::kUnknownMaterial, raw_material);
}

}  // namespace recipe_import
