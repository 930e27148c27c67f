/*
 * Creates, updates, reads and lists raw materials. Both writes check the caller, normalise and
 * validate the texts through check_identity, refuse negative numbers, and then hand over to a _tx
 * function that tests the SKU, writes the row and reads it back before committing. Creation may
 * set an opening stock and records it as a ledger movement; an update leaves the stock alone. The
 * list builds its SQL from the filters that are present and binds their values in the same order.
 */
#include "application/recipes/raw_materials.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/detail.hpp"
#include "application/recipes/material_codes.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

constexpr std::string_view kInitialStockNote = "Initial stock setup";

// The validated texts of a material, ready to be written: SKU and name are trimmed and not empty,
// and category and unit have been parsed.
struct Identity {
    std::string sku;
    std::string name;
    RawMaterialCategory category;
    BaseUnit unit;
    std::string search_token;
};

// Steps shared by both writes, in the order the user hears about them.
Identity check_identity(std::string_view raw_sku, std::string_view raw_name,
                        std::string_view category_text, std::string_view unit_text) {
    std::string sku(helpers::trim_white_space(raw_sku));
    std::string name(helpers::trim_white_space(raw_name));
    if (sku.empty() || name.empty()) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::recipes::kSkuAndNameRequired);
    }
    const auto category = RawMaterialCategory::parse(category_text);
    if (!category) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::recipes::kBadCategory,
                                                         category_text);
    }
    const auto unit = BaseUnit::parse(unit_text);
    if (!unit) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::recipes::kBadBaseUnit,
                                                         unit_text);
    }
    // The token is built while sku and name still hold their text; the next line moves both away.
    // Since it comes from these two, every write that changes them must store a new token, as both
    // statements below do.
    std::string token = helpers::search_token(name, std::string_view(sku));
    return Identity{std::move(sku), std::move(name), *category, *unit, std::move(token)};
}

// The id to leave out lets a material keep its own SKU on update, while the same SKU on another
// row, active or not, counts as taken.
bool sku_taken(db::Connection& conn, const std::string& sku, std::int64_t other_than) {
    return db::query_value<std::int64_t>(
               conn, "SELECT EXISTS(SELECT 1 FROM raw_materials WHERE sku = ?1 AND id != ?2)", sku,
               other_than)
               .value_or(0) != 0;
}

// Anything that holds a quantity in the material's unit.
bool holds_quantities(db::Connection& conn, std::int64_t id) {
    // No is_active test here, unlike the check for switching a material off: superseded recipes
    // and removed option lines still hold numbers that a new unit would reinterpret. For example,
    // a stored 500 would stay 500 but mean another amount.
    return db::query_value<std::int64_t>(
               conn,
               "SELECT EXISTS(SELECT 1 FROM raw_materials WHERE id = ?1 AND "
               "current_stock_milli != 0) "
               "OR EXISTS(SELECT 1 FROM raw_material_movements WHERE raw_material_id = ?1) "
               "OR EXISTS(SELECT 1 FROM product_recipe_items WHERE raw_material_id = ?1) "
               "OR EXISTS(SELECT 1 FROM modifier_option_recipes WHERE raw_material_id = ?1) "
               "OR EXISTS(SELECT 1 FROM purchase_invoice_items WHERE raw_material_id = ?1)",
               id)
               .value_or(0) != 0;
}

// Amounts that the callers have checked to be 0 or more. The opening stock matters only for
// creation.
struct Numbers {
    std::int64_t opening = 0;
    std::int64_t threshold = 0;
    std::int64_t cost = 0;
};

RawMaterialDto create_raw_material_tx(db::Connection& conn, const Identity& m, Numbers n,
                                      std::string_view time, const auth::SessionUser& caller) {
    db::Transaction tx(conn);
    // No row has id 0, so this asks whether the SKU is used at all.
    if (sku_taken(conn, m.sku, 0)) throw core::AppError::DuplicateRawMaterialSku(m.sku);
    db::run(conn,
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "minimum_threshold_milli, cost_per_base_unit_milli_cents, is_active, search_token, "
            "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?9)",
            m.sku, m.name, m.category.code(), m.unit.code(), n.opening, n.threshold, n.cost,
            m.search_token, time);
    // Taken straight after the insert, before the movement adds a row of its own and changes the
    // connection's last rowid.
    const std::int64_t id = conn.last_insert_rowid();
    // An opening stock of 5000 gives a movement with delta 5000 and balance 5000, so the ledger
    // agrees with the row from the start. With 0 there is nothing to record and the ledger begins
    // empty.
    if (n.opening > 0) {
        append_material_movement(
            tx, MaterialMovement{
                    .raw_material_id = id,
                    .movement_type = material_movement::kAdjustment,
                    .quantity_delta_milli = n.opening,
                    .balance_after_milli = n.opening,
                    .unit_cost_milli_cents = n.cost,
                    .total_cost_cents = purchase_pricing::line_cost_cents(n.opening, n.cost),
                    .reference_type = material_reference::kInitialSetup,
                    .reference_id = std::to_string(id),
                    .notes = std::string(kInitialStockNote),
                    .user_id = caller.user_id,
                    .created_at = time,
                });
    }
    RawMaterialDto created = get_raw_material(conn, id);
    tx.commit();
    return created;
}

// The SKU test comes first, so an unknown id with a used SKU is reported as a duplicate; otherwise
// get_raw_material raises the not-found error.
RawMaterialDto update_raw_material_tx(db::Connection& conn, std::int64_t id, const Identity& m,
                                      Numbers n, std::string_view time) {
    db::Transaction tx(conn);
    if (sku_taken(conn, m.sku, id)) throw core::AppError::DuplicateRawMaterialSku(m.sku);
    const RawMaterialDto before = get_raw_material(conn, id);
    // The usage queries run only when the unit really changes. Keeping the same unit is allowed
    // for a material in use, so its name, cost and threshold stay editable.
    if (before.base_unit != m.unit.code() && holds_quantities(conn, id)) {
        throw core::AppError::Validation(core::texts::recipes::kUnitLocked, before.name);
    }
    // Stock and is_active are left out on purpose of this statement's job: they change through the
    // stock adjustment and the on/off switch, which apply their own checks.
    db::run(conn,
            "UPDATE raw_materials SET sku = ?1, name = ?2, category = ?3, base_unit = ?4, "
            "minimum_threshold_milli = ?5, cost_per_base_unit_milli_cents = ?6, "
            "search_token = ?7, updated_at = ?8 WHERE id = ?9",
            m.sku, m.name, m.category.code(), m.unit.code(), n.threshold, n.cost, m.search_token,
            time, id);
    RawMaterialDto updated = get_raw_material(conn, id);
    tx.commit();
    return updated;
}

}  // namespace

RawMaterialDto create_raw_material(db::Connection& conn, const CreateRawMaterialDto& input,
                                   const auth::SessionUser& caller) {
    require_raw_materials_screen(caller);
    const Identity m = check_identity(input.sku, input.name, input.category, input.base_unit);
    // Amounts that were not given count as 0, so a material can be created without stock,
    // threshold or cost.
    const Numbers n{input.initial_stock_milli.value_or(0),
                    input.minimum_threshold_milli.value_or(0),
                    input.cost_per_base_unit_milli_cents.value_or(0)};
    if (n.opening < 0 || n.threshold < 0 || n.cost < 0) throw core::AppError::NegativeAmount();
    return create_raw_material_tx(conn, m, n, time_text::now_utc_sql(), caller);
}

RawMaterialDto update_raw_material(db::Connection& conn, const UpdateRawMaterialDto& input,
                                   const auth::SessionUser& caller) {
    require_raw_materials_screen(caller);
    kept::hold(conn, input, input.id);
    const Identity m = check_identity(input.sku, input.name, input.category, input.base_unit);
    // The leading 0 only fills the opening-stock slot, which the update does not read.
    const Numbers n{0, input.minimum_threshold_milli, input.cost_per_base_unit_milli_cents};
    if (n.threshold < 0 || n.cost < 0) throw core::AppError::NegativeAmount();
    return update_raw_material_tx(conn, input.id, m, n, time_text::now_utc_sql());
}

RawMaterialDto get_raw_material(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(std::string(kRawMaterialSelect) + "WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) throw core::AppError::RawMaterialNotFound(id);
    return map_raw_material_row(st);
}

std::vector<RawMaterialDto> list_raw_materials(db::Connection& conn,
                                               const RawMaterialListFilterDto& filter) {
    // A category made only of white space counts as no filter, the same as an absent one.
    const bool by_category =
        filter.category && !helpers::trim_white_space(*filter.category).empty();
    std::optional<std::string> search;
    if (filter.search_query) {
        // The query is normalised and lowercased before it is compared with search_token. If
        // nothing is left after trimming, the search is dropped; a remaining text of rice becomes
        // %rice% and matches anywhere in the token.
        std::string q = helpers::to_lower(
            helpers::trim_white_space(helpers::normalize_arabic(*filter.search_query)));
        if (!q.empty()) search = "%" + q + "%";
    }

    // The always-true condition lets each filter start with AND, whichever of them are present.
    std::string sql = std::string(kRawMaterialSelect) + "WHERE 1=1";
    if (by_category) sql += " AND category = ?";
    if (filter.only_active.value_or(false)) sql += " AND is_active = 1";
    if (filter.only_low_stock.value_or(false)) {
        // Includes equality, so a material exactly at its threshold is listed, and so is one with
        // stock 0 and threshold 0.
        sql += " AND current_stock_milli <= minimum_threshold_milli";
    }
    if (search) sql += " AND search_token LIKE ?";
    sql += " ORDER BY name ASC";

    // Filter values are bound, not pasted into the text, so the four optional conditions yield at
    // most 16 different statements to cache.
    auto st = conn.cached(sql);
    int index = 0;
    // Plain ? marks are numbered from 1 in order of appearance, so the binds must follow the order
    // in which the conditions were appended. With a search but no category, the pattern is
    // parameter 1.
    if (by_category) st.bind(++index, *filter.category);
    if (search) st.bind(++index, *search);
    std::vector<RawMaterialDto> out;
    while (st.step()) out.push_back(map_raw_material_row(st));
    return out;
}

}  // namespace recipes
