#pragma once
// Steps the return transaction shares between its files.

#include <cstdint>
#include <map>
#include <string_view>

namespace db {
class Transaction;
}  // namespace db

namespace returns::detail {

struct StockBack {
    std::int64_t order_id = 0;
    std::int64_t return_id = 0;
    std::string_view notes{};
    std::int64_t user_id = 0;
    std::string_view time{};
};

// Puts back, for each product of the return (product → units returned now), the part of what
// the sale's ORDER movements took from stock (finished goods and raw materials) that these
// units stand for, counted over all the order's returns so that the last unit gives back the
// rest. Run after the return's lines are written. Throws core::AppError::ArithmeticOverflow,
// Database.
void put_back_stock(db::Transaction& tx, const StockBack& ret,
                    const std::map<std::int64_t, std::int64_t>& returned_units);

}  // namespace returns::detail
