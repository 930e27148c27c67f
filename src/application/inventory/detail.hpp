#pragma once
// Steps the finished-goods writers of this folder share.

#include <cstdint>

namespace db {
class Connection;
}  // namespace db

namespace inventory::detail {

// Adds `delta` to the product's stock, known to be `stock` just before, and answers the new
// stock. The update itself is guarded too, so a stock that would fall below 0 is refused even
// when `stock` is out of date. Throws core::AppError::ArithmeticOverflow, InsufficientStock
// (available `stock`, requested the units taken) or Database.
std::int64_t change_stock(db::Connection& conn, std::int64_t product_id, std::int64_t stock,
                          std::int64_t delta);

}  // namespace inventory::detail
