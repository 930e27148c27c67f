#pragma once
// The finished-goods stock ledger (inventory_movements): append-only, one row per change of a
// product's stock, written inside the transaction that changes the stock.

#include <cstdint>
#include <string_view>

namespace db {
class Transaction;
}  // namespace db

namespace inventory {

// The row of a product form that set the stock from `old_stock` to `new_stock` (they differ),
// appended on the caller's open transaction; returns its id. Throws core::AppError::Database.
std::int64_t record_product_edit(db::Transaction& tx, std::int64_t product_id,
                                 std::int64_t old_stock, std::int64_t new_stock,
                                 std::int64_t unit_cost_cents, std::int64_t user_id,
                                 std::string_view created_at);

}  // namespace inventory
