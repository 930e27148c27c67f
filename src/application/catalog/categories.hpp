#pragma once
// Categories: the groups of the product grid and of the online menu. The writes log one line
// each and write no audit row.

#include <cstdint>
#include <vector>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace catalog {

// Every category (or only the active ones) by sort order, then id.
std::vector<CategoryDto> list_categories(db::Connection& conn, bool active_only);

// The new category, always active, built from the stored values.
CategoryDto create_category(db::Connection& conn, const CreateCategoryDto& input,
                            const auth::SessionUser& user);

void update_category(db::Connection& conn, const UpdateCategoryDto& input,
                     const auth::SessionUser& user);

// Removes a category that no product belongs to; one that still holds products (active or
// not) is switched off instead, so old sales keep their category.
void delete_category(db::Connection& conn, std::int64_t id, const auth::SessionUser& user);

}  // namespace catalog
