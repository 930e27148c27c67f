#include "application/reports/profit.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/order_rows.hpp"
#include "application/common/sums.hpp"
#include "application/reports/period.hpp"
#include "core/app_error.hpp"
#include "core/sqlite_time.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace reports {

namespace {

using helpers::checked_add;
using helpers::checked_mul;
using helpers::checked_sub;

constexpr const char* kOverflow = "Profit report total exceeds i64 bounds";

// A period of this many days or more is read in stretches side by side, at most this many.
constexpr std::int64_t kDaysPerStretch = 28;
constexpr std::int64_t kMaxStretches = 4;

// Times are stored in two forms (counter sales in RFC 3339), so every filter reads them through
// datetime(), with the period's UTC bounds as ?1 and ?2.
#define REPORT_COMPLETED(prefix)                             \
    prefix "order_status = 'COMPLETED' AND datetime(" prefix \
           "created_at) >= ?1 AND "                          \
           "datetime(" prefix "created_at) < ?2"
#define REPORT_COMPLETED_ORDERS REPORT_COMPLETED("o.")
#define REPORT_IN_PERIOD(column) "datetime(" column ") >= ?1 AND datetime(" column ") < ?2"

// The period's completed orders are read first, each with its instant as Unix seconds, from
// which its local day and hour are worked out here rather than by SQLite for every order. What
// hangs on them is then read by order id, in ranges of ids that the orders fill closely: a range
// is one step through an index, where joining each order costs a search per order and query.
// Rows of an id in a range that is not one of the orders (cancelled, or outside the period)
// count nowhere.
constexpr std::string_view kOrders =
    "SELECT o.id, unixepoch(o.created_at), o.order_channel, o.payment_method, "
    "COALESCE(u.full_name, '—'), o.subtotal_cents, o.discount_cents, o.total_cents "
    "FROM orders o LEFT JOIN users u ON u.id = o.cashier_id WHERE " REPORT_COMPLETED_ORDERS;

// The amounts of the orders and of what hangs on them, as their rows hold them, for naming a
// row that cannot be totalled.
constexpr sums::Rows kOrderSubtotals{"orders", "subtotal_cents", REPORT_COMPLETED("")};
constexpr sums::Rows kOrderDiscounts{"orders", "discount_cents", REPORT_COMPLETED("")};
constexpr sums::Rows kOrderTotals{"orders", "total_cents", REPORT_COMPLETED("")};
#undef REPORT_COMPLETED
constexpr sums::Rows kTenderRows{"payments", "amount_cents", "order_id BETWEEN ?1 AND ?2"};
constexpr sums::Rows kLineQuantities{"order_items", "quantity", "order_id BETWEEN ?1 AND ?2"};
constexpr sums::Rows kLineTotals{"order_items", "line_total_cents", "order_id BETWEEN ?1 AND ?2"};

constexpr std::string_view kTenders =
    "SELECT order_id, payment_method, amount_cents FROM payments "
    "WHERE order_id BETWEEN ?1 AND ?2 ORDER BY order_id, id";

constexpr std::string_view kSoldLines =
    "SELECT order_id, product_id, quantity, line_total_cents FROM order_items "
    "WHERE order_id BETWEEN ?1 AND ?2 ORDER BY order_id, id";

// What the sales consumed, summed by SQLite per order and product: raw materials through recipes
// and tracked products, each from an index of the sales' movements alone, by the order number
// their reference holds, named so that the planner cannot choose another and sort. A movement
// belongs to the order whose id, as text, is its reference: other forms of a number name none.
#define REPORT_SALE_OF_ORDER                                                                   \
    "reference_type = 'ORDER' AND reference_id = CAST(CAST(reference_id AS INTEGER) AS TEXT) " \
    "AND CAST(reference_id AS INTEGER) BETWEEN ?1 AND ?2"
#define REPORT_BY_ORDER                                    \
    " GROUP BY CAST(reference_id AS INTEGER), product_id " \
    "ORDER BY CAST(reference_id AS INTEGER), product_id"
#define REPORT_MATERIAL_SALE \
    "movement_type = 'SALE_CONSUMPTION' AND product_id IS NOT NULL AND " REPORT_SALE_OF_ORDER
#define REPORT_PRODUCT_SALE "movement_type = 'SALE' AND " REPORT_SALE_OF_ORDER
constexpr std::string_view kMaterialConsumption =
    "SELECT CAST(reference_id AS INTEGER), product_id, SUM(ABS(total_cost_cents)) "
    "FROM raw_material_movements INDEXED BY idx_rm_movements_sale_order "
    "WHERE " REPORT_MATERIAL_SALE REPORT_BY_ORDER;
constexpr std::string_view kProductConsumption =
    "SELECT CAST(reference_id AS INTEGER), product_id, SUM(-quantity_delta * unit_cost_cents) "
    "FROM inventory_movements INDEXED BY idx_inv_movements_sale_order "
    "WHERE " REPORT_PRODUCT_SALE REPORT_BY_ORDER;
#undef REPORT_BY_ORDER

// Ids this far apart or more start a new range: a search costs about what passing over a few
// orders' rows does.
constexpr std::int64_t kRangeGap = 16;

constexpr std::string_view kCatalog =
    "SELECT p.id, p.name, COALESCE(c.name, ''), p.cost_price_cents FROM products p "
    "LEFT JOIN categories c ON c.id = p.category_id";

// Returned goods go back to stock at the cost they are booked with: tracked products and the
// raw materials of their recipes alike, so that a refunded sale leaves no cost behind.
#define REPORT_INVOICE_RETURN                                                               \
    "movement_type = 'RETURN' AND reference_type = 'INVOICE_RETURN' AND " REPORT_IN_PERIOD( \
        "created_at")

// What the report totals over stored rows, each named by its table, term and rows: the single
// values are read as "SELECT COALESCE(SUM(term), 0) …" of their rows, and a total that cannot
// be formed names the row to correct.
constexpr sums::Rows kReturnedProducts{"inventory_movements", "quantity_delta * unit_cost_cents",
                                       REPORT_INVOICE_RETURN};
constexpr sums::Rows kReturnedMaterials{"raw_material_movements", "ABS(total_cost_cents)",
                                        REPORT_INVOICE_RETURN};
constexpr sums::Rows kPayroll{"payroll_payments", "net_cents + advances_cents",
                              REPORT_IN_PERIOD("paid_at")};
constexpr sums::Rows kMaterialWaste{"raw_material_movements", "ABS(total_cost_cents)",
                                    "movement_type = 'WASTE' AND " REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kProductWaste{
    "inventory_movements", "-quantity_delta * unit_cost_cents",
    "movement_type = 'WASTE_SPOILED' AND " REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kProductStocktake{
    "inventory_movements", "-quantity_delta * unit_cost_cents",
    "movement_type = 'STOCKTAKE_ADJUSTMENT' AND " REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kMaterialStocktake{
    "raw_material_movements",
    "CASE WHEN quantity_delta_milli < 0 THEN ABS(total_cost_cents) "
    "ELSE -ABS(total_cost_cents) END",
    "movement_type = 'STOCKTAKE' AND " REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kPurchasesReceived{
    "purchase_invoices", "total_cost_cents",
    "status = 'RECEIVED' AND " REPORT_IN_PERIOD("COALESCE(received_at, created_at)")};
constexpr sums::Rows kSupplierPayments{"supplier_payments", "amount_cents",
                                       REPORT_IN_PERIOD("created_at")};
// The totals read by group, below.
constexpr sums::Rows kRefundRows{"returns", "total_refunded_cents", REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kExpenseRows{"operational_expenses", "amount_cents",
                                  "status = 'COMMITTED' AND " REPORT_IN_PERIOD("created_at")};
constexpr sums::Rows kMaterialSaleRows{"raw_material_movements", "ABS(total_cost_cents)",
                                       REPORT_MATERIAL_SALE};
constexpr sums::Rows kProductSaleRows{"inventory_movements", "-quantity_delta * unit_cost_cents",
                                      REPORT_PRODUCT_SALE};
// The same rows by the local day of their time (the local modifier as ?3).
constexpr std::string_view kReturnedProductsByDay =
    "SELECT date(datetime(created_at), ?3), SUM(quantity_delta * unit_cost_cents) "
    "FROM inventory_movements WHERE " REPORT_INVOICE_RETURN " GROUP BY 1";
constexpr std::string_view kReturnedMaterialsByDay =
    "SELECT date(datetime(created_at), ?3), SUM(ABS(total_cost_cents)) "
    "FROM raw_material_movements WHERE " REPORT_INVOICE_RETURN " GROUP BY 1";
#undef REPORT_INVOICE_RETURN
#undef REPORT_MATERIAL_SALE
#undef REPORT_PRODUCT_SALE
#undef REPORT_SALE_OF_ORDER

// Every total above and of the orders, for the check that each names rows of the schema.
constexpr sums::Rows kSummed[] = {
    kReturnedProducts, kReturnedMaterials, kPayroll,           kMaterialWaste,    kProductWaste,
    kProductStocktake, kMaterialStocktake, kPurchasesReceived, kSupplierPayments, kRefundRows,
    kExpenseRows,      kMaterialSaleRows,  kProductSaleRows,   kOrderSubtotals,   kOrderDiscounts,
    kOrderTotals,      kTenderRows,        kLineQuantities,    kLineTotals,
};

// A product sold without recorded consumption costs its catalog price times the quantity sold.
constexpr sums::Rows kCostPrice{"products", "cost_price_cents times the quantity sold", ""};

// What a closed shift's row gives the report, formed here from its columns.
constexpr sums::Rows kShiftVariance{"shifts", "closing_cash_actual_cents - expected_cash_cents",
                                    ""};
constexpr sums::Rows kShiftHandedOver{"shifts", "closing_cash_actual_cents - float_kept_cents", ""};
constexpr sums::Rows kShiftCash[] = {{"shifts", "opening_cash_cents", ""},
                                     {"shifts", "expected_cash_cents", ""},
                                     {"shifts", "closing_cash_actual_cents", ""},
                                     {"shifts", "float_kept_cents", ""}};

// The totals over the period itself (bound with its UTC bounds): the figures formed from
// them name the row of their largest term when only their combination leaves 64 bits.
#define REPORT_PERIOD_TOTALS                                                               \
    {                                                                                      \
        kReturnedProducts, kReturnedMaterials, kPayroll, kMaterialWaste, kProductWaste,    \
            kProductStocktake, kMaterialStocktake, kRefundRows, kExpenseRows, kOrderTotals \
    }

constexpr std::string_view kRefunds =
    "SELECT date(datetime(created_at), ?3), SUM(total_refunded_cents) FROM returns "
    "WHERE " REPORT_IN_PERIOD("created_at") " GROUP BY 1";

constexpr std::string_view kExpenses =
    "SELECT c.name, COUNT(*), SUM(e.amount_cents) FROM operational_expenses e "
    "JOIN expense_categories c ON c.id = e.category_id "
    "WHERE e.status = 'COMMITTED' AND " REPORT_IN_PERIOD("e.created_at") " GROUP BY c.name "
    "ORDER BY 3 DESC";

constexpr std::string_view kShifts =
    "SELECT s.id, COALESCE(u.full_name, '—'), s.opened_at, s.closed_at, s.opening_cash_cents, "
    "COALESCE(s.expected_cash_cents, 0), COALESCE(s.closing_cash_actual_cents, 0), "
    "COALESCE(s.float_kept_cents, 0) FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id "
    "WHERE s.status = 'CLOSED' AND " REPORT_IN_PERIOD(
        "s.closed_at") " ORDER BY datetime(s.closed_at)";

#undef REPORT_IN_PERIOD
#undef REPORT_COMPLETED_ORDERS

struct CatalogEntry {
    std::string name;
    std::string category;
    std::int64_t cost_price_cents = 0;
};

using Catalog = std::unordered_map<std::int64_t, CatalogEntry>;

// A product sold in the period; its name and category are the catalog's, or "#<id>" and none.
struct ProductTotals {
    const CatalogEntry* entry = nullptr;
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;
    std::int64_t cost_cents = 0;
};

// One product on the order being read: its lines summed, and what its sale consumed.
struct OrderProduct {
    std::int64_t product_id = 0;
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;
    std::int64_t consumed_cents = 0;
    bool consumed = false;
};

// One completed order of a stretch, as its tenders and lines find it.
struct StretchOrder {
    std::int64_t id = 0;
    std::int64_t total_cents = 0;
    std::int64_t day = 0;    // its local day, counted from the period's first
    std::size_t method = 0;  // its own payment method, among the stretch's method texts
};

struct DayTotals {
    std::int64_t orders = 0;
    std::int64_t net_sales_cents = 0;
    std::int64_t cogs_cents = 0;
};

void add_to(std::int64_t& total, std::int64_t amount) {
    total = checked_add(total, amount, kOverflow);
}

// Binds the period to a cached statement.
db::Statement period_statement(db::Connection& conn, std::string_view sql,
                               const ReportRange& range) {
    auto st = conn.cached(sql);
    st.bind(1, range.start_utc).bind(2, range.end_utc);
    return st;
}

// One single value over the period.
std::int64_t scalar_sum(db::Connection& conn, const sums::Rows& rows, const std::string& start_utc,
                        const std::string& end_utc) {
    return sums::stored_total(conn, rows, kOverflow, start_utc, end_utc);
}

std::int64_t scalar_sum(db::Connection& conn, const sums::Rows& rows, const ReportRange& range) {
    return scalar_sum(conn, rows, range.start_utc, range.end_utc);
}

// Each local day's total of `rows`, read by `sql` grouped by that day (the local modifier as
// ?3): `take` hears the day as SQLite wrote it, none for a time it cannot read, and the amount.
template <class Take>
void totals_by_day(db::Connection& conn, std::string_view sql, const sums::Rows& rows,
                   const std::string& start_utc, const std::string& end_utc,
                   const std::string& modifier, Take&& take) {
    sums::naming_rows(
        conn, {rows}, kOverflow,
        [&] {
            auto st = conn.cached(sql);
            st.bind(1, start_utc).bind(2, end_utc).bind(3, modifier);
            while (st.step()) {
                const auto amount = sums::total(st, 1);
                take(st.is_null(0) ? std::string_view{} : db::column_text_view(st, 0), amount);
            }
        },
        start_utc, end_utc);
}

// The sold goods returned to stock, tracked products and raw materials alike, each total taken
// by `take` with its local day.
template <class Take>
void returns_by_day(db::Connection& conn, const std::string& start_utc, const std::string& end_utc,
                    const std::string& modifier, Take&& take) {
    totals_by_day(conn, kReturnedProductsByDay, kReturnedProducts, start_utc, end_utc, modifier,
                  [&](std::string_view day, std::int64_t amount) { take(day, amount, false); });
    totals_by_day(conn, kReturnedMaterialsByDay, kReturnedMaterials, start_utc, end_utc, modifier,
                  [&](std::string_view day, std::int64_t amount) { take(day, amount, true); });
}

OrderProduct* find_product(std::vector<OrderProduct>& products, std::int64_t product_id) {
    for (auto& p : products) {
        if (p.product_id == product_id) return &p;
    }
    return nullptr;
}

Catalog read_catalog(db::Connection& conn) {
    auto st = conn.cached(kCatalog);
    Catalog out;
    while (st.step()) {
        out.emplace(
            db::column_int64(st, 0),
            CatalogEntry{db::column_text(st, 1), db::column_text(st, 2), db::column_int64(st, 3)});
    }
    return out;
}

std::vector<ReportBreakdownRowDto> read_expenses(db::Connection& conn, const ReportRange& range,
                                                 std::int64_t& total) {
    std::vector<ReportBreakdownRowDto> out;
    sums::naming_rows(
        conn, {kExpenseRows}, kOverflow,
        [&] {
            auto st = period_statement(conn, kExpenses, range);
            while (st.step()) {
                auto name = db::column_text(st, 0);
                out.push_back({name, name, db::column_int64(st, 1), sums::total(st, 2)});
                total = checked_add(total, out.back().amount_cents, kOverflow);
            }
        },
        range.start_utc, range.end_utc);
    return out;
}

std::vector<ShiftReportRowDto> read_shifts(db::Connection& conn, const ReportRange& range) {
    auto st = period_statement(conn, kShifts, range);
    std::vector<ShiftReportRowDto> out;
    while (st.step()) {
        const auto id = db::column_int64(st, 0);
        const auto cash = [&](int col) {
            return sums::row_value(st, col, kOverflow, kShiftCash[col - 4], id);
        };
        ShiftReportRowDto row{.shift_id = id,
                              .cashier = db::column_text(st, 1),
                              .opened_at = db::column_text(st, 2),
                              .closed_at = db::column_text(st, 3),
                              .opening_cash_cents = cash(4),
                              .expected_cash_cents = cash(5),
                              .actual_cash_cents = cash(6),
                              .float_kept_cents = cash(7)};
        row.variance_cents = sums::of_row(kOverflow, kShiftVariance, id, [&] {
            return checked_sub(row.actual_cash_cents, row.expected_cash_cents, kOverflow);
        });
        row.handed_over_cents = sums::of_row(kOverflow, kShiftHandedOver, id, [&] {
            return checked_sub(row.actual_cash_cents, row.float_kept_cents, kOverflow);
        });
        out.push_back(std::move(row));
    }
    return out;
}

// What the completed orders of one stretch of the period add to the report.
struct OrderTotals {
    explicit OrderTotals(std::size_t period_days = 0) : days(period_days) {}

    std::vector<DayTotals> days;  // by local day of the period
    std::vector<ReportBreakdownRowDto> hours = hour_rows();
    Breakdown channels, methods, cashiers;
    std::unordered_map<std::int64_t, ProductTotals> products;
    std::int64_t orders = 0;
    std::int64_t gross_sales_cents = 0;
    std::int64_t discounts_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t cost_cents = 0;
};

// The row of a local day counted from the period's first; none for a day outside the period.
DayTotals* day_row(std::vector<DayTotals>& days, std::int64_t day) {
    return day >= 0 && day < std::ssize(days) ? &days[static_cast<std::size_t>(day)] : nullptr;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The index of `text` in `texts`, added at its first use; the lists are a handful long.
std::size_t text_index(std::vector<std::string>& texts, std::string_view text) {
    const auto it = std::find(texts.begin(), texts.end(), text);
    if (it != texts.end()) return static_cast<std::size_t>(it - texts.begin());
    texts.emplace_back(text);
    return texts.size() - 1;
}

// The period's orders of the stretch counted into the order breakdowns, and kept by id for what
// hangs on them.
std::vector<StretchOrder> read_orders(db::Connection& conn, const ReportRange& stretch,
                                      const ReportRange& period, std::int32_t utc_offset_seconds,
                                      OrderTotals& t, std::vector<std::string>& own_methods) {
    constexpr std::int64_t kDay = 86400;
    const std::int64_t first_day = period.from.time_since_epoch().count();
    std::vector<StretchOrder> out;
    auto st = period_statement(conn, kOrders, stretch);
    while (st.step()) {
        const auto id = db::column_int64(st, 0);
        // The local time, as SQLite's date and time functions give it with the offset added.
        const auto local = checked_add(db::column_int64(st, 1), utc_offset_seconds, kOverflow);
        const auto channel = db::column_text_view(st, 2);
        const auto method = db::column_text_view(st, 3);
        const auto cashier = db::column_text_view(st, 4);
        const auto subtotal = sums::total(st, 5);
        const auto discount = sums::total(st, 6);
        const auto total = sums::total(st, 7);

        const auto local_day = floor_div(local, kDay);
        const auto day = local_day - first_day;
        if (auto* d = day_row(t.days, day)) {
            add_to(d->orders, 1);
            add_to(d->net_sales_cents, total);
        }
        const auto hour = (local - local_day * kDay) / 3600;
        auto& h = t.hours[static_cast<std::size_t>(std::clamp<std::int64_t>(hour, 0, 23))];
        add_to(h.orders, 1);
        add_to(h.amount_cents, total);
        add_to_breakdown(t.channels, channel, channel_label(channel), total);
        add_to_breakdown(t.cashiers, cashier, cashier, total);
        add_to(t.gross_sales_cents, subtotal);
        add_to(t.discounts_cents, discount);
        add_to(t.total_cents, total);
        add_to(t.orders, 1);
        out.push_back({.id = id,
                       .total_cents = total,
                       .day = day,
                       .method = text_index(own_methods, method)});
    }
    const auto by_id = [](const StretchOrder& a, const StretchOrder& b) { return a.id < b.id; };
    if (!std::is_sorted(out.begin(), out.end(), by_id)) std::sort(out.begin(), out.end(), by_id);
    return out;
}

// One query over a range of order ids, its rows in ascending id (the first column): the rows of
// an order are taken while the walk is at that order, and those of ids before it, which are none
// of the stretch's orders, passed over.
class RangeRows {
public:
    RangeRows(db::Connection& conn, std::string_view sql, std::int64_t first_id,
              std::int64_t last_id)
        : st_(conn.cached(sql)) {
        st_.bind(1, first_id).bind(2, last_id);
        next();
    }

    // The next row, when it belongs to the order `id`.
    db::Statement* of(std::int64_t id) {
        while (live_ && order_ < id) next();
        return live_ && order_ == id ? &st_ : nullptr;
    }
    void next() {
        live_ = st_.step();
        if (live_) order_ = db::column_int64(st_, 0);
    }

private:
    db::Statement st_;
    bool live_ = false;
    std::int64_t order_ = 0;
};

// The order's consumption rows of one query, added to its products; rows of a product the order
// did not sell count nowhere.
void take_consumption(RangeRows& rows, std::int64_t order_id, std::vector<OrderProduct>& products) {
    for (; auto* st = rows.of(order_id); rows.next()) {
        if (auto* p = find_product(products, db::column_int64(*st, 1))) {
            add_to(p->consumed_cents, sums::total(*st, 2));
            p->consumed = true;
        }
    }
}

OrderTotals add_up_orders(db::Connection& conn, const ReportRange& stretch,
                          const ReportRange& period, std::int32_t utc_offset_seconds,
                          const Catalog& catalog) {
    OrderTotals t(static_cast<std::size_t>((period.to - period.from).count() + 1));
    std::vector<std::string> own_methods;
    const auto orders = sums::naming_rows(
        conn, {kOrderSubtotals, kOrderDiscounts, kOrderTotals}, kOverflow,
        [&] { return read_orders(conn, stretch, period, utc_offset_seconds, t, own_methods); },
        stretch.start_utc, stretch.end_utc);

    std::vector<OrderProduct> sold;
    for (std::size_t first = 0; first < orders.size();) {
        std::size_t end = first + 1;
        while (end < orders.size() && orders[end].id - orders[end - 1].id < kRangeGap) ++end;
        const auto first_id = orders[first].id;
        const auto last_id = orders[end - 1].id;
        // A range whose tenders, lines or consumption cannot be totalled names the stored row
        // to correct.
        sums::naming_rows(
            conn, {kTenderRows, kLineQuantities, kLineTotals, kMaterialSaleRows, kProductSaleRows},
            kOverflow,
            [&] {
                RangeRows tenders(conn, kTenders, first_id, last_id);
                RangeRows lines(conn, kSoldLines, first_id, last_id);
                RangeRows materials(conn, kMaterialConsumption, first_id, last_id);
                RangeRows tracked(conn, kProductConsumption, first_id, last_id);
                for (std::size_t i = first; i < end; ++i) {
                    const auto& order = orders[i];
                    // Each tender counts under its own method; without any, the order's own method.
                    bool tendered = false;
                    for (; auto* st = tenders.of(order.id); tenders.next()) {
                        const auto method = db::column_text_view(*st, 1);
                        add_to_breakdown(t.methods, method, payment_method_label(method),
                                         sums::total(*st, 2));
                        tendered = true;
                    }
                    if (!tendered) {
                        const auto& method = own_methods[order.method];
                        add_to_breakdown(t.methods, method, payment_method_label(method),
                                         order.total_cents);
                    }

                    sold.clear();
                    for (; auto* st = lines.of(order.id); lines.next()) {
                        const auto product_id = db::column_int64(*st, 1);
                        auto* p = find_product(sold, product_id);
                        if (!p) p = &sold.emplace_back(OrderProduct{.product_id = product_id});
                        add_to(p->quantity, sums::total(*st, 2));
                        add_to(p->sales_cents, sums::total(*st, 3));
                    }
                    if (sold.empty()) continue;
                    take_consumption(materials, order.id, sold);
                    take_consumption(tracked, order.id, sold);

                    // What each product of the order cost: its consumption when the sale recorded
                    // any, else the catalog's cost price, else nothing.
                    for (const auto& s : sold) {
                        auto [it, fresh] = t.products.try_emplace(s.product_id);
                        auto& p = it->second;
                        if (fresh) {
                            const auto entry = catalog.find(s.product_id);
                            if (entry != catalog.end()) p.entry = &entry->second;
                        }
                        std::int64_t cost = 0;
                        if (s.consumed) {
                            cost = s.consumed_cents;
                        } else if (p.entry) {
                            cost = sums::of_row(kOverflow, kCostPrice, s.product_id, [&] {
                                return checked_mul(p.entry->cost_price_cents, s.quantity,
                                                   kOverflow);
                            });
                        }
                        if (auto* d = day_row(t.days, order.day)) add_to(d->cogs_cents, cost);
                        add_to(p.quantity, s.quantity);
                        add_to(p.sales_cents, s.sales_cents);
                        add_to(p.cost_cents, cost);
                        add_to(t.cost_cents, cost);
                    }
                }
            },
            first_id, last_id);
        first = end;
    }
    return t;
}

// Adds each row of `from` into `into`: a key `into` lacks takes the row as it is, else `add`
// sums the one into the other.
template <class Rows, class Add>
void add_rows(Rows& into, const Rows& from, Add add) {
    for (const auto& [key, row] : from) {
        auto [it, fresh] = into.try_emplace(key, row);
        if (!fresh) add(it->second, row);
    }
}

void add_totals(OrderTotals& into, const OrderTotals& from) {
    for (std::size_t d = 0; d < into.days.size(); ++d) {
        add_to(into.days[d].orders, from.days[d].orders);
        add_to(into.days[d].net_sales_cents, from.days[d].net_sales_cents);
        add_to(into.days[d].cogs_cents, from.days[d].cogs_cents);
    }
    const auto add_counted = [](ReportBreakdownRowDto& to, const ReportBreakdownRowDto& row) {
        add_to(to.orders, row.orders);
        add_to(to.amount_cents, row.amount_cents);
    };
    for (std::size_t h = 0; h < into.hours.size(); ++h) add_counted(into.hours[h], from.hours[h]);
    add_rows(into.channels, from.channels, add_counted);
    add_rows(into.methods, from.methods, add_counted);
    add_rows(into.cashiers, from.cashiers, add_counted);
    add_rows(into.products, from.products, [](ProductTotals& to, const ProductTotals& p) {
        add_to(to.quantity, p.quantity);
        add_to(to.sales_cents, p.sales_cents);
        add_to(to.cost_cents, p.cost_cents);
    });
    add_to(into.orders, from.orders);
    add_to(into.gross_sales_cents, from.gross_sales_cents);
    add_to(into.discounts_cents, from.discounts_cents);
    add_to(into.total_cents, from.total_cents);
    add_to(into.cost_cents, from.cost_cents);
}

// The period is read on read-only connections borrowed from those the process keeps open, so a
// report finds them ready from the last one and the caller's connection keeps its cache for the
// rest of the application's work. A long period is read in stretches of whole days side by
// side, one connection each, and their totals added up: on a machine with cores to spare a year
// then takes a fraction of the time one walk takes. The caller's connection reads a stretch when
// too few readers can be had, and the whole period when none can: without a file to open a
// second connection on, or inside a transaction, whose changes only it sees. The caller holds
// the database lock throughout, so no write falls between the reads.
OrderTotals add_up_period(db::Connection& conn, const ReportRange& range,
                          std::int32_t utc_offset_seconds, const Catalog& catalog) {
    const std::int64_t days = (range.to - range.from).count() + 1;
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t wanted =
        std::clamp<std::int64_t>(days / kDaysPerStretch, 1, std::min(kMaxStretches, cores));
    std::vector<connection::Reader> readers;
    while (std::ssize(readers) < wanted) {
        auto reader = connection::borrow_reader(conn);
        if (!reader) break;
        readers.push_back(std::move(reader));
    }
    std::vector<db::Connection*> walkers;
    for (const auto& reader : readers) walkers.push_back(&*reader);
    if (std::ssize(walkers) < wanted) walkers.push_back(&conn);
    const auto stretches = static_cast<std::int64_t>(walkers.size());
    if (stretches == 1)
        return add_up_orders(*walkers[0], range, range, utc_offset_seconds, catalog);

    std::vector<ReportRange> parts;
    for (std::int64_t i = 0; i < stretches; ++i) {
        const auto first = range.from + std::chrono::days{days * i / stretches};
        const auto last = range.from + std::chrono::days{days * (i + 1) / stretches - 1};
        parts.push_back(parse_date_range(day_text(first), day_text(last), utc_offset_seconds));
    }
    std::vector<OrderTotals> totals(parts.size());
    std::vector<std::exception_ptr> failures(parts.size());
    const auto walk = [&](std::size_t i) {
        try {
            totals[i] = add_up_orders(*walkers[i], parts[i], range, utc_offset_seconds, catalog);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < parts.size(); ++i) workers.emplace_back(walk, i);
        walk(0);
    }
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    for (std::size_t i = 1; i < totals.size(); ++i) add_totals(totals[0], totals[i]);
    return std::move(totals[0]);
}

}  // namespace

void add_to_breakdown(Breakdown& breakdown, std::string_view key, std::string_view label,
                      std::int64_t amount_cents) {
    auto it = breakdown.find(key);
    if (it == breakdown.end()) {
        it = breakdown
                 .emplace(std::string(key),
                          ReportBreakdownRowDto{std::string(key), std::string(label), 0, 0})
                 .first;
    }
    add_to(it->second.orders, 1);
    add_to(it->second.amount_cents, amount_cents);
}

std::vector<ReportBreakdownRowDto> sorted_breakdown(const Breakdown& breakdown) {
    std::vector<ReportBreakdownRowDto> rows;
    rows.reserve(breakdown.size());
    for (const auto& [key, row] : breakdown) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.amount_cents > b.amount_cents; });
    return rows;
}

std::vector<ReportBreakdownRowDto> hour_rows() {
    std::vector<ReportBreakdownRowDto> rows;
    rows.reserve(24);
    for (int hour = 0; hour < 24; ++hour) {
        const int clock = hour % 12 == 0 ? 12 : hour % 12;
        rows.push_back(
            {std::to_string(hour), std::to_string(clock) + (hour < 12 ? " ص" : " م"), 0, 0});
    }
    return rows;
}

std::span<const sums::Rows> summed_rows() { return kSummed; }

std::int64_t returns_inventory_value(db::Connection& conn, const std::string& start_utc,
                                     const std::string& end_utc) {
    std::int64_t products = 0;
    std::int64_t materials = 0;
    returns_by_day(conn, start_utc, end_utc, time_text::sqlite_offset_modifier(0),
                   [&](std::string_view, std::int64_t amount, bool material) {
                       add_to(material ? materials : products, amount);
                   });
    return sums::naming_largest(
        conn, {kReturnedProducts, kReturnedMaterials}, kOverflow,
        [&] { return checked_add(products, materials, kOverflow); }, start_utc, end_utc);
}

ProfitReportDto build_profit_report(db::Connection& conn, std::string_view from,
                                    std::string_view to, std::int32_t utc_offset_seconds) {
    const auto range = parse_date_range(from, to, utc_offset_seconds);
    const auto modifier = time_text::sqlite_offset_modifier(utc_offset_seconds);
    const auto catalog = read_catalog(conn);
    auto t = add_up_period(conn, range, utc_offset_seconds, catalog);

    ProfitReportDto report;
    report.from = std::string(from);
    report.to = std::string(to);
    report.by_hour = std::move(t.hours);
    report.orders_count = t.orders;
    report.gross_sales_cents = t.gross_sales_cents;
    report.discounts_cents = t.discounts_cents;
    std::vector<std::pair<std::int64_t, const ProductTotals*>> sold;
    sold.reserve(t.products.size());
    for (const auto& [id, p] : t.products) sold.emplace_back(id, &p);
    std::sort(sold.begin(), sold.end());
    for (const auto& [id, p] : sold) {
        const auto profit = checked_sub(p->sales_cents, p->cost_cents, kOverflow);
        report.products.push_back({id, p->entry ? p->entry->name : "#" + std::to_string(id),
                                   p->entry ? p->entry->category : "", p->quantity, p->sales_cents,
                                   p->cost_cents, profit, p->cost_cents > 0, ""});
        if (p->cost_cents <= 0) ++report.products_without_cost;
    }
    std::stable_sort(report.products.begin(), report.products.end(),
                     [](const auto& a, const auto& b) { return a.sales_cents > b.sales_cents; });

    // The period's day counted from its first, for a day as SQLite wrote it.
    const auto day_of = [&](std::string_view text) -> std::optional<std::size_t> {
        const auto day = time_text::parse_iso_date(text);
        if (!day || !day_row(t.days, *day - range.from.time_since_epoch().count())) return {};
        return static_cast<std::size_t>(*day - range.from.time_since_epoch().count());
    };
    // Refunds count on the day of the return, whatever the day of the order.
    totals_by_day(conn, kRefunds, kRefundRows, range.start_utc, range.end_utc, modifier,
                  [&](std::string_view text, std::int64_t amount) {
                      if (const auto d = day_of(text)) {
                          auto& net = t.days[*d].net_sales_cents;
                          net = checked_sub(net, amount, kOverflow);
                      }
                      add_to(report.refunds_cents, amount);
                  });
    // So does the cost of what a return put back in stock: one day's cost is the statement's
    // for that day, and the days add up to the period's.
    std::vector<std::int64_t> returned_products(t.days.size());
    std::vector<std::int64_t> returned_materials(t.days.size());
    std::int64_t products_returned = 0;
    std::int64_t materials_returned = 0;
    returns_by_day(conn, range.start_utc, range.end_utc, modifier,
                   [&](std::string_view text, std::int64_t amount, bool material) {
                       if (const auto d = day_of(text))
                           add_to((material ? returned_materials : returned_products)[*d], amount);
                       add_to(material ? materials_returned : products_returned, amount);
                   });

    report.expenses_by_category = read_expenses(conn, range, report.expenses_cents);
    report.payroll_cents = scalar_sum(conn, kPayroll, range);
    const auto material_waste = scalar_sum(conn, kMaterialWaste, range);
    const auto product_waste = scalar_sum(conn, kProductWaste, range);
    const auto product_shortage = scalar_sum(conn, kProductStocktake, range);
    const auto material_shortage = scalar_sum(conn, kMaterialStocktake, range);
    report.purchases_received_cents = scalar_sum(conn, kPurchasesReceived, range);
    report.supplier_payments_cents = scalar_sum(conn, kSupplierPayments, range);
    report.shifts = read_shifts(conn, range);

    // Every day of the period has its row, with or without orders.
    report.by_day.reserve(t.days.size());
    for (std::size_t d = 0; d < t.days.size(); ++d) {
        const auto& row = t.days[d];
        report.by_day.push_back({day_text(range.from + std::chrono::days{static_cast<int>(d)}),
                                 row.orders, row.net_sales_cents, row.cogs_cents});
    }
    report.by_channel = sorted_breakdown(t.channels);
    report.by_payment = sorted_breakdown(t.methods);
    report.by_cashier = sorted_breakdown(t.cashiers);
    report.average_ticket_cents =
        report.orders_count == 0 ? 0 : t.total_cents / report.orders_count;
    // Each total above fits; what they make together is named by the row of the largest term
    // when it does not.
    sums::naming_largest(
        conn, REPORT_PERIOD_TOTALS, kOverflow,
        [&] {
            for (std::size_t d = 0; d < t.days.size(); ++d) {
                auto& cost = report.by_day[d].cogs_cents;
                cost = checked_sub(cost, returned_products[d], kOverflow);
                cost = checked_sub(cost, returned_materials[d], kOverflow);
            }
            const auto returned = checked_add(products_returned, materials_returned, kOverflow);
            report.cogs_cents = checked_sub(t.cost_cents, returned, kOverflow);
            report.waste_cents = checked_add(material_waste, product_waste, kOverflow);
            report.stocktake_shortage_cents =
                checked_add(product_shortage, material_shortage, kOverflow);
            report.net_sales_cents = checked_sub(t.total_cents, report.refunds_cents, kOverflow);
            report.gross_profit_cents =
                checked_sub(report.net_sales_cents, report.cogs_cents, kOverflow);
            std::int64_t costs = report.expenses_cents;
            add_to(costs, report.payroll_cents);
            add_to(costs, report.waste_cents);
            add_to(costs, report.stocktake_shortage_cents);
            report.net_profit_cents = checked_sub(report.gross_profit_cents, costs, kOverflow);
        },
        range.start_utc, range.end_utc);
    return report;
}

#undef REPORT_PERIOD_TOTALS

void classify_menu(std::vector<ProductProfitRowDto>& products) {
    std::int64_t n = 0;
    double quantity = 0;
    double profit = 0;
    for (const auto& p : products) {
        if (!p.has_cost || p.quantity <= 0) continue;
        ++n;
        quantity += static_cast<double>(p.quantity);
        profit += static_cast<double>(p.profit_cents);
    }
    if (n == 0) return;
    const double popular_from = (0.7 * quantity) / static_cast<double>(n);
    const double unit_profit = profit / quantity;
    for (auto& p : products) {
        if (!p.has_cost || p.quantity <= 0) continue;
        const bool popular = static_cast<double>(p.quantity) >= popular_from;
        const bool profitable =
            static_cast<double>(p.profit_cents) / static_cast<double>(p.quantity) >= unit_profit;
        p.menu_class =
            popular ? (profitable ? "STAR" : "PLOWHORSE") : (profitable ? "PUZZLE" : "DOG");
    }
}

ProfitReportDto profit_report(db::Connection& conn, const auth::SessionUser& user,
                              std::string_view from, std::string_view to,
                              std::int32_t utc_offset_seconds) {
    permissions::require_screen(user, "REPORTS");
    auto report = build_profit_report(conn, from, to, utc_offset_seconds);
    classify_menu(report.products);
    // The working set of the period is freed by now, but the allocator keeps the pages of its
    // free blocks inside each arena: given back here, a day of reports leaves the process
    // about where it was before the first.
    ::malloc_trim(0);
    return report;
}

}  // namespace reports
