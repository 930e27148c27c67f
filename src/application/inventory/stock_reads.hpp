#pragma once
// The two reads of the finished-goods stock screens: the stock list with its low-stock flag
// and the ledger, newest first. Neither takes a caller (the command's guard checks it) nor
// writes anything; a row that cannot be read fails the whole read.

#include <cstdint>
#include <optional>
#include <vector>

#include "application/inventory/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace inventory {

// Every product (inactive ones too) by id, of one category when given, only the tracked ones
// at or below their threshold with `only_low_stock`. Throws core::AppError::Database.
std::vector<InventoryStatusDto> get_inventory_status(db::Connection& conn,
                                                     std::optional<std::int64_t> category_id,
                                                     bool only_low_stock);

// At most `limit` (100) movements by id descending. The date bounds are compared as times, so
// rows stamped in either stored form filter alike. Throws core::AppError::Database.
std::vector<InventoryMovementDto> get_movement_history(db::Connection& conn,
                                                       const InventoryMovementFilterDto& filter);

}  // namespace inventory
