#include "application/orders/table_menu.hpp"

#include "application/catalog/listing.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace tables {

TableMenuDto table_menu(db::Connection& conn, const std::string& qr_token) {
    TableMenuDto menu{.table = resolve_table_qr(conn, qr_token)};
    for (auto& product : catalog::list_products(conn, std::nullopt, true)) {
        menu.products.push_back({.id = product.id,
                                 .category_name = std::move(product.category_name),
                                 .name = std::move(product.name),
                                 .selling_price_cents = product.selling_price_cents});
    }
    return menu;
}

}  // namespace tables
