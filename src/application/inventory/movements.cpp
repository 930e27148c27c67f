/*
 * Changes a product's stock and writes the ledger rows that account for such changes. change_stock
 * touches only the products table and append_movement only the ledger, so a caller has to use both
 * in one transaction and pass the stock returned by the first as the balance of the second.
 * record_product_edit writes just the ledger row and leaves the stock to its caller.
 */
#include "application/inventory/movements.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "application/common/sums.hpp"
#include "application/inventory/detail.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

namespace {

constexpr std::string_view kProductEditNote = "تعديل المخزون من شاشة الصنف";

// How many units a negative delta asks for, without negating the smallest 64-bit number.
std::uint64_t units_requested(std::int64_t delta) noexcept {
    // Unsigned subtraction wraps by definition: -5 converts to 2^64 - 5, and 0 minus that is 5.
    // The smallest 64-bit number gives 2^63, which a signed type could not hold.
    return delta < 0 ? 0u - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
}

}  // namespace

std::int64_t detail::change_stock(db::Connection& conn, std::int64_t product_id, std::int64_t stock,
                                  std::int64_t delta) {
    const std::int64_t new_stock = sums::stored_plus(stock, delta, "Stock adjustment overflow",
                                                     {"products", "stock", "id = ?1"}, product_id);
    // With a stock of 3 and a delta of -5 the sum is -2, and the error tells 3 available and 5
    // requested.
    if (new_stock < 0) throw core::AppError::InsufficientStock(stock, units_requested(delta));
    // Placed after the negative test, so that a shortage is reported as one before the general
    // bound is looked at.
    bounds::check_change(bounds::kStockUnits, stock, new_stock);
    // Adds the delta to the stored value instead of writing new_stock, and the WHERE clause tests
    // that same sum.
    const int changed = db::run(conn,
                                "UPDATE products SET stock = stock + ?1 "
                                "WHERE id = ?2 AND stock + ?1 >= 0",
                                delta, product_id);
    // No row changed means that the guard refused the sum or that no product has this id; both end
    // as a shortage.
    if (changed == 0) throw core::AppError::InsufficientStock(stock, units_requested(delta));
    // Worked out from the caller's `stock`, so it matches the column only if that figure was read
    // in the same transaction.
    return new_stock;
}

std::int64_t append_movement(db::Transaction& tx, const ProductMovement& row) {
    auto& conn = tx.conn();
    db::run(conn,
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            row.product_id, row.movement_type, row.quantity_delta, row.balance_after,
            row.unit_cost_cents, row.reference_type, row.reference_id, row.notes, row.user_id,
            row.created_at);
    // The last rowid belongs to the connection, so it has to be read before anything else is
    // inserted there.
    return conn.last_insert_rowid();
}

std::int64_t record_product_edit(db::Transaction& tx, std::int64_t product_id,
                                 std::int64_t old_stock, std::int64_t new_stock,
                                 std::int64_t unit_cost_cents, std::int64_t user_id,
                                 std::string_view created_at) {
    // The delta is derived from the two stocks: an edit from 12 to 9 stores -3 with a balance of
    // 9. Equal stocks would give 0, which the table refuses.
    return append_movement(tx, ProductMovement{
                                   .product_id = product_id,
                                   .movement_type = movement_type::kAdjustment,
                                   .quantity_delta = new_stock - old_stock,
                                   .balance_after = new_stock,
                                   .unit_cost_cents = unit_cost_cents,
                                   .reference_type = reference_type::kProductEdit,
                                   .reference_id = std::to_string(product_id),
                                   .notes = std::string(kProductEditNote),
                                   .user_id = user_id,
                                   .created_at = created_at,
                               });
}

}  // namespace inventory
