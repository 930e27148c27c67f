#pragma once
// Steps the return transaction shares between its files.

#include <cstdint>
#include <span>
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

struct ReturnedLine {
    std::int64_t order_item_id = 0;
    std::int64_t product_id = 0;
    std::int64_t units = 0;  // taken back by this return
};

// Puts back the part of what the sale's ORDER movements took from stock that the returned
// units stand for, counted over all the order's returns so that the last unit gives back the
// rest: raw materials per line (what that line and its options took), finished goods and the
// raw-material rows that name no line per product. Run after the return's lines are written.
// Throws core::AppError::ArithmeticOverflow, Database.
void put_back_stock(db::Transaction& tx, const StockBack& ret,
                    std::span<const ReturnedLine> returned);

}  // namespace returns::detail
