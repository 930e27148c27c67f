#pragma once
// What was sold among a chosen set of orders, product by product: its sales split by modifier
// combination (variants) and the modifier options taken with it (add-ons). The printed shift
// report and the owner's daily figures read it.
//
// The caller chooses the orders from a fixed set of selections; the query texts stay here.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

// Keys are listed in ascending byte order, the order the owner report's hashes were taken in.
struct VariantSalesDetailDto {
    std::string label{};  // the lines' modifier summary; empty for lines without one
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;

    static constexpr auto fields =
        std::tuple{field("label", &VariantSalesDetailDto::label),
                   field("quantity", &VariantSalesDetailDto::quantity),
                   field("salesCents", &VariantSalesDetailDto::sales_cents)};
};

struct AddonSalesDetailDto {
    std::string group{};  // empty when the option's group is gone
    std::string name{};
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;

    static constexpr auto fields = std::tuple{
        field("group", &AddonSalesDetailDto::group), field("name", &AddonSalesDetailDto::name),
        field("quantity", &AddonSalesDetailDto::quantity),
        field("salesCents", &AddonSalesDetailDto::sales_cents)};
};

struct ProductSalesDetailDto {
    std::vector<AddonSalesDetailDto> addons{};  // most units first
    std::string name{};                         // "#<id>" when the product row is gone
    std::int64_t product_id = 0;
    std::vector<VariantSalesDetailDto> variants{};  // most units first

    static constexpr auto fields =
        std::tuple{field("addons", &ProductSalesDetailDto::addons),
                   field("name", &ProductSalesDetailDto::name),
                   field("productId", &ProductSalesDetailDto::product_id),
                   field("variants", &ProductSalesDetailDto::variants)};
};

// The completed orders of one shift.
struct CompletedOrdersOfShift {
    std::int64_t shift_id = 0;
};

// The completed orders created in [from, to), both UTC "%Y-%m-%d %H:%M:%S".
struct CompletedOrdersBetween {
    std::string from_utc;
    std::string to_utc;
};

using OrderSelection = std::variant<CompletedOrdersOfShift, CompletedOrdersBetween>;

// One entry per product in ascending product id; empty when no line matches. Two grouped
// queries whatever the number of orders. Throws core::AppError::Database, and DamagedStoredRow
// naming the stored row that keeps a total from being formed.
std::vector<ProductSalesDetailDto> item_sales(db::Connection& conn, const OrderSelection& orders);

// The completed orders created on one local day "%Y-%m-%d", bounded as the reports bound it.
// Throws core::AppError::Validation for a day that is no date, else as item_sales.
std::vector<ProductSalesDetailDto> items_for_day(db::Connection& conn, std::string_view day,
                                                 std::int32_t utc_offset_seconds);

}  // namespace owner_details
