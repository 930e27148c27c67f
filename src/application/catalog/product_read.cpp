/*
 * Reads a single product joined with its category, and holds the row mapping that the product
 * lists use as well. The mapping and the shared select list in detail.hpp belong together and have
 * to change in step.
 */
#include "application/catalog/product_read.hpp"

#include <cstdint>
#include <string>

#include "application/catalog/detail.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

// Reads by position: index 0 is p.id and index 13 is p.search_token. A column added in the middle
// of the select list shifts every index after it.
ProductDto map_product_row(const db::Statement& row) {
    return ProductDto{
        .id = db::column_int64(row, 0),
        .category_id = db::column_int64(row, 1),
        .category_name = db::column_opt_text(row, 2),
        .name = db::column_text(row, 3),
        .barcode = db::column_opt_text(row, 4),
        .cost_price_cents = db::column_int64(row, 5),
        .selling_price_cents = db::column_int64(row, 6),
        .stock = db::column_int64(row, 7),
        .track_inventory = db::column_flag(row, 8),
        .is_active = db::column_flag(row, 9),
        .is_available_online = db::column_flag(row, 10),
        .online_description = db::column_opt_text(row, 11),
        .online_image_url = db::column_opt_text(row, 12),
        .search_token = db::column_text(row, 13),
    };
}

ProductDto get_product(db::Connection& conn, std::int64_t id) {
    // Built once on first use, so later calls pass the same text to the statement cache.
    static const std::string sql = std::string(kProductRowSelect) + "WHERE p.id = ?1";
    auto st = conn.cached(sql);
    st.bind(1, id);
    if (!st.step()) throw core::AppError::ProductNotFound(id);
    return map_product_row(st);
}

}  // namespace catalog
