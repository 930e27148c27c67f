#pragma once
// How the recipes import matches the names of a file to stored raw materials, products and
// modifier options: the import's own Arabic name key, the active materials with their keys,
// and the resolution of a recipe line's material.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "application/common/read_ahead.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipe_import {

// Trimmed, lower-cased, the hamza forms of alef, teh marbuta and alef maksura folded, tatweel
// and the marks U+064B to U+0652 dropped, inner white space made one space. It folds fewer
// letters than the search key: hamza on waw and on yeh, alef wasla and the other marks stay.
std::string name_key(std::string_view name);

struct MaterialEntry {
    std::string key;
    std::string base_unit;
    std::int64_t id = 0;
    std::int64_t unit_cost_milli_cents = 0;
};

// Every active raw material, read once and kept current by the import as it adds materials
// and sets their prices, so that a lookup costs the same however many are stored.
class MaterialIndex {
public:
    // Read whole. Throws core::AppError::Database.
    explicit MaterialIndex(db::Connection& conn);
    // Read before the import's transaction, in pieces that give way to the counter between
    // them, the names folded outside the lock; caught up inside the transaction before use.
    // Throws core::AppError::Database.
    static MaterialIndex read_ahead(const db::WithDb& with_db);
    // Inside the transaction: the rows written since the read ahead read again, or the whole
    // table when the connection cannot say which, so that the index answers as one read there
    // would. Throws core::AppError::Database.
    void catch_up(db::Connection& conn);

    // The lowest id of the key, or null.
    const MaterialEntry* first_with_key(const std::string& key) const;
    const MaterialEntry* find(std::int64_t id) const;
    // A material just inserted (its id is above every stored one).
    void add(MaterialEntry entry);
    void set_unit_cost(std::int64_t id, std::int64_t unit_cost_milli_cents);

private:
    MaterialIndex() = default;

    read_ahead::ByKey<MaterialEntry> by_key_;
    read_ahead::Since written_;
};

// Name key of a file material as written → id of the material used for it: the first of the
// file's materials of that key.
using FileMap = std::unordered_map<std::string, std::int64_t>;

// The file's material of that key first, then the first active material of the key. Throws
// core::AppError::ImportRejected naming the line's material as written.
MaterialEntry resolve_raw_material(std::string_view raw_material, const FileMap& file_map,
                                   const MaterialIndex& materials);

}  // namespace recipe_import
