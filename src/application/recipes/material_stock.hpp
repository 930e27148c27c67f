#pragma once
// The raw-materials screen's stock correction (a signed milli-unit delta typed by its reason)
// and its switch of a material off and on.

#include <cstdint>

#include "application/recipes/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace recipes {

// Screen "RAW_MATERIALS", a delta that is not 0, a reason that is not blank; then one
// transaction changes the stock, appends the movement typed by the reason and reads the
// material back before COMMIT. An inactive material is adjusted like any other. Throws
// core::AppError::AccessDenied, InvalidInventoryAdjustment, RawMaterialNotFound,
// InsufficientRawMaterialStock, ArithmeticOverflow, Database.
RawMaterialDto adjust_raw_material_stock(db::Connection& conn, const auth::SessionUser& caller,
                                         const RawMaterialStockAdjustmentDto& input);

// Switches the material and answers its new state (true: now active). Switching off is
// refused while an active recipe version or an active option line uses it. Throws
// core::AppError::AccessDenied, RawMaterialNotFound, RawMaterialInUse, Database.
bool toggle_raw_material_active(db::Connection& conn, const auth::SessionUser& caller,
                                std::int64_t id);

}  // namespace recipes
