#pragma once
// The two owner-details data sets read whole on every pass: the suppliers with their balance
// and purchase and payment totals, and the stock of the active raw materials. Each list ends
// its order with the id, so that rows equal in every sort key never swap places and flip the
// list's hash.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

struct SupplierDetailDto {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> phone;
    bool active = false;
    std::int64_t balance_cents = 0;
    std::int64_t purchased_cents = 0;
    std::int64_t paid_cents = 0;
    std::int64_t invoices_count = 0;
    std::optional<std::string> last_purchase_date;

    using D = SupplierDetailDto;
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("name", &D::name),
                                              field("phone", &D::phone),
                                              field("active", &D::active),
                                              field("balanceCents", &D::balance_cents),
                                              field("purchasedCents", &D::purchased_cents),
                                              field("paidCents", &D::paid_cents),
                                              field("invoicesCount", &D::invoices_count),
                                              field("lastPurchaseDate", &D::last_purchase_date)};
};

struct MaterialStockDetailDto {
    std::int64_t id = 0;
    std::string name;
    std::string category;
    std::string unit;
    std::int64_t stock_milli = 0;
    std::int64_t minimum_milli = 0;
    std::int64_t cost_milli_cents = 0;
    std::int64_t value_cents = 0;
    bool low = false;

    using D = MaterialStockDetailDto;
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("name", &D::name),
                                              field("category", &D::category),
                                              field("unit", &D::unit),
                                              field("stockMilli", &D::stock_milli),
                                              field("minimumMilli", &D::minimum_milli),
                                              field("costMilliCents", &D::cost_milli_cents),
                                              field("valueCents", &D::value_cents),
                                              field("low", &D::low)};
};

// Every supplier, active or not: largest balance first, then name, then id. Only received
// invoices count. Throws core::AppError::Database, and DamagedStoredRow naming the stored row
// that keeps a supplier's totals from being formed.
std::vector<SupplierDetailDto> suppliers(db::Connection& conn);

// The active raw materials by name, then id; a stock value beyond 64 bits shows as 0. Throws
// core::AppError::Database.
std::vector<MaterialStockDetailDto> raw_materials_stock(db::Connection& conn);

}  // namespace owner_details
