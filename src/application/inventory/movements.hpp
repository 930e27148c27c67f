#pragma once
// The finished-goods stock ledger (inventory_movements): append-only, one row per change of a
// product's stock, written inside the transaction that changes the stock. Every writer goes
// through append_movement, so the value sets below are the only ones stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {
class Transaction;
}  // namespace db

namespace inventory {

// InventoryMovementType: the values writers use ('PURCHASE' and 'INTERNAL_USE' are admitted by
// the table, written by nobody).
namespace movement_type {
inline constexpr std::string_view kSale = "SALE";
inline constexpr std::string_view kReturn = "RETURN";
inline constexpr std::string_view kAdjustment = "ADJUSTMENT";
inline constexpr std::string_view kStocktakeAdjustment = "STOCKTAKE_ADJUSTMENT";
inline constexpr std::string_view kWasteSpoiled = "WASTE_SPOILED";
}  // namespace movement_type

// InventoryReferenceType.
namespace reference_type {
inline constexpr std::string_view kOrder = "ORDER";
inline constexpr std::string_view kInvoiceReturn = "INVOICE_RETURN";
inline constexpr std::string_view kManualAdjustment = "MANUAL_ADJUSTMENT";
inline constexpr std::string_view kProductEdit = "PRODUCT_EDIT";
inline constexpr std::string_view kOpeningBalance = "OPENING_BALANCE";
inline constexpr std::string_view kStocktake = "STOCKTAKE";
}  // namespace reference_type

struct ProductMovement {
    std::int64_t product_id = 0;
    std::string_view movement_type{};
    std::int64_t quantity_delta = 0;  // never 0
    std::int64_t balance_after = 0;   // the stock right after this movement
    std::int64_t unit_cost_cents = 0;
    std::string_view reference_type{};
    std::string reference_id{};
    std::optional<std::string> notes{};
    std::int64_t user_id = 0;
    std::string_view created_at{};
};

// Appends one row on the caller's open transaction; returns its id. Throws
// core::AppError::Database (a zero delta or a type outside the set is refused by the table).
std::int64_t append_movement(db::Transaction& tx, const ProductMovement& row);

// The row of a product form that set the stock from `old_stock` to `new_stock` (they differ),
// appended on the caller's open transaction; returns its id. Throws core::AppError::Database.
std::int64_t record_product_edit(db::Transaction& tx, std::int64_t product_id,
                                 std::int64_t old_stock, std::int64_t new_stock,
                                 std::int64_t unit_cost_cents, std::int64_t user_id,
                                 std::string_view created_at);

}  // namespace inventory
