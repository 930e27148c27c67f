/*
 * Stores product recipes as versions and reads them back with prices. A set checks its input, then
 * in one transaction checks the product and materials, retires the active version, inserts the
 * next one with its lines and reads it back through get_recipe. The other reads also end in
 * get_recipe, which loads the header, then the lines, then sums their costs. No price is stored
 * with a recipe, so an old version shows what it would cost now, not what it cost when it was
 * written.
 */
#include "application/recipes/product_recipes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/detail.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

// Tells a missing product from an inactive one, so the two cases raise different errors.
void check_product(db::Connection& conn, std::int64_t product_id) {
    const auto active = db::query_value<std::int64_t>(
        conn, "SELECT is_active FROM products WHERE id = ?1", product_id);
    if (!active) throw core::AppError::ProductNotFound(product_id);
    if (*active != 1) throw core::AppError::ProductInactive(product_id);
}

void check_material(db::Connection& conn, std::int64_t id) {
    const auto active = db::query_value<std::int64_t>(
        conn, "SELECT is_active FROM raw_materials WHERE id = ?1", id);
    if (!active) throw core::AppError::RawMaterialNotFound(id);
    if (*active != 1) throw core::AppError::RawMaterialInactive(id);
}

// Must run inside the caller's transaction, because retiring the old version and inserting the new
// one are separate statements. All checks come before the first write, and the materials are
// checked in input order, so the first bad one is reported.
std::int64_t set_product_recipe_tx(db::Connection& conn, const SetProductRecipeDto& input,
                                   std::string_view time) {
    check_product(conn, input.product_id);
    for (const auto& item : input.items) check_material(conn, item.raw_material_id);

    // Stays 1 when the product has no active version; with version 3 active, the new one becomes
    // 4.
    std::int64_t next_version = 1;
    {
        auto st = conn.cached(
            "SELECT id, version FROM product_recipes WHERE product_id = ?1 AND is_active = 1");
        st.bind(1, input.product_id);
        if (st.step()) {
            const std::int64_t active_id = db::column_int64(st, 0);
            next_version = db::column_int64(st, 1) + 1;
            // Both values are copied out by now, so the SELECT can end before the UPDATE writes to
            // the table it was reading.
            st.reset();
            // Before the insert: the unique index admits one active version per product.
            db::run(conn,
                    "UPDATE product_recipes SET is_active = 0, superseded_at = ?1 WHERE id = ?2",
                    time, active_id);
        }
    }
    db::run(conn,
            "INSERT INTO product_recipes (product_id, version, is_active, created_at) "
            "VALUES (?1, ?2, 1, ?3)",
            input.product_id, next_version, time);
    // Has to be read before the loop, since each inserted line replaces the connection's last
    // rowid with its own.
    const std::int64_t recipe_id = conn.last_insert_rowid();
    // A line that does not say whether it is critical is stored as critical.
    for (const auto& item : input.items) {
        db::run(conn,
                "INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli, "
                "is_critical, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                recipe_id, item.raw_material_id, item.quantity_milli,
                item.is_critical.value_or(true), time);
    }
    return recipe_id;
}

// Joins the lines to the raw_materials table for name, unit and unit cost, so renaming or
// repricing a material also shows in versions written earlier. Lines come back by material name,
// not in the order they were entered.
std::vector<RecipeItemDto> read_items(db::Connection& conn, std::int64_t recipe_id) {
    auto st = conn.cached(
        "SELECT i.id, i.recipe_id, i.raw_material_id, rm.sku, rm.name, rm.base_unit, "
        "i.quantity_milli, rm.cost_per_base_unit_milli_cents, i.is_critical "
        "FROM product_recipe_items i JOIN raw_materials rm ON rm.id = i.raw_material_id "
        "WHERE i.recipe_id = ?1 ORDER BY rm.name ASC");
    st.bind(1, recipe_id);
    std::vector<RecipeItemDto> items;
    while (st.step()) {
        RecipeItemDto item{
            .id = db::column_int64(st, 0),
            .recipe_id = db::column_int64(st, 1),
            .raw_material_id = db::column_int64(st, 2),
            .raw_material_sku = db::column_text(st, 3),
            .raw_material_name = db::column_text(st, 4),
            .base_unit = db::column_text(st, 5),
            .quantity_milli = db::column_int64(st, 6),
            .cost_per_base_unit_milli_cents = db::column_int64(st, 7),
            .is_critical = db::column_int64(st, 8) == 1,
        };
        // Filled in after the row is built because it is computed from two of its fields, not read
        // from a column.
        item.line_cost_cents = purchase_pricing::shown_line_cost_cents(
            item.quantity_milli, item.cost_per_base_unit_milli_cents);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

RecipeDto set_product_recipe(db::Connection& conn, const SetProductRecipeDto& input,
                             const auth::SessionUser& caller) {
    require_recipes_screen(caller);
    // Input that can be judged without the database is refused before the transaction opens. A
    // quantity of 1 is the smallest accepted.
    if (input.items.empty()) throw core::AppError::EmptyRecipe();
    for (const auto& item : input.items)
        if (item.quantity_milli < 1) throw core::AppError::InvalidQuantity();
    const std::string time = time_text::now_utc_sql();
    db::Transaction tx(conn);
    const std::int64_t recipe_id = set_product_recipe_tx(conn, input, time);
    // Reads through the same connection, so it sees the uncommitted version, and an overflowing
    // total throws before the commit and thus refuses the new recipe.
    RecipeDto created = get_recipe(conn, recipe_id);
    tx.commit();
    return created;
}

RecipeDto get_recipe(db::Connection& conn, std::int64_t recipe_id) {
    RecipeDto recipe;
    {
        // The block finishes the header query before read_items starts its own.
        auto st = conn.cached(
            "SELECT r.id, r.product_id, p.name, r.version, r.is_active, r.created_at, "
            "r.superseded_at FROM product_recipes r JOIN products p ON p.id = r.product_id "
            "WHERE r.id = ?1");
        st.bind(1, recipe_id);
        if (!st.step()) throw core::AppError::RecipeNotFound(recipe_id);
        recipe.id = db::column_int64(st, 0);
        recipe.product_id = db::column_int64(st, 1);
        recipe.product_name = db::column_text(st, 2);
        recipe.version = db::column_int32(st, 3);
        recipe.is_active = db::column_int64(st, 4) == 1;
        recipe.created_at = db::column_text(st, 5);
        recipe.superseded_at = db::column_opt_text(st, 6);
    }
    recipe.items = read_items(conn, recipe_id);
    // Adds the rounded line costs, so the total equals the sum of the figures shown on the lines.
    for (const auto& item : recipe.items) {
        if (__builtin_add_overflow(recipe.total_cost_cents, item.line_cost_cents,
                                   &recipe.total_cost_cents)) {
            throw core::AppError::ArithmeticOverflow(core::texts::recipes::kRecipeCostOverflow);
        }
    }
    return recipe;
}

std::vector<RecipeDto> list_recipe_history(db::Connection& conn, std::int64_t product_id) {
    // The ids are collected first and the statement is closed, so get_recipe can run its own
    // queries for each version. If one version cannot be read or totalled, the whole list fails.
    std::vector<std::int64_t> ids;
    {
        auto st = conn.cached(
            "SELECT id FROM product_recipes WHERE product_id = ?1 ORDER BY version DESC");
        st.bind(1, product_id);
        while (st.step()) ids.push_back(db::column_int64(st, 0));
    }
    std::vector<RecipeDto> out;
    out.reserve(ids.size());
    for (const auto id : ids) out.push_back(get_recipe(conn, id));
    return out;
}

std::optional<RecipeDto> get_active_recipe_for_product(db::Connection& conn,
                                                       std::int64_t product_id) {
    const auto id = db::query_value<std::int64_t>(
        conn, "SELECT id FROM product_recipes WHERE product_id = ?1 AND is_active = 1", product_id);
    // Checked here because get_recipe treats a missing recipe as an error, while having no active
    // recipe is a normal answer.
    if (!id) return std::nullopt;
    return get_recipe(conn, *id);
}

}  // namespace recipes
