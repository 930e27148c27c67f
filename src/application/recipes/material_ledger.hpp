#pragma once
// The raw-material stock ledger (raw_material_movements): one row per change of a material's
// stock, written inside the transaction that changes it. Every writer goes through
// append_material_movement; `total_cost_cents` is always a non-negative magnitude whose sign is
// the sign of the delta.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/inventory/adjustment_reason.hpp"

namespace db {
class Transaction;
}  // namespace db

namespace recipes {

// RawMaterialMovementType.
namespace material_movement {
inline constexpr std::string_view kSaleConsumption = "SALE_CONSUMPTION";  // delta 0 or below
inline constexpr std::string_view kAdjustment = "ADJUSTMENT";
inline constexpr std::string_view kWaste = "WASTE";
inline constexpr std::string_view kPurchase = "PURCHASE";
inline constexpr std::string_view kStocktake = "STOCKTAKE";
inline constexpr std::string_view kReturn = "RETURN";  // what a return of the sale puts back
}  // namespace material_movement

// RawMaterialReferenceType.
namespace material_reference {
inline constexpr std::string_view kInitialSetup = "INITIAL_SETUP";
inline constexpr std::string_view kManualAdjustment = "MANUAL_ADJUSTMENT";
inline constexpr std::string_view kOrder = "ORDER";
inline constexpr std::string_view kPurchaseInvoice = "PURCHASE_INVOICE";
inline constexpr std::string_view kShiftCount = "SHIFT_COUNT";
inline constexpr std::string_view kOpeningBalance = "OPENING_BALANCE";
inline constexpr std::string_view kEntryCorrection = "ENTRY_CORRECTION";
inline constexpr std::string_view kInvoiceReturn = "INVOICE_RETURN";
}  // namespace material_reference

struct MaterialMovement {
    std::int64_t raw_material_id = 0;
    std::optional<std::int64_t> recipe_id{};      // consumption rows only
    std::optional<std::int64_t> product_id{};     // consumption rows only
    std::optional<std::int64_t> order_item_id{};  // the sale's line: its consumption rows only
    std::string_view movement_type{};
    std::int64_t quantity_delta_milli = 0;
    std::int64_t balance_after_milli = 0;
    std::int64_t unit_cost_milli_cents = 0;
    std::int64_t total_cost_cents = 0;
    std::string_view reference_type{};
    std::string reference_id{};
    std::optional<std::string> notes{};
    std::int64_t user_id = 0;
    std::string_view created_at{};
};

// Appends one row on the caller's open transaction; returns its id. Throws
// core::AppError::Database (the table refuses a zero delta outside consumption, a negative
// balance or unit cost).
std::int64_t append_material_movement(db::Transaction& tx, const MaterialMovement& row);

// The raw-material ledger's movement type of a classified adjustment reason.
std::string_view material_movement_type(inventory::StockReasonKind kind) noexcept;

}  // namespace recipes
