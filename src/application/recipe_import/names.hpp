#pragma once
// How the recipes import matches the names of a file to stored raw materials, products and
// modifier options: the import's own Arabic name key, the active materials with their keys,
// and the resolution of a recipe line's material.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Connection;
}  // namespace db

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

// Every active raw material, by id. Throws core::AppError::Database.
std::vector<MaterialEntry> load_raw_materials(db::Connection& conn);

// (name key of a file material as written, id of the material used for it), in file order.
using FileMap = std::vector<std::pair<std::string, std::int64_t>>;

// The file's material of that key first, then the first active material of the key. Throws
// core::AppError::ImportRejected naming the line's material as written.
MaterialEntry resolve_raw_material(std::string_view raw_material, const FileMap& file_map,
                                   const std::vector<MaterialEntry>& materials);

}  // namespace recipe_import
