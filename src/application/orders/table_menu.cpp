/*
 * Builds a guest's menu from a table's QR token: the table is resolved first, so a bad token or an
 * inactive table throws before any product is read.
 */
#include "application/orders/table_menu.hpp"

#include "application/catalog/listing.hpp"
#include "application/catalog/modifier_links.hpp"
#include "application/orders/detail.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace tables {

TableMenuDto table_menu(db::Connection& conn, const std::string& qr_token) {
    TableMenuDto menu{.table = resolve_table_qr(conn, qr_token)};
    for (auto& product : catalog::list_products(conn, std::nullopt, true)) {
        // Low stock alone is not enough: a product with stock 0 stays on sale when
        // stock_bounds_orders says its stock does not limit orders.
        const bool sold_out = product.stock < 1 && orders::detail::stock_bounds_orders(
                                                       conn, product.id, product.track_inventory);
        menu.products.push_back(
            {.id = product.id,
             .category_name = std::move(product.category_name),
             .name = std::move(product.name),
             .selling_price_cents = product.selling_price_cents,
             .sold_out = sold_out,
             .modifier_groups = catalog::get_product_modifiers(conn, product.id)});
    }
    return menu;
}

}  // namespace tables
