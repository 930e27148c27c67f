/*
 * Inserts catalogue, stock, recipe and order rows with plain SQL and hands back the new ids, which
 * callers feed into the next call: a category id into seed_product, then product, material and
 * option ids into the recipe and order helpers. Parents are therefore seeded before the rows that
 * point at them. Where a function writes a parent and its children, it saves the parent's id
 * first, because each later insert changes last_insert_rowid. Columns left out of an INSERT take
 * the schema's defaults.
 */
#include "support/stock_seed.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

std::int64_t seed_category(db::Connection& conn, const std::string& name) {
    db::run(conn, "INSERT INTO categories (name) VALUES (?1)", name);
    return conn.last_insert_rowid();
}

// The search token is the name in lower case, "latte" for "Latte". SQLite's built-in lower() folds
// ASCII letters only, so other scripts are stored unchanged.
std::int64_t seed_product(db::Connection& conn, std::int64_t category_id, const SeedProduct& p) {
    db::run(conn,
            "INSERT INTO products (category_id, name, selling_price_cents, cost_price_cents, "
            "stock, track_inventory, is_active, low_stock_threshold, search_token) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, lower(?2))",
            category_id, p.name, p.selling_price_cents, p.cost_price_cents, p.stock,
            p.track_inventory, p.is_active, p.low_stock_threshold);
    return conn.last_insert_rowid();
}

// The token joins the lower-cased name and the sku as given: the defaults produce "milk RM-1".
// Every material lands in the DAIRY category.
std::int64_t seed_material(db::Connection& conn, const SeedMaterial& m) {
    db::run(conn,
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "cost_per_base_unit_milli_cents, is_active, minimum_threshold_milli, search_token) "
            "VALUES (?1, ?2, 'DAIRY', ?3, ?4, ?5, ?6, ?7, lower(?2) || ' ' || ?1)",
            m.sku, m.name, m.base_unit, m.stock_milli, m.cost_milli_cents, m.is_active,
            m.threshold_milli);
    return conn.last_insert_rowid();
}

// The group is written first because the option row needs its id; the id returned is the option's,
// not the group's.
std::int64_t seed_option(db::Connection& conn, const std::string& name) {
    db::run(conn, "INSERT INTO modifier_groups (name) VALUES (?1)", "group of " + name);
    const std::int64_t group = conn.last_insert_rowid();
    db::run(conn, "INSERT INTO modifier_options (group_id, name) VALUES (?1, ?2)", group, name);
    return conn.last_insert_rowid();
}

// An empty list leaves a recipe with no items. Quantities go in unscaled, so callers pass them
// already in milli units.
std::int64_t seed_recipe(db::Connection& conn, std::int64_t product_id,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& lines) {
    db::run(conn, "INSERT INTO product_recipes (product_id) VALUES (?1)", product_id);
    const std::int64_t recipe = conn.last_insert_rowid();
    for (const auto& [material, quantity] : lines) {
        db::run(conn,
                "INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli) "
                "VALUES (?1, ?2, ?3)",
                recipe, material, quantity);
    }
    return recipe;
}

void seed_option_line(db::Connection& conn, std::int64_t option_id, std::int64_t material_id,
                      std::int64_t quantity_milli, bool active) {
    db::run(conn,
            "INSERT INTO modifier_option_recipes (modifier_option_id, raw_material_id, "
            "quantity_milli, is_active) VALUES (?1, ?2, ?3, ?4)",
            option_id, material_id, quantity_milli, active);
}

// Every price and total is 0, so these orders suit checks on quantities, not on money.
std::int64_t seed_order(db::Connection& conn, const std::string& number,
                        const std::vector<SeedLine>& lines) {
    db::run(conn,
            "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES (?1, 0, 0)",
            number);
    const std::int64_t order = conn.last_insert_rowid();
    for (const auto& line : lines) {
        db::run(conn,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents) VALUES (?1, ?2, 0, ?3, 0)",
                order, line.product_id, line.quantity);
        // The item's id is kept outside the inner loop since each modifier insert moves the last
        // row id. A line with two options gives one order_items row and two order_item_modifiers
        // rows.
        const std::int64_t item = conn.last_insert_rowid();
        for (const auto option : line.option_ids) {
            db::run(conn,
                    "INSERT INTO order_item_modifiers (order_item_id, modifier_option_id) "
                    "VALUES (?1, ?2)",
                    item, option);
        }
    }
    return order;
}

}  // namespace test_support
