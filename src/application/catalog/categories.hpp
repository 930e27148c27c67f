#pragma once
// Categories: the groups of the product grid and of the online menu. The writes log one line
// each and write no audit row.

#include <cstdint>
#include <string>
#include <vector>

#include "application/catalog/records.hpp"
#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"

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

std::int64_t create_category_tx(db::Connection& conn, const std::string& name,
                                std::int32_t sort_order, bool is_available_online);
void update_category_tx(db::Connection& conn, const std::string& name, std::int64_t id,
                        std::int32_t sort_order, bool is_active, bool is_available_online);
void delete_category_tx(db::Connection& conn, std::int64_t id);
void soft_disable_category_tx(db::Connection& conn, std::int64_t id);

}  // namespace catalog
