#include "application/inventory/movements.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

namespace {

constexpr std::string_view kMovementAdjustment = "ADJUSTMENT";
constexpr std::string_view kReferenceProductEdit = "PRODUCT_EDIT";
constexpr std::string_view kProductEditNote = "تعديل المخزون من شاشة الصنف";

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
std::int64_t insert_movement(db::Transaction& tx, const MovementRow& row) {
    auto& conn = tx.conn();
    db::run(conn,
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            row.product_id, row.movement_type, row.quantity_delta, row.balance_after,
            row.unit_cost_cents, row.reference_type, row.reference_id, row.notes, row.user_id,
            row.created_at);
    return conn.last_insert_rowid();
}

}  // namespace

std::int64_t record_product_edit(db::Transaction& tx, std::int64_t product_id,
                                 std::int64_t old_stock, std::int64_t new_stock,
                                 std::int64_t unit_cost_cents, std::int64_t user_id,
                                 std::string_view created_at) {
    return insert_movement(tx, MovementRow{
                                   .product_id = product_id,
                                   .movement_type = std::string(kMovementAdjustment),
                                   .quantity_delta = new_stock - old_stock,
                                   .balance_after = new_stock,
                                   .unit_cost_cents = unit_cost_cents,
                                   .reference_type = std::string(kReferenceProductEdit),
                                   .reference_id = std::to_string(product_id),
                                   .notes = std::string(kProductEditNote),
                                   .user_id = user_id,
                                   .created_at = std::string(created_at),
                               });
}

}  // namespace inventory
