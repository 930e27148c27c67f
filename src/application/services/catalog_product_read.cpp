/*
 * Loads one product by id and turns its row into a ProductDto through the strict column reads, so
 * a damaged column throws instead of yielding a half-right product.
 */
#include "application/services/catalog_product_read.hpp"

#include <string>

#include "application/services/app_error.hpp"
#include "application/services/catalog_rows.hpp"

namespace catalog {

ProductDto map_product_row(const db::Statement& row) {
    // The numbers follow the column order of PRODUCT_ROW_SELECT and must change with it. Type
    // checks do not catch a swap of like columns, such as the two prices at 5 and 6.
    return ProductDto{
        .id = rows::int64(row, 0),
        .category_id = rows::int64(row, 1),
        .category_name = rows::opt_text(row, 2),
        .name = rows::text(row, 3),
        .barcode = rows::opt_text(row, 4),
        .cost_price_cents = rows::int64(row, 5),
        .selling_price_cents = rows::int64(row, 6),
        .stock = rows::int64(row, 7),
        .track_inventory = rows::flag(row, 8),
        .is_active = rows::flag(row, 9),
        .is_available_online = rows::flag(row, 10),
        .online_description = rows::opt_text(row, 11),
        .online_image_url = rows::opt_text(row, 12),
        .search_token = rows::text(row, 13),
    };
}

ProductDto get_product(db::Connection& conn, std::int64_t id) {
    // Built once and reused; the shared select must end where a WHERE can follow and must name the
    // products table p.
    static const std::string sql = std::string(PRODUCT_ROW_SELECT) + "WHERE p.id = ?1";
    auto st = conn.cached(sql);
    st.bind(1, id);
    if (!st.step()) throw AppError::ProductNotFound(id);
    return map_product_row(st);
}

}  // namespace catalog
