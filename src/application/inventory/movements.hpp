#pragma once
// The finished-goods stock ledger (inventory_movements): append-only, one row per change of a
// product's stock, written inside the transaction that changes the stock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

inline constexpr std::string_view kMovementAdjustment = "ADJUSTMENT";
inline constexpr std::string_view kReferenceProductEdit = "PRODUCT_EDIT";
inline constexpr std::string_view kProductEditNote = "تعديل المخزون من شاشة الصنف";

struct MovementRow {
    std::int64_t product_id = 0;
    std::string movement_type;
    std::int64_t quantity_delta = 0;  // never 0
    std::int64_t balance_after = 0;   // the stock right after this movement
    std::int64_t unit_cost_cents = 0;
    std::string reference_type;
    std::string reference_id;
    std::optional<std::string> notes;
    std::int64_t user_id = 0;
    std::string created_at;
};

// Appends one ledger row on the caller's open transaction; returns its id.
// Throws core::AppError::Database.
std::int64_t insert_movement(db::Transaction& tx, const MovementRow& row);

// The row of a product form that set the stock from `old_stock` to `new_stock` (they differ).
std::int64_t record_product_edit(db::Transaction& tx, std::int64_t product_id,
                                 std::int64_t old_stock, std::int64_t new_stock,
                                 std::int64_t unit_cost_cents, std::int64_t user_id,
                                 std::string_view created_at);

}  // namespace inventory
