#pragma once
// The stored raw materials as the purchases import matches a file's names against them: by
// the name without its outer blanks, read whole or ahead of the import's transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/common/read_ahead.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchase_import {

struct StoredMaterial {
    std::int64_t id = 0;
    std::string base_unit;
    bool active = false;
    std::string name;
};

// Columns id, base_unit, is_active, name.
StoredMaterial stored_material(const db::Statement& st);

// The stored name without its outer blanks, as SQLite's TRIM takes them (spaces only).
std::string_view trimmed_spaces(std::string_view name);

// The stored materials by their name without its outer blanks, exactly: an active material
// first, then the oldest. Read once; the run adds what it inserts.
class MaterialsByName {
public:
    // Read whole. Throws core::AppError::Database.
    explicit MaterialsByName(db::Connection& conn);
    // Read before the import's transaction, in pieces that give way to the counter between
    // them; caught up inside the transaction before use. Throws core::AppError::Database.
    static MaterialsByName read_ahead(const db::WithDb& with_db);
    // Inside the transaction: the rows written since the read ahead read again, or the whole
    // table when the connection cannot say which, so that it answers as one read there would.
    // Throws core::AppError::Database.
    void catch_up(db::Connection& conn);

    std::optional<StoredMaterial> find(const std::string& key) const;
    // A material read or just inserted.
    void add(StoredMaterial m);

private:
    MaterialsByName() = default;

    read_ahead::ByKey<StoredMaterial> by_name_;
    read_ahead::Since written_;
};

}  // namespace purchase_import
