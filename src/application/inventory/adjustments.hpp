#pragma once
// The manual stock adjustment of one product by a signed whole-unit delta with a reason: the
// stock, its ledger row and an audit row in one transaction, the log line after it.

#include <cstdint>
#include <string_view>

#include "application/inventory/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace inventory {

// Checks the screen "INVENTORY" (owners pass), a reason that is not blank, a delta that is not
// 0, then runs adjust_stock_tx and logs. Throws core::AppError::AccessDenied,
// InvalidInventoryAdjustment, ProductNotFound, InsufficientStock, ArithmeticOverflow, Database.
StockAdjustmentResultDto adjust_stock(db::Connection& conn, const StockAdjustmentDto& input,
                                      const auth::SessionUser& caller);

// The whole write in one BEGIN IMMEDIATE transaction, stamped with `time_text`; leaves nothing
// behind when it throws.
StockAdjustmentResultDto adjust_stock_tx(db::Connection& conn, std::int64_t product_id,
                                         std::int64_t delta, std::string_view reason,
                                         const auth::SessionUser& caller,
                                         std::string_view time_text);

}  // namespace inventory
