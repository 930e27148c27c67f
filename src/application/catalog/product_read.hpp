#pragma once
// The one way a product row becomes a ProductDto: the fourteen columns of products joined with
// its category, and the read of one product by id.

#include <cstdint>
#include <string_view>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

// The select list and joins that every product read starts with; a WHERE and ORDER follow.
inline constexpr std::string_view kProductRowSelect =
    "SELECT p.id, p.category_id, c.name, p.name, p.barcode, p.cost_price_cents, "
    "p.selling_price_cents, p.stock, p.track_inventory, p.is_active, p.is_available_online, "
    "p.online_description, p.online_image_url, p.search_token "
    "FROM products p JOIN categories c ON c.id = p.category_id ";

// Throws core::AppError::Database when a column breaks the reading rules.
ProductDto map_product_row(const db::Statement& row);

// Throws core::AppError::ProductNotFound only when there is no such row (or its category row is
// missing); any other failure stays core::AppError::Database with the engine's text.
ProductDto get_product(db::Connection& conn, std::int64_t id);

}  // namespace catalog
