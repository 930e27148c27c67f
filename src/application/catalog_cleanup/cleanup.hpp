#pragma once
// Removing a supplier or a raw material without breaking the history that refers to it:
// deleted when nothing refers to it, switched off when history does, and for a raw material
// with history that active recipes still use, refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace catalog_cleanup {

using core::field;
using core::to_json;

// "DELETED", or "DEACTIVATED" when earlier records still refer to the row; `message` is the
// sentence the page shows as it is.
struct RemoveOutcomeDto {
    std::string outcome;
    std::string message;

    static constexpr auto fields = std::tuple{field("outcome", &RemoveOutcomeDto::outcome),
                                              field("message", &RemoveOutcomeDto::message)};
};

// Screen "SUPPLIERS". Throws core::AppError::AccessDenied, SupplierNotFound, Database.
RemoveOutcomeDto remove_supplier(db::Connection& conn, std::int64_t id,
                                 const auth::SessionUser& user);

// Screen "RAW_MATERIALS". A material that was bought, moved other than by an adjustment or
// counted at a shift close has history. Throws core::AppError::AccessDenied,
// RawMaterialNotFound, Validation (history and an active recipe or option still uses it),
// Database.
RemoveOutcomeDto remove_raw_material(db::Connection& conn, std::int64_t id,
                                     const auth::SessionUser& user);

// One COUNT(*) query with the id as ?1. Throws core::AppError::Database.
std::int64_t count_references(db::Connection& conn, std::string_view count_sql, std::int64_t id);

}  // namespace catalog_cleanup
