#pragma once
// Rows the stock tests and benchmarks start from, written straight into the tables so that a
// test of one service does not depend on another: categories, products, raw materials,
// modifier options and orders with their lines and chosen options.

#include <cstdint>
#include <string>
#include <vector>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

struct SeedProduct {
    std::string name = "Latte";
    std::int64_t selling_price_cents = 4000;
    std::int64_t cost_price_cents = 0;
    std::int64_t stock = 0;
    bool track_inventory = true;
    bool is_active = true;
    std::int64_t low_stock_threshold = 5;
};

struct SeedMaterial {
    std::string sku = "RM-1";
    std::string name = "Milk";
    std::string base_unit = "ML";
    std::int64_t stock_milli = 0;
    std::int64_t cost_milli_cents = 0;
    bool is_active = true;
    std::int64_t threshold_milli = 0;
};

struct SeedLine {
    std::int64_t product_id = 0;
    std::int64_t quantity = 1;
    std::vector<std::int64_t> option_ids{};
};

// Each returns the new row's id.
std::int64_t seed_category(db::Connection& conn, const std::string& name = "Drinks");
std::int64_t seed_product(db::Connection& conn, std::int64_t category_id, const SeedProduct& p);
std::int64_t seed_material(db::Connection& conn, const SeedMaterial& m);
// An option in a group of its own.
std::int64_t seed_option(db::Connection& conn, const std::string& name = "Large");
// The active version 1 of the product's recipe with these (material, quantity) lines.
std::int64_t seed_recipe(db::Connection& conn, std::int64_t product_id,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& lines);
void seed_option_line(db::Connection& conn, std::int64_t option_id, std::int64_t material_id,
                      std::int64_t quantity_milli, bool active = true);
// An order without shift or cashier, its lines and their chosen options.
std::int64_t seed_order(db::Connection& conn, const std::string& number,
                        const std::vector<SeedLine>& lines);

}  // namespace test_support
