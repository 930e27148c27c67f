/*
 * Corrects the stock of a raw material by a signed amount and switches a material on or off. Both
 * public functions check the caller before a db::Transaction is opened, and reach commit() only
 * after the last step has worked. A correction reads stock, unit cost and name, computes the new
 * balance, updates the row, appends a ledger movement carrying the same delta and balance, and
 * returns the row read back. The switch reads the current flag, looks for active uses only when
 * turning off, and writes the opposite flag.
 */
#include "application/recipes/material_stock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/sums.hpp"
#include "application/inventory/adjustment_reason.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/detail.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/recipes/raw_materials.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

// The milli-units a negative delta asks for, without negating the smallest 64-bit number.
std::uint64_t magnitude(std::int64_t delta) noexcept {
    // Unsigned subtraction wraps instead of overflowing: -1500 gives 1500, and the smallest 64-bit
    // value gives 9223372036854775808, which no signed 64-bit result could hold.
    return delta < 0 ? 0u - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
}

// Both subqueries demand is_active = 1, so superseded recipe versions and removed option lines do
// not keep a material switched on.
bool used_by_active_lines(db::Connection& conn, std::int64_t id) {
    return db::query_value<std::int64_t>(conn,
                                         "SELECT EXISTS(SELECT 1 FROM product_recipe_items i "
                                         "JOIN product_recipes r ON r.id = i.recipe_id "
                                         "WHERE i.raw_material_id = ?1 AND r.is_active = 1) "
                                         "OR EXISTS(SELECT 1 FROM modifier_option_recipes "
                                         "WHERE raw_material_id = ?1 AND is_active = 1)",
                                         id)
               .value_or(0) != 0;
}

RawMaterialDto adjust_raw_material_stock_tx(db::Connection& conn, std::int64_t id,
                                            std::int64_t delta, std::string_view reason,
                                            const std::optional<std::string>& notes,
                                            std::string_view time,
                                            const auth::SessionUser& caller) {
    db::Transaction tx(conn);
    std::int64_t stock = 0, cost = 0;
    std::string name;
    {
        // The block ends the read before the UPDATE below writes the same row; stock, cost and
        // name are copied out because the error and the movement need them later.
        auto st = conn.cached(
            "SELECT current_stock_milli, cost_per_base_unit_milli_cents, name "
            "FROM raw_materials WHERE id = ?1");
        st.bind(1, id);
        if (!st.step()) throw core::AppError::RawMaterialNotFound(id);
        stock = db::column_int64(st, 0);
        cost = db::column_int64(st, 1);
        name = db::column_text(st, 2);
    }
    const std::int64_t balance =
        sums::stored_plus(stock, delta, "Stock adjustment overflow",
                          {"raw_materials", "current_stock_milli", "id = ?1"}, id);
    // With a stock of 2000 and a delta of -2500 the balance is -500, so this throws and reports
    // 2500 as the quantity asked for. A delta of -2000 gives 0 and passes.
    if (balance < 0) {
        throw core::AppError::InsufficientRawMaterialStock(name, id, stock, magnitude(delta));
    }
    bounds::check_change(bounds::kMilli, stock, balance);
    // Adds the delta to the stored value instead of writing the computed balance, and repeats the
    // non-negative test in the WHERE clause. A row that fails it is left alone, which shows as 0
    // changed rows.
    const int changed = db::run(conn,
                                "UPDATE raw_materials SET current_stock_milli = "
                                "current_stock_milli + ?1, updated_at = ?2 "
                                "WHERE id = ?3 AND current_stock_milli + ?1 >= 0",
                                delta, time, id);
    if (changed == 0) {
        throw core::AppError::InsufficientRawMaterialStock(name, id, stock, magnitude(delta));
    }
    // |INT64_MIN| cannot be a quantity of stock (the balance test above refused it).
    const std::int64_t total = purchase_pricing::line_cost_cents(delta < 0 ? -delta : delta, cost);
    // The delta keeps its sign while the total cost is computed from the absolute quantity, at the
    // unit cost read above; the correction itself leaves that unit cost as it is. Without notes,
    // the trimmed reason becomes the movement's note.
    append_material_movement(
        tx, MaterialMovement{
                .raw_material_id = id,
                .movement_type =
                    material_movement_type(inventory::classify_adjustment_reason(reason, delta)),
                .quantity_delta_milli = delta,
                .balance_after_milli = balance,
                .unit_cost_milli_cents = cost,
                .total_cost_cents = total,
                .reference_type = material_reference::kManualAdjustment,
                .reference_id = std::to_string(id),
                .notes = notes ? *notes : std::string(helpers::trim_white_space(reason)),
                .user_id = caller.user_id,
                .created_at = time,
            });
    // Read before the commit, so the answer already holds the new stock, and a failed read throws
    // while the change is still uncommitted.
    RawMaterialDto adjusted = get_raw_material(conn, id);
    tx.commit();
    return adjusted;
}

}  // namespace

RawMaterialDto adjust_raw_material_stock(db::Connection& conn, const auth::SessionUser& caller,
                                         const RawMaterialStockAdjustmentDto& input) {
    require_raw_materials_screen(caller);
    if (input.quantity_delta_milli == 0) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::recipes::kZeroDelta);
    }
    if (helpers::trim_white_space(input.reason).empty()) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::recipes::kReasonRequired);
    }
    // The time is taken once, so the row's updated_at and the movement's created_at are equal.
    return adjust_raw_material_stock_tx(conn, input.raw_material_id, input.quantity_delta_milli,
                                        input.reason, input.notes, time_text::now_utc_sql(),
                                        caller);
}

bool toggle_raw_material_active(db::Connection& conn, const auth::SessionUser& caller,
                                std::int64_t id) {
    require_raw_materials_screen(caller);
    db::Transaction tx(conn);
    const auto active = db::query_value<std::int64_t>(
        conn, "SELECT is_active FROM raw_materials WHERE id = ?1", id);
    if (!active) throw core::AppError::RawMaterialNotFound(id);
    // A flag other than 1 counts as off, so the switch turns such a material on, and turning on
    // needs no usage check.
    const bool switching_off = *active == 1;
    if (switching_off && used_by_active_lines(conn, id)) {
        throw core::AppError::RawMaterialInUse(id);
    }
    db::run(conn, "UPDATE raw_materials SET is_active = ?1, updated_at = ?2 WHERE id = ?3",
            !switching_off, time_text::now_utc_sql(), id);
    tx.commit();
    return !switching_off;
}

}  // namespace recipes
