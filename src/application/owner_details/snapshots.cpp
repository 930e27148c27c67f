/*
 * Reads the current state of suppliers and materials, with no time window. Suppliers take two
 * steps, first the whole list and then two totals for each row, while a material's value and
 * low-stock flag are worked out as its row is read. Neither read returns a partial list: an
 * exception from a row or a total leaves the function.
 */
#include "application/owner_details/snapshots.hpp"

#include <algorithm>

#include "application/common/sums.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

constexpr const char* kSupplierTotals = "Supplier totals exceed i64 bounds";

constexpr sums::Rows kBalance{"suppliers", "current_balance_cents", ""};
// Filters on the same status as the invoice count and last purchase date below, so all three cover
// the same invoices.
constexpr sums::Rows kReceived{"purchase_invoices", "total_cost_cents",
                               "supplier_id = ?1 AND status = 'RECEIVED'"};
constexpr sums::Rows kPaid{"supplier_payments", "amount_cents", "supplier_id = ?1"};

}  // namespace

std::vector<SupplierDetailDto> suppliers(db::Connection& conn) {
    // Comparing the first ten characters as text finds the latest date when dates are stored year
    // first. A supplier with no received invoice gets a null date and a count of 0.
    auto st = conn.cached(
        "SELECT s.id, s.name, s.phone, s.is_active, s.current_balance_cents, "
        "(SELECT COUNT(*) FROM purchase_invoices WHERE supplier_id = s.id AND status = "
        "'RECEIVED'), "
        "(SELECT MAX(substr(invoice_date, 1, 10)) FROM purchase_invoices WHERE supplier_id = s.id "
        "AND status = 'RECEIVED') "
        "FROM suppliers s ORDER BY s.current_balance_cents DESC, s.name, s.id");
    std::vector<SupplierDetailDto> rows;
    while (st.step()) {
        const auto id = db::column_int64(st, 0);
        // Filled by position, so it must follow the member order of the type. The two zeros hold
        // the places of the purchased and paid totals set below.
        rows.push_back({id, db::column_text(st, 1), db::column_opt_text(st, 2),
                        db::column_int64(st, 3) == 1,
                        sums::row_value(st, 4, kSupplierTotals, kBalance, id), 0, 0,
                        db::column_int64(st, 5), db::column_opt_text(st, 6)});
    }
    // Each supplier's totals by their own reads, so that SQLite's refusal of one names its row.
    for (auto& row : rows) {
        row.purchased_cents = sums::stored_total(conn, kReceived, kSupplierTotals, row.id);
        row.paid_cents = sums::stored_total(conn, kPaid, kSupplierTotals, row.id);
    }
    return rows;
}

std::vector<MaterialStockDetailDto> raw_materials_stock(db::Connection& conn) {
    auto st = conn.cached(
        "SELECT id, name, category, base_unit, current_stock_milli, minimum_threshold_milli, "
        "cost_per_base_unit_milli_cents FROM raw_materials WHERE is_active = 1 ORDER BY name, id");
    std::vector<MaterialStockDetailDto> rows;
    while (st.step()) {
        MaterialStockDetailDto row{db::column_int64(st, 0),
                                   db::column_text(st, 1),
                                   db::column_text(st, 2),
                                   db::column_text(st, 3),
                                   db::column_int64(st, 4),
                                   db::column_int64(st, 5),
                                   db::column_int64(st, 6),
                                   0,
                                   false};
        // Negative stock or cost is valued as 0, so an oversold material does not reduce the
        // stock's worth; `stock_milli` itself keeps its sign.
        row.value_cents = purchase_pricing::shown_line_cost_cents(
            std::max<std::int64_t>(row.stock_milli, 0),
            std::max<std::int64_t>(row.cost_milli_cents, 0));
        // A minimum of 0 turns the warning off. With a minimum of 5000, stock of exactly 5000 is
        // already low.
        row.low = row.minimum_milli > 0 && row.stock_milli <= row.minimum_milli;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace owner_details
