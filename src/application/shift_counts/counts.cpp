/*
 * Turns what was counted of each raw material at a shift close into the new stock, keeps the
 * evidence and reads it back. record_material_counts checks the input against materials_to_count,
 * then takes each count through the same path: read the stock row, derive the difference and its
 * value, store the count, book the difference, estimate lost sales. Quantities are thousandths of
 * the base unit and differences are counted minus stock, so a shortage is negative. The writes go
 * through the caller's transaction, and a bad entry can throw after earlier ones are written, so
 * the caller must roll back on an exception.
 */
#include "application/shift_counts/counts.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/shift_counts/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shift_counts {

namespace {

// Must keep a single placeholder for the shift id: it is formatted through fmt::runtime, so a
// mismatch shows up only as an exception during a close, not at compile time.
constexpr std::string_view kCountNote = "عدّ قفل الوردية #{}";
// Compared exactly with a material's base_unit; a material in another unit gets no sales estimate.
constexpr std::string_view kPieces = "PCS";

// The stock row as it stood before the count overwrites it. Filled by position, so the member
// order must match the SELECT in find_material.
struct MaterialRow {
    std::string name;
    std::string base_unit;
    std::int64_t stock_milli = 0;
    std::int64_t unit_cost_milli_cents = 0;
};

// Looks up by id alone, without the active and count_at_close filters of materials_to_count, so a
// material that is not on the list can still be counted.
std::optional<MaterialRow> find_material(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(
        "SELECT name, base_unit, current_stock_milli, cost_per_base_unit_milli_cents "
        "FROM raw_materials WHERE id = ?1");
    st.bind_all(id);
    if (!st.step()) return std::nullopt;
    return MaterialRow{db::column_text(st, 0), db::column_text(st, 1), db::column_int64(st, 2),
                       db::column_int64(st, 3)};
}

// The value of a difference carries the difference's sign. |diff| of the most negative count
// difference cannot occur: stock and counts are both at least 0.
std::int64_t diff_cost(std::int64_t diff_milli, std::int64_t unit_cost_milli_cents) {
    const auto magnitude = diff_milli < 0 ? -diff_milli : diff_milli;
    // The cost is computed on the magnitude and the sign put back afterwards, so a shortage and a
    // surplus of the same size have values that differ only in sign, however the cost is rounded.
    const auto cents = purchase_pricing::line_cost_cents(magnitude, unit_cost_milli_cents);
    return diff_milli < 0 ? -cents : cents;
}

// Half away from zero, saturating at the ends of the range; not a number is 0.
std::int64_t saturating_round(double value) {
    // Must come first: comparisons with NaN are false, so it would pass both range tests and reach
    // a cast that is undefined for it.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // As a double the largest 64-bit integer becomes 2^63, one past the range. The test therefore
    // needs >=; with > the value 2^63 itself would reach the cast.
    if (rounded >= static_cast<double>(kMax)) return kMax;
    if (rounded <= static_cast<double>(kMin)) return kMin;
    return static_cast<std::int64_t>(rounded);
}

// The upsert relies on shift_id and raw_material_id being unique together. A repeat replaces every
// other column, so the row tells who counted last and when.
void write_count_row(db::Connection& conn, std::int64_t shift_id, const MaterialCountDto& count,
                     std::int64_t unit_cost, std::int64_t user_id, std::string_view at) {
    db::run(conn,
            "INSERT INTO shift_material_counts (shift_id, raw_material_id, system_milli, "
            "counted_milli, diff_milli, unit_cost_milli_cents, diff_cost_cents, counted_by, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
            "ON CONFLICT (shift_id, raw_material_id) DO UPDATE SET "
            "system_milli = excluded.system_milli, counted_milli = excluded.counted_milli, "
            "diff_milli = excluded.diff_milli, "
            "unit_cost_milli_cents = excluded.unit_cost_milli_cents, "
            "diff_cost_cents = excluded.diff_cost_cents, counted_by = excluded.counted_by, "
            "created_at = excluded.created_at",
            shift_id, count.raw_material_id, count.system_milli, count.counted_milli,
            count.diff_milli, unit_cost, count.diff_cost_cents, user_id, at);
}

// Sets the stock to the counted quantity instead of adding the difference, and gives the movement
// the same balance, so stock and ledger end on one figure. With 10000 in stock and 8500 counted,
// the movement has delta -1500 and balance 8500. Its total cost is unsigned; the direction is only
// in the delta.
void book_difference(db::Transaction& tx, std::int64_t shift_id, const MaterialCountDto& count,
                     std::int64_t unit_cost, std::int64_t user_id, std::string_view at) {
    db::run(tx.conn(),
            "UPDATE raw_materials SET current_stock_milli = ?1, updated_at = ?2 WHERE id = ?3",
            count.counted_milli, at, count.raw_material_id);
    recipes::append_material_movement(
        tx, recipes::MaterialMovement{
                .raw_material_id = count.raw_material_id,
                .movement_type = recipes::material_movement::kStocktake,
                .quantity_delta_milli = count.diff_milli,
                .balance_after_milli = count.counted_milli,
                .unit_cost_milli_cents = unit_cost,
                .total_cost_cents =
                    count.diff_cost_cents < 0 ? -count.diff_cost_cents : count.diff_cost_cents,
                .reference_type = recipes::material_reference::kShiftCount,
                .reference_id = std::to_string(shift_id),
                .notes = fmt::format(fmt::runtime(kCountNote), shift_id),
                .user_id = user_id,
                .created_at = at,
            });
}

}  // namespace

// Also the list record_material_counts checks against, read afresh inside the close, so a material
// flagged after the cashier saw the list is required too.
std::vector<MaterialToCountDto> materials_to_count(db::Connection& conn) {
    auto st = conn.cached(
        "SELECT id, name, base_unit, current_stock_milli FROM raw_materials "
        "WHERE count_at_close = 1 AND is_active = 1 ORDER BY name");
    std::vector<MaterialToCountDto> out;
    while (st.step()) {
        out.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_text(st, 2),
                       db::column_int64(st, 3)});
    }
    return out;
}

std::vector<MaterialCountDto> record_material_counts(db::Transaction& tx, std::int64_t shift_id,
                                                     std::span<const MaterialCountInputDto> counts,
                                                     std::int64_t user_id) {
    auto& conn = tx.conn();
    // Completeness is settled before anything is written. The error names the first missing
    // material in name order; extra materials pass this check.
    for (const auto& wanted : materials_to_count(conn)) {
        bool given = false;
        for (const auto& c : counts) given = given || c.raw_material_id == wanted.raw_material_id;
        if (!given) {
            throw core::AppError::Validation(core::texts::shift_counts::kMissingCount, wanted.name);
        }
    }

    // One timestamp for the whole close, shared by the count rows, stock updates and movements.
    const auto at = time_text::now_utc_rfc3339();
    std::vector<MaterialCountDto> out;
    out.reserve(counts.size());
    for (const auto& c : counts) {
        // Zero is a valid count, an empty shelf. Refusing negatives also keeps the subtraction
        // below in range, given stock of at least 0.
        if (c.counted_milli < 0)
            throw core::AppError::Validation(core::texts::shift_counts::kNegativeCount);
        // Has to be read before book_difference replaces the stock. If a material appears twice,
        // the second entry is measured against what the first one left.
        const auto material = find_material(conn, c.raw_material_id);
        if (!material)
            throw core::AppError::Validation(core::texts::shift_counts::kUnknownCountedMaterial);

        MaterialCountDto count{.raw_material_id = c.raw_material_id,
                               .name = material->name,
                               .base_unit = material->base_unit,
                               .system_milli = material->stock_milli,
                               .counted_milli = c.counted_milli,
                               .diff_milli = c.counted_milli - material->stock_milli};
        count.diff_cost_cents = diff_cost(count.diff_milli, material->unit_cost_milli_cents);
        // Stored even when the difference is zero, so the report can show that the material was
        // counted; only the stock update and the movement are skipped then.
        write_count_row(conn, shift_id, count, material->unit_cost_milli_cents, user_id, at);
        if (count.diff_milli != 0) {
            book_difference(tx, shift_id, count, material->unit_cost_milli_cents, user_id, at);
        }
        // The estimate exists only in the returned record; the row written above does not hold it.
        out.push_back(estimate_unrecorded_sales(conn, std::move(count)));
    }
    return out;
}

// Leaves the estimate empty, not zero, when there is no shortage, the unit is not pieces or no
// active product uses the material.
MaterialCountDto estimate_unrecorded_sales(db::Connection& conn, MaterialCountDto count) {
    if (count.base_unit != kPieces || count.diff_milli >= 0) return count;
    auto st = conn.cached(
        "SELECT AVG(p.selling_price_cents) FROM products p "
        "JOIN product_recipes r ON r.product_id = p.id AND r.is_active = 1 "
        "JOIN product_recipe_items i ON i.recipe_id = r.id AND i.raw_material_id = ?1 "
        "WHERE p.is_active = 1");
    st.bind_all(count.raw_material_id);
    // AVG over no rows still yields one row holding NULL, so the null test is what detects a
    // material no product uses.
    if (!st.step() || st.is_null(0)) return count;
    // A difference of -3000 is 3 pieces; at an average price of 1250 cents the estimate is 3750.
    // Each missing piece counts as one sale, whatever quantity the recipe takes.
    const double pieces = -static_cast<double>(count.diff_milli) / 1000.0;
    count.est_unrecorded_sales_cents = saturating_round(st.get_double(0) * pieces);
    return count;
}

void set_count_at_close(db::Connection& conn, std::int64_t raw_material_id, bool on,
                        const auth::SessionUser& user) {
    permissions::require_screen(user, "RAW_MATERIALS");
    // SQLite counts a matched row as changed even if the flag already had this value, so 0 means
    // that the id does not exist.
    const auto changed = db::run(conn, "UPDATE raw_materials SET count_at_close = ?1 WHERE id = ?2",
                                 on ? 1 : 0, raw_material_id);
    if (changed == 0) throw core::AppError::Validation(core::texts::shift_counts::kUnknownMaterial);
}

// Figures come from the stored count, but name and unit from the material as it is now, so a
// rename shows in old shifts too.
std::vector<MaterialCountDto> counts_for_shift(db::Connection& conn, std::int64_t shift_id) {
    auto st = conn.cached(
        "SELECT c.raw_material_id, m.name, m.base_unit, c.system_milli, c.counted_milli, "
        "c.diff_milli, c.diff_cost_cents FROM shift_material_counts c "
        "JOIN raw_materials m ON m.id = c.raw_material_id "
        "WHERE c.shift_id = ?1 ORDER BY m.name");
    st.bind_all(shift_id);
    std::vector<MaterialCountDto> out;
    while (st.step()) {
        // Filled by position: the column order of the SELECT and the member order of
        // MaterialCountDto must change together.
        out.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_text(st, 2),
                       db::column_int64(st, 3), db::column_int64(st, 4), db::column_int64(st, 5),
                       db::column_int64(st, 6), std::nullopt});
    }
    return out;
}

}  // namespace shift_counts
