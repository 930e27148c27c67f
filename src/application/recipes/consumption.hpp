#pragma once
// What one order takes out of stock, once per order: the raw materials of each product's
// active recipe version and of the active lines of its chosen options, and whole units of the
// tracked products that have no recipe. Called by the sale and order transactions inside their
// own open transaction; it neither begins nor commits.

#include <cstdint>
#include <string_view>

namespace db {
class Transaction;
}  // namespace db

namespace recipes {

// Run inside the caller's BEGIN IMMEDIATE transaction, after the order row, its lines and
// their chosen options are written. An order already consumed (its stamp, or an 'ORDER' row
// in either ledger) is left alone and the call succeeds. A raw-material shortage never fails:
// what is there is taken and the note names the missing quantity; a finished-goods shortage
// fails. On any throw the caller must roll back, since earlier writes of the call may stand.
// `order_number` is used only in the notes; `user_id` is written on every movement.
// Throws core::AppError::ProductInactive, RawMaterialNotFound, ProductNotFound,
// InsufficientProductStock, ArithmeticOverflow, Database.
void consume_order_stock(db::Transaction& tx, std::int64_t order_id, std::string_view order_number,
                         std::int64_t user_id);

}  // namespace recipes
