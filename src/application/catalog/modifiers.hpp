#pragma once
// Modifier groups and their options (sizes, add-ons). A group is shared by the products it is
// linked to; an option keeps its group for good and can be deleted only while unsold.

#include <cstdint>
#include <string_view>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace catalog {

// The new group's id.
std::int64_t create_modifier_group(db::Connection& conn, const CreateModifierGroupDto& input,
                                   const auth::SessionUser& user);
// The new option's id.
std::int64_t create_modifier_option(db::Connection& conn, const CreateModifierOptionDto& input,
                                    const auth::SessionUser& user);
void update_modifier_option(db::Connection& conn, std::int64_t option_id, std::string_view name,
                            std::int64_t price_delta_cents, const auth::SessionUser& user);
// Also removes the option's recipe lines. An id that names no option succeeds.
void delete_modifier_option(db::Connection& conn, std::int64_t option_id,
                            const auth::SessionUser& user);

}  // namespace catalog
