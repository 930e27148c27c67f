/*
 * Writes rows of the raw-material ledger and maps adjustment reasons to its movement types. It
 * changes no stock itself: the caller updates the material in the same transaction and passes the
 * resulting balance.
 */
#include "application/recipes/material_ledger.hpp"

#include <cstdint>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

std::int64_t append_material_movement(db::Transaction& tx, const MaterialMovement& row) {
    auto& conn = tx.conn();
    // Values are bound by position, and order_item_id comes last in both lists, so a new column
    // must be added at the same place in each.
    db::run(conn,
            "INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, "
            "movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
            "total_cost_cents, reference_type, reference_id, notes, user_id, created_at, "
            "order_item_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
            row.raw_material_id, row.recipe_id, row.product_id, row.movement_type,
            row.quantity_delta_milli, row.balance_after_milli, row.unit_cost_milli_cents,
            row.total_cost_cents, row.reference_type, row.reference_id, row.notes, row.user_id,
            row.created_at, row.order_item_id);
    // Read directly after the insert, since another insert on this connection would change it.
    return conn.last_insert_rowid();
}

std::string_view material_movement_type(inventory::StockReasonKind kind) noexcept {
    switch (kind) {
        case inventory::StockReasonKind::Waste: return material_movement::kWaste;
        case inventory::StockReasonKind::Stocktake: return material_movement::kStocktake;
        case inventory::StockReasonKind::Adjustment: return material_movement::kAdjustment;
    }
    // Reached only by a value outside the named kinds, which then counts as an adjustment.
    return material_movement::kAdjustment;
}

}  // namespace recipes
