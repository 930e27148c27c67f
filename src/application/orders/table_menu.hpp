#pragma once
// What a guest's phone reads with nothing but its table's QR token: the table and the active
// products with their selling prices and the options to choose for each, and whether one is
// sold out (never the costs or the stock itself).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/catalog/records.hpp"
#include "application/orders/tables.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace tables {

struct TableMenuItemDto {
    std::int64_t id = 0;
    std::optional<std::string> category_name{};
    std::string name{};
    std::int64_t selling_price_cents = 0;
    // An order of one would be refused for want of stock.
    bool sold_out = false;
    std::vector<catalog::ModifierGroupDto> modifier_groups{};

    static constexpr auto fields =
        std::tuple{field("id", &TableMenuItemDto::id),
                   field("categoryName", &TableMenuItemDto::category_name),
                   field("name", &TableMenuItemDto::name),
                   field("sellingPriceCents", &TableMenuItemDto::selling_price_cents),
                   field("soldOut", &TableMenuItemDto::sold_out),
                   field("modifierGroups", &TableMenuItemDto::modifier_groups)};
};

struct TableMenuDto {
    TableQrDto table{};
    std::vector<TableMenuItemDto> products{};

    static constexpr auto fields = std::tuple{field("table", &TableMenuDto::table),
                                              field("products", &TableMenuDto::products)};
};

// Throws TableQrTokenNotFound and TableInactive as resolve_table_qr does.
TableMenuDto table_menu(db::Connection& conn, const std::string& qr_token);

}  // namespace tables
