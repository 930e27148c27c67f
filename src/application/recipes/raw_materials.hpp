#pragma once
// Raw materials: creation with its opening stock, the edit of what a material is, and the
// reads of one material and of the filtered list.

#include <cstdint>
#include <vector>

#include "application/recipes/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace recipes {

// Screen "RAW_MATERIALS"; trimmed SKU and name not empty, category and base unit exact codes,
// no negative number; then one transaction inserts the material and, for an opening stock
// above 0, its 'INITIAL_SETUP' movement, and reads it back before COMMIT. Throws
// core::AppError::AccessDenied, InvalidInventoryAdjustment, NegativeAmount,
// DuplicateRawMaterialSku, ArithmeticOverflow, Database.
RawMaterialDto create_raw_material(db::Connection& conn, const CreateRawMaterialDto& input,
                                   const auth::SessionUser& caller);

// The same checks, then one transaction: the SKU must be free, the material must exist, and
// its base unit may change only while it has no stock, no movement and no recipe or option
// line (core::AppError::Validation), since nothing converts the stored quantities. Never
// changes the stock. Also throws RawMaterialNotFound.
RawMaterialDto update_raw_material(db::Connection& conn, const UpdateRawMaterialDto& input,
                                   const auth::SessionUser& caller);

// Throws core::AppError::RawMaterialNotFound, Database. Checks no caller.
RawMaterialDto get_raw_material(db::Connection& conn, std::int64_t id);

// The materials that pass the filter, by name; a row that cannot be read fails the whole list
// with core::AppError::Database. Checks no caller.
std::vector<RawMaterialDto> list_raw_materials(db::Connection& conn,
                                               const RawMaterialListFilterDto& filter);

}  // namespace recipes
