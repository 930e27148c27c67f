#pragma once
// Which modifier groups a product offers. An option may be chosen for a product exactly when
// its group is linked to it.

#include <cstdint>
#include <vector>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace catalog {

// Linking a pair twice keeps one link and succeeds.
void link_product_modifier(db::Connection& conn, std::int64_t product_id, std::int64_t group_id,
                           const auth::SessionUser& user);
// A pair that is not linked succeeds unchanged.
void unlink_product_modifier(db::Connection& conn, std::int64_t product_id, std::int64_t group_id,
                             const auth::SessionUser& user);

// The product's groups by ascending id, each with its options by ascending id. An unknown
// product answers an empty list.
std::vector<ModifierGroupDto> get_product_modifiers(db::Connection& conn, std::int64_t product_id);

}  // namespace catalog
