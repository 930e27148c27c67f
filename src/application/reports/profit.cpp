#include "application/reports/profit.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/order_rows.hpp"
#include "application/reports/period.hpp"
#include "core/sqlite_time.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace reports {

namespace {

using helpers::checked_add;
using helpers::checked_mul;
using helpers::checked_sub;

constexpr const char* kOverflow = "Profit report total exceeds i64 bounds";

// Times are stored in two forms (counter sales in RFC 3339), so every filter reads them through
// datetime(), with the period's UTC bounds as ?1 and ?2.
#define REPORT_COMPLETED_ORDERS \
    "o.order_status = 'COMPLETED' AND datetime(o.created_at) >= ?1 AND datetime(o.created_at) < ?2"
#define REPORT_IN_PERIOD(column) "datetime(" column ") >= ?1 AND datetime(" column ") < ?2"

// The local time as one text ("%Y-%m-%d %H:%M:%S"): its day and hour are read from it.
constexpr std::string_view kOrders =
    "SELECT o.id, datetime(o.created_at, ?3), o.order_channel, o.payment_method, "
    "COALESCE(u.full_name, '—'), o.subtotal_cents, o.discount_cents, o.total_cents "
    "FROM orders o LEFT JOIN users u ON u.id = o.cashier_id WHERE " REPORT_COMPLETED_ORDERS;

constexpr std::string_view kPayments =
    "SELECT p.order_id, p.payment_method, p.amount_cents FROM payments p "
    "JOIN orders o ON o.id = p.order_id WHERE " REPORT_COMPLETED_ORDERS;

// Lines and consumption are summed per order and product in memory: a year holds hundreds of
// thousands of such pairs, and SQLite's grouping of them costs more than reading the rows.
constexpr std::string_view kSoldLines =
    "SELECT oi.order_id, oi.product_id, oi.quantity, oi.line_total_cents "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE " REPORT_COMPLETED_ORDERS;

// What the sales consumed, raw materials through recipes and tracked products, per order line.
constexpr std::string_view kConsumption =
    "SELECT o.id, m.product_id, ABS(m.total_cost_cents) FROM raw_material_movements m "
    "JOIN orders o ON m.reference_id = CAST(o.id AS TEXT) "
    "WHERE m.reference_type = 'ORDER' AND m.movement_type = 'SALE_CONSUMPTION' "
    "AND m.product_id IS NOT NULL AND " REPORT_COMPLETED_ORDERS
    " UNION ALL "
    "SELECT o.id, m.product_id, SUM(-m.quantity_delta * m.unit_cost_cents) "
    "FROM inventory_movements m JOIN orders o ON m.reference_id = CAST(o.id AS TEXT) "
    "WHERE m.reference_type = 'ORDER' AND m.movement_type = 'SALE' "
    "AND " REPORT_COMPLETED_ORDERS " GROUP BY o.id, m.product_id";

constexpr std::string_view kCatalog =
    "SELECT p.id, p.name, COALESCE(c.name, ''), p.cost_price_cents FROM products p "
    "LEFT JOIN categories c ON c.id = p.category_id";

// Returned goods go back to stock at the cost they are booked with: tracked products and the
// raw materials of their recipes alike, so that a refunded sale leaves no cost behind.
constexpr std::string_view kReturnedProducts =
    "SELECT COALESCE(SUM(quantity_delta * unit_cost_cents), 0) FROM inventory_movements "
    "WHERE movement_type = 'RETURN' AND reference_type = 'INVOICE_RETURN' "
    "AND " REPORT_IN_PERIOD("created_at");
constexpr std::string_view kReturnedMaterials =
    "SELECT COALESCE(SUM(ABS(total_cost_cents)), 0) FROM raw_material_movements "
    "WHERE movement_type = 'RETURN' AND reference_type = 'INVOICE_RETURN' "
    "AND " REPORT_IN_PERIOD("created_at");

constexpr std::string_view kRefunds =
    "SELECT date(datetime(created_at), ?3), SUM(total_refunded_cents) FROM returns "
    "WHERE " REPORT_IN_PERIOD("created_at") " GROUP BY 1";

constexpr std::string_view kExpenses =
    "SELECT c.name, COUNT(*), SUM(e.amount_cents) FROM operational_expenses e "
    "JOIN expense_categories c ON c.id = e.category_id "
    "WHERE e.status = 'COMMITTED' AND " REPORT_IN_PERIOD("e.created_at") " GROUP BY c.name "
    "ORDER BY 3 DESC";

constexpr std::string_view kPayroll =
    "SELECT COALESCE(SUM(net_cents + advances_cents), 0) FROM payroll_payments "
    "WHERE " REPORT_IN_PERIOD("paid_at");
constexpr std::string_view kMaterialWaste =
    "SELECT COALESCE(SUM(ABS(total_cost_cents)), 0) FROM raw_material_movements "
    "WHERE movement_type = 'WASTE' AND " REPORT_IN_PERIOD("created_at");
constexpr std::string_view kProductWaste =
    "SELECT COALESCE(SUM(-quantity_delta * unit_cost_cents), 0) FROM inventory_movements "
    "WHERE movement_type = 'WASTE_SPOILED' AND " REPORT_IN_PERIOD("created_at");
constexpr std::string_view kProductStocktake =
    "SELECT COALESCE(SUM(-quantity_delta * unit_cost_cents), 0) FROM inventory_movements "
    "WHERE movement_type = 'STOCKTAKE_ADJUSTMENT' AND " REPORT_IN_PERIOD("created_at");
constexpr std::string_view kMaterialStocktake =
    "SELECT COALESCE(SUM(CASE WHEN quantity_delta_milli < 0 THEN ABS(total_cost_cents) "
    "ELSE -ABS(total_cost_cents) END), 0) FROM raw_material_movements "
    "WHERE movement_type = 'STOCKTAKE' AND " REPORT_IN_PERIOD("created_at");
constexpr std::string_view kPurchasesReceived =
    "SELECT COALESCE(SUM(total_cost_cents), 0) FROM purchase_invoices "
    "WHERE status = 'RECEIVED' AND " REPORT_IN_PERIOD("COALESCE(received_at, created_at)");
constexpr std::string_view kSupplierPayments =
    "SELECT COALESCE(SUM(amount_cents), 0) FROM supplier_payments "
    "WHERE " REPORT_IN_PERIOD("created_at");

constexpr std::string_view kShifts =
    "SELECT s.id, COALESCE(u.full_name, '—'), s.opened_at, s.closed_at, s.opening_cash_cents, "
    "COALESCE(s.expected_cash_cents, 0), COALESCE(s.closing_cash_actual_cents, 0), "
    "COALESCE(s.float_kept_cents, 0) FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id "
    "WHERE s.status = 'CLOSED' AND " REPORT_IN_PERIOD(
        "s.closed_at") " ORDER BY datetime(s.closed_at)";

#undef REPORT_IN_PERIOD
#undef REPORT_COMPLETED_ORDERS

struct ReportOrderRow {
    std::int64_t id = 0;
    std::string local_date;
    std::int64_t local_hour = 0;
    std::string channel;
    std::string payment_method;
    std::string cashier;
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
};

// Where an order's figures go: its day's row (none outside the period's days), and whether its
// tenders were counted, or else its own payment method counts.
struct OrderSlot {
    ReportDayRowDto* day = nullptr;
    bool tendered = false;
};

// One product on one order.
struct Line {
    std::int64_t order_id = 0;
    std::int64_t product_id = 0;
    bool operator==(const Line&) const = default;
};

struct LineHash {
    std::size_t operator()(const Line& l) const noexcept {
        const std::hash<std::int64_t> h;
        return h(l.order_id) * 1000003u ^ h(l.product_id);
    }
};

struct SoldLine {
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;
};

using SoldLines = std::unordered_map<Line, SoldLine, LineHash>;

struct CatalogEntry {
    std::string name;
    std::string category;
    std::int64_t cost_price_cents = 0;
};

struct ProductTotals {
    std::string name;
    std::string category;
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;
    std::int64_t cost_cents = 0;
};

void add_to(std::int64_t& total, std::int64_t amount) {
    total = checked_add(total, amount, kOverflow);
}

// Binds the period (and the local modifier where the text uses ?3) to a cached statement.
db::Statement period_statement(db::Connection& conn, std::string_view sql, const ReportRange& range,
                               const std::string* modifier = nullptr) {
    auto st = conn.cached(sql);
    st.bind(1, range.start_utc).bind(2, range.end_utc);
    if (modifier) st.bind(3, *modifier);
    return st;
}

// One single-value query over the period.
std::int64_t scalar_sum(db::Connection& conn, std::string_view sql, const std::string& start_utc,
                        const std::string& end_utc) {
    auto st = conn.cached(sql);
    st.bind(1, start_utc).bind(2, end_utc);
    if (!st.step()) return 0;
    return db::column_int64(st, 0);
}

std::int64_t scalar_sum(db::Connection& conn, std::string_view sql, const ReportRange& range) {
    return scalar_sum(conn, sql, range.start_utc, range.end_utc);
}

// The hour of a local time text "%Y-%m-%d %H:%M:%S".
std::int64_t hour_of(std::string_view local) {
    if (local.size() < 13) return 0;
    return (local[11] - '0') * 10 + (local[12] - '0');
}

std::vector<ReportOrderRow> read_orders(db::Connection& conn, const ReportRange& range,
                                        const std::string& modifier) {
    auto st = period_statement(conn, kOrders, range, &modifier);
    std::vector<ReportOrderRow> out;
    while (st.step()) {
        auto local = db::column_text(st, 1);
        const auto hour = hour_of(local);
        local.resize(std::min<std::size_t>(local.size(), 10));
        out.push_back({db::column_int64(st, 0), std::move(local), hour, db::column_text(st, 2),
                       db::column_text(st, 3), db::column_text(st, 4), db::column_int64(st, 5),
                       db::column_int64(st, 6), db::column_int64(st, 7)});
    }
    return out;
}

// Each tender of the period's orders counts under its own method.
void add_tenders(db::Connection& conn, const ReportRange& range,
                 std::unordered_map<std::int64_t, OrderSlot>& orders, Breakdown& methods) {
    auto st = period_statement(conn, kPayments, range);
    while (st.step()) {
        const auto order = orders.find(db::column_int64(st, 0));
        if (order == orders.end()) continue;
        order->second.tendered = true;
        const auto method = db::column_text(st, 1);
        add_to_breakdown(methods, method, payment_method_label(method), db::column_int64(st, 2));
    }
}

SoldLines read_sold_lines(db::Connection& conn, const ReportRange& range, std::size_t orders) {
    auto st = period_statement(conn, kSoldLines, range);
    SoldLines out;
    out.reserve(orders * 2);
    while (st.step()) {
        auto& sold = out[{db::column_int64(st, 0), db::column_int64(st, 1)}];
        add_to(sold.quantity, db::column_int64(st, 2));
        add_to(sold.sales_cents, db::column_int64(st, 3));
    }
    return out;
}

std::unordered_map<Line, std::int64_t, LineHash> read_consumption(db::Connection& conn,
                                                                  const ReportRange& range,
                                                                  std::size_t orders) {
    auto st = period_statement(conn, kConsumption, range);
    std::unordered_map<Line, std::int64_t, LineHash> out;
    out.reserve(orders * 2);
    // An order's movements come in the order they were written, one product's rows mostly
    // together: each such run is summed before the map is asked.
    std::optional<Line> run;
    std::int64_t run_cost = 0;
    while (st.step()) {
        const Line line{db::column_int64(st, 0), db::column_int64(st, 1)};
        const auto cost = db::column_int64(st, 2);
        if (run == line) {
            add_to(run_cost, cost);
            continue;
        }
        if (run) add_to(out[*run], run_cost);
        run = line;
        run_cost = cost;
    }
    if (run) add_to(out[*run], run_cost);
    return out;
}

std::unordered_map<std::int64_t, CatalogEntry> read_catalog(db::Connection& conn) {
    auto st = conn.cached(kCatalog);
    std::unordered_map<std::int64_t, CatalogEntry> out;
    while (st.step()) {
        out.emplace(
            db::column_int64(st, 0),
            CatalogEntry{db::column_text(st, 1), db::column_text(st, 2), db::column_int64(st, 3)});
    }
    return out;
}

std::vector<ReportBreakdownRowDto> read_expenses(db::Connection& conn, const ReportRange& range,
                                                 std::int64_t& total) {
    auto st = period_statement(conn, kExpenses, range);
    std::vector<ReportBreakdownRowDto> out;
    while (st.step()) {
        auto name = db::column_text(st, 0);
        out.push_back({name, name, db::column_int64(st, 1), db::column_int64(st, 2)});
        total = checked_add(total, out.back().amount_cents, kOverflow);
    }
    return out;
}

std::vector<ShiftReportRowDto> read_shifts(db::Connection& conn, const ReportRange& range) {
    auto st = period_statement(conn, kShifts, range);
    std::vector<ShiftReportRowDto> out;
    while (st.step()) {
        ShiftReportRowDto row{.shift_id = db::column_int64(st, 0),
                              .cashier = db::column_text(st, 1),
                              .opened_at = db::column_text(st, 2),
                              .closed_at = db::column_text(st, 3),
                              .opening_cash_cents = db::column_int64(st, 4),
                              .expected_cash_cents = db::column_int64(st, 5),
                              .actual_cash_cents = db::column_int64(st, 6),
                              .float_kept_cents = db::column_int64(st, 7)};
        row.variance_cents = checked_sub(row.actual_cash_cents, row.expected_cash_cents, kOverflow);
        row.handed_over_cents = checked_sub(row.actual_cash_cents, row.float_kept_cents, kOverflow);
        out.push_back(std::move(row));
    }
    return out;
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

std::int64_t returns_inventory_value(db::Connection& conn, const std::string& start_utc,
                                     const std::string& end_utc) {
    return checked_add(scalar_sum(conn, kReturnedProducts, start_utc, end_utc),
                       scalar_sum(conn, kReturnedMaterials, start_utc, end_utc), kOverflow);
}

ProfitReportDto build_profit_report(db::Connection& conn, std::string_view from,
                                    std::string_view to, std::int32_t utc_offset_seconds) {
    const auto range = parse_date_range(from, to, utc_offset_seconds);
    const auto modifier = time_text::sqlite_offset_modifier(utc_offset_seconds);

    const auto orders = read_orders(conn, range, modifier);
    const auto sold = read_sold_lines(conn, range, orders.size());
    const auto consumption = read_consumption(conn, range, orders.size());
    const auto catalog = read_catalog(conn);

    std::map<std::string, ReportDayRowDto> days;
    for (auto d = range.from; d <= range.to; d += std::chrono::days{1}) {
        auto text = day_text(d);
        days.emplace(text, ReportDayRowDto{text, 0, 0, 0});
    }
    // Each order's day row is found once: its sales and the cost of its lines count there.
    std::unordered_map<std::int64_t, OrderSlot> slots;
    slots.reserve(orders.size());
    for (const auto& o : orders) {
        const auto day = days.find(o.local_date);
        slots.emplace(o.id, OrderSlot{day == days.end() ? nullptr : &day->second});
    }
    Breakdown channels, methods, cashiers;
    add_tenders(conn, range, slots, methods);

    // What each line cost: its consumption when the sale recorded any, else the catalog's cost
    // price, else nothing.
    std::map<std::int64_t, ProductTotals> products;
    std::int64_t cost_total = 0;
    for (const auto& [line, s] : sold) {
        const auto entry = catalog.find(line.product_id);
        std::int64_t cost = 0;
        if (entry != catalog.end())
            cost = checked_mul(entry->second.cost_price_cents, s.quantity, kOverflow);
        if (const auto used = consumption.find(line); used != consumption.end()) {
            cost = used->second;
        }
        if (const auto slot = slots.find(line.order_id); slot != slots.end() && slot->second.day)
            add_to(slot->second.day->cogs_cents, cost);
        auto [it, fresh] = products.try_emplace(line.product_id);
        auto& p = it->second;
        if (fresh) {
            if (entry != catalog.end()) {
                p.name = entry->second.name;
                p.category = entry->second.category;
            } else {
                p.name = "#" + std::to_string(line.product_id);
            }
        }
        add_to(p.quantity, s.quantity);
        add_to(p.sales_cents, s.sales_cents);
        add_to(p.cost_cents, cost);
        add_to(cost_total, cost);
    }

    ProfitReportDto report;
    report.from = std::string(from);
    report.to = std::string(to);
    report.cogs_cents = checked_sub(
        cost_total, returns_inventory_value(conn, range.start_utc, range.end_utc), kOverflow);

    for (const auto& [id, p] : products) {
        const auto profit = checked_sub(p.sales_cents, p.cost_cents, kOverflow);
        report.products.push_back({id, p.name, p.category, p.quantity, p.sales_cents, p.cost_cents,
                                   profit, p.cost_cents > 0, ""});
        if (p.cost_cents <= 0) ++report.products_without_cost;
    }
    std::stable_sort(report.products.begin(), report.products.end(),
                     [](const auto& a, const auto& b) { return a.sales_cents > b.sales_cents; });

    report.by_hour = hour_rows();
    std::int64_t total_sum = 0;
    for (const auto& o : orders) {
        const auto& slot = slots.at(o.id);
        if (slot.day) {
            add_to(slot.day->orders, 1);
            add_to(slot.day->net_sales_cents, o.total_cents);
        }
        auto& hour =
            report.by_hour[static_cast<std::size_t>(std::clamp<std::int64_t>(o.local_hour, 0, 23))];
        add_to(hour.orders, 1);
        add_to(hour.amount_cents, o.total_cents);
        add_to_breakdown(channels, o.channel, channel_label(o.channel), o.total_cents);
        if (!slot.tendered) {
            add_to_breakdown(methods, o.payment_method, payment_method_label(o.payment_method),
                             o.total_cents);
        }
        add_to(report.gross_sales_cents, o.subtotal_cents);
        add_to(report.discounts_cents, o.discount_cents);
        add_to(total_sum, o.total_cents);
        add_to_breakdown(cashiers, o.cashier, o.cashier, o.total_cents);
    }
    report.orders_count = static_cast<std::int64_t>(orders.size());

    // Refunds count on the day of the return, whatever the day of the order.
    {
        auto st = period_statement(conn, kRefunds, range, &modifier);
        while (st.step()) {
            const auto amount = db::column_int64(st, 1);
            if (!st.is_null(0)) {
                if (const auto day = days.find(db::column_text(st, 0)); day != days.end()) {
                    day->second.net_sales_cents =
                        checked_sub(day->second.net_sales_cents, amount, kOverflow);
                }
            }
            add_to(report.refunds_cents, amount);
        }
    }

    report.expenses_by_category = read_expenses(conn, range, report.expenses_cents);
    report.payroll_cents = scalar_sum(conn, kPayroll, range);
    report.waste_cents = checked_add(scalar_sum(conn, kMaterialWaste, range),
                                     scalar_sum(conn, kProductWaste, range), kOverflow);
    report.stocktake_shortage_cents =
        checked_add(scalar_sum(conn, kProductStocktake, range),
                    scalar_sum(conn, kMaterialStocktake, range), kOverflow);
    report.purchases_received_cents = scalar_sum(conn, kPurchasesReceived, range);
    report.supplier_payments_cents = scalar_sum(conn, kSupplierPayments, range);
    report.shifts = read_shifts(conn, range);

    for (auto& [date, row] : days) report.by_day.push_back(std::move(row));
    report.by_channel = sorted_breakdown(channels);
    report.by_payment = sorted_breakdown(methods);
    report.by_cashier = sorted_breakdown(cashiers);
    report.net_sales_cents = checked_sub(total_sum, report.refunds_cents, kOverflow);
    report.average_ticket_cents = report.orders_count == 0 ? 0 : total_sum / report.orders_count;
    report.gross_profit_cents = checked_sub(report.net_sales_cents, report.cogs_cents, kOverflow);
    std::int64_t costs = report.expenses_cents;
    add_to(costs, report.payroll_cents);
    add_to(costs, report.waste_cents);
    add_to(costs, report.stocktake_shortage_cents);
    report.net_profit_cents = checked_sub(report.gross_profit_cents, costs, kOverflow);
    return report;
}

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
    return report;
}

}  // namespace reports
