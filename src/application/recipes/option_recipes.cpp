/*
 * Keeps the raw materials that a modifier option uses, one row per option and material. Setting a
 * line validates the input, then checks both ids, upserts the row, finds its id and reads the full
 * line back, all before one commit. Removing a line only clears its is_active flag, so the row
 * stays and a later set finds it again. The list query returns active lines only, while the
 * read-back by id takes the row as it is.
 */
#include "application/recipes/option_recipes.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/recipes/detail.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

// One line whatever its active flag; a missing row is a fault here, since the caller has just
// written it.
ModifierOptionRecipeDto get_modifier_option_recipe_by_id(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(std::string(kOptionLineSelect) + "WHERE mor.id = ?1");
    st.bind(1, id);
    if (!st.step()) throw core::AppError::Database(core::texts::recipes::kNoRows);
    return map_option_line_row(st);
}

// Expects an open transaction from its caller and a quantity that is already checked. The option
// is tested before the material, so when both are wrong the option is the one reported.
std::int64_t set_modifier_option_recipe_tx(db::Connection& conn, std::int64_t option_id,
                                           std::int64_t material_id, std::int64_t quantity,
                                           std::string_view time) {
    const bool option_exists =
        db::query_value<std::int64_t>(
            conn, "SELECT EXISTS(SELECT 1 FROM modifier_options WHERE id = ?1)", option_id)
            .value_or(0) != 0;
    if (!option_exists) throw core::AppError::InvalidModifierOption(option_id, std::int64_t{0});
    const auto active = db::query_value<std::int64_t>(
        conn, "SELECT is_active FROM raw_materials WHERE id = ?1", material_id);
    if (!active) throw core::AppError::RawMaterialNotFound(material_id);
    if (*active != 1) throw core::AppError::RawMaterialInactive(material_id);

    // A new pair is inserted active. For a known pair the conflict branch replaces the quantity
    // and sets is_active back to 1, but keeps the row's id and its original created_at. It relies
    // on a unique constraint over the two id columns.
    db::run(conn,
            "INSERT INTO modifier_option_recipes (modifier_option_id, raw_material_id, "
            "quantity_milli, is_active, created_at) VALUES (?1, ?2, ?3, 1, ?4) "
            "ON CONFLICT (modifier_option_id, raw_material_id) DO UPDATE SET "
            "quantity_milli = excluded.quantity_milli, is_active = 1",
            option_id, material_id, quantity, time);
    // Looked up by the pair because SQLite's last inserted rowid does not change when the upsert
    // takes its UPDATE branch; it could then name an unrelated row.
    const auto id = db::query_value<std::int64_t>(
        conn,
        "SELECT id FROM modifier_option_recipes WHERE modifier_option_id = ?1 AND "
        "raw_material_id = ?2",
        option_id, material_id);
    if (!id) throw core::AppError::Database(core::texts::recipes::kNoRows);
    return *id;
}

}  // namespace

ModifierOptionRecipeDto set_modifier_option_recipe(db::Connection& conn,
                                                   const SetModifierOptionRecipeDto& input,
                                                   const auth::SessionUser& caller) {
    require_recipes_screen(caller);
    // Zero is refused too: a line is taken away through remove_modifier_option_recipe, not by
    // setting its quantity to 0.
    if (input.quantity_milli <= 0) throw core::AppError::InvalidQuantity();
    const std::string time = time_text::now_utc_sql();
    db::Transaction tx(conn);
    const std::int64_t id = set_modifier_option_recipe_tx(
        conn, input.modifier_option_id, input.raw_material_id, input.quantity_milli, time);
    ModifierOptionRecipeDto line = get_modifier_option_recipe_by_id(conn, id);
    tx.commit();
    return line;
}

std::vector<ModifierOptionRecipeDto> get_modifier_option_recipes(db::Connection& conn,
                                                                 std::int64_t modifier_option_id) {
    // Takes no caller and checks no screen; calculate_product_cost runs it once for each chosen
    // option.
    auto st = conn.cached(std::string(kOptionLineSelect) +
                          "WHERE mor.modifier_option_id = ?1 AND mor.is_active = 1 "
                          "ORDER BY rm.name ASC");
    st.bind(1, modifier_option_id);
    std::vector<ModifierOptionRecipeDto> out;
    while (st.step()) out.push_back(map_option_line_row(st));
    return out;
}

void remove_modifier_option_recipe(db::Connection& conn, std::int64_t modifier_option_id,
                                   std::int64_t raw_material_id, const auth::SessionUser& caller) {
    require_recipes_screen(caller);
    // One statement: applied whole or not at all, so it needs no transaction of its own.
    db::run(conn,
            "UPDATE modifier_option_recipes SET is_active = 0 "
            "WHERE modifier_option_id = ?1 AND raw_material_id = ?2",
            modifier_option_id, raw_material_id);
}

}  // namespace recipes
