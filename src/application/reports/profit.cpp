#include "application/reports/profit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/order_rows.hpp"
#include "application/reports/period.hpp"
#include "core/app_error.hpp"
#include "core/sqlite_time.hpp"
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
#define REPORT_COMPLETED_ORDERS \
    "o.order_status = 'COMPLETED' AND datetime(o.created_at) >= ?1 AND datetime(o.created_at) < ?2"
#define REPORT_IN_PERIOD(column) "datetime(" column ") >= ?1 AND datetime(" column ") < ?2"

// The period's orders and what hangs on them are read by queries that all give their rows
// grouped by order and in one sequence, the orders' instant and then their id: the builder walks
// them side by side, so an order's payments, lines and consumption are at hand with the order
// itself and no map over the period's orders is built. On a year of orders those maps cost more
// than the reading.
#define REPORT_ORDER_SEQUENCE " ORDER BY datetime(o.created_at), o.id"

// The local time as one text ("%Y-%m-%d %H"): its day and hour are read from it.
constexpr std::string_view kOrders =
    "SELECT o.id, substr(datetime(o.created_at, ?3), 1, 13), o.order_channel, o.payment_method, "
    "COALESCE(u.full_name, '—'), o.subtotal_cents, o.discount_cents, o.total_cents "
    "FROM orders o LEFT JOIN users u ON u.id = o.cashier_id "
    "WHERE " REPORT_COMPLETED_ORDERS REPORT_ORDER_SEQUENCE;

constexpr std::string_view kPayments =
    "SELECT o.id, p.payment_method, p.amount_cents FROM payments p "
    "JOIN orders o ON o.id = p.order_id WHERE " REPORT_COMPLETED_ORDERS REPORT_ORDER_SEQUENCE;

// Lines and consumption are summed per order and product in memory, one order at a time.
constexpr std::string_view kSoldLines =
    "SELECT o.id, oi.product_id, oi.quantity, oi.line_total_cents FROM order_items oi "
    "JOIN orders o ON o.id = oi.order_id WHERE " REPORT_COMPLETED_ORDERS REPORT_ORDER_SEQUENCE;

// What the sales consumed, per order line: raw materials through recipes (read through the
// sale-consumption index, which holds nothing else) and tracked products.
constexpr std::string_view kMaterialConsumption =
    "SELECT o.id, m.product_id, ABS(m.total_cost_cents) FROM raw_material_movements m "
    "JOIN orders o ON m.reference_id = CAST(o.id AS TEXT) "
    "WHERE m.reference_type = 'ORDER' AND m.movement_type = 'SALE_CONSUMPTION' "
    "AND m.product_id IS NOT NULL AND " REPORT_COMPLETED_ORDERS REPORT_ORDER_SEQUENCE;
constexpr std::string_view kProductConsumption =
    "SELECT o.id, m.product_id, -m.quantity_delta * m.unit_cost_cents "
    "FROM inventory_movements m JOIN orders o ON m.reference_id = CAST(o.id AS TEXT) "
    "WHERE m.reference_type = 'ORDER' AND m.movement_type = 'SALE' "
    "AND " REPORT_COMPLETED_ORDERS REPORT_ORDER_SEQUENCE;

#undef REPORT_ORDER_SEQUENCE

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

struct CatalogEntry {
    std::string name;
    std::string category;
    std::int64_t cost_price_cents = 0;
};

using Catalog = std::unordered_map<std::int64_t, CatalogEntry>;

struct ProductTotals {
    std::string name;
    std::string category;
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

// One of the queries in the orders' sequence, its first column the order id: the rows of one
// order are taken while the walk is at that order.
class OrderRows {
public:
    OrderRows(db::Connection& conn, std::string_view sql, const ReportRange& range,
              const std::string* modifier = nullptr)
        : st_(period_statement(conn, sql, range, modifier)) {
        next();
    }

    // The next row, when it belongs to the order `id`.
    db::Statement* of(std::int64_t id) { return live_ && order_ == id ? &st_ : nullptr; }
    db::Statement* current() { return live_ ? &st_ : nullptr; }
    void next() {
        live_ = st_.step();
        if (live_) order_ = db::column_int64(st_, 0);
    }
    // Every row was taken: all the queries read the same orders in the same sequence, so a row
    // left over means a walk went wrong, and the report would be missing it.
    void expect_done() const {
        if (live_) {
            throw core::AppError::Database(
                std::string("Profit report rows out of the orders' sequence"));
        }
    }

private:
    db::Statement st_;
    bool live_ = false;
    std::int64_t order_ = 0;
};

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

// The hour of a local time text "%Y-%m-%d %H".
std::int64_t hour_of(std::string_view local) {
    if (local.size() < 13) return 0;
    return (local[11] - '0') * 10 + (local[12] - '0');
}

OrderProduct* find_product(std::vector<OrderProduct>& products, std::int64_t product_id) {
    for (auto& p : products) {
        if (p.product_id == product_id) return &p;
    }
    return nullptr;
}

// The order's consumption rows of one query, added to its products; rows of a product the order
// did not sell count nowhere.
void take_consumption(OrderRows& rows, std::int64_t order_id, std::vector<OrderProduct>& products) {
    while (auto* st = rows.of(order_id)) {
        if (auto* p = find_product(products, db::column_int64(*st, 1))) {
            add_to(p->consumed_cents, db::column_int64(*st, 2));
            p->consumed = true;
        }
        rows.next();
    }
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

// What the completed orders of one stretch of the period add to the report.
struct OrderTotals {
    std::map<std::string, ReportDayRowDto, std::less<>> days;  // the local days orders fell on
    std::vector<ReportBreakdownRowDto> hours = hour_rows();
    Breakdown channels, methods, cashiers;
    std::map<std::int64_t, ProductTotals> products;
    std::int64_t orders = 0;
    std::int64_t gross_sales_cents = 0;
    std::int64_t discounts_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t cost_cents = 0;
};

OrderTotals add_up_orders(db::Connection& conn, const ReportRange& range,
                          const std::string& modifier, const Catalog& catalog) {
    OrderTotals t;
    // Every statement is stepped before the first is done, so all of them read one state of the
    // file.
    OrderRows orders(conn, kOrders, range, &modifier);
    OrderRows tenders(conn, kPayments, range);
    OrderRows lines(conn, kSoldLines, range);
    OrderRows materials(conn, kMaterialConsumption, range);
    OrderRows tracked(conn, kProductConsumption, range);

    // Orders come in time order, so one day's orders follow each other: its row is looked up
    // when the day changes.
    std::string day_key;
    ReportDayRowDto* day = nullptr;
    std::vector<OrderProduct> sold;
    for (; auto* o = orders.current(); orders.next()) {
        const auto id = db::column_int64(*o, 0);
        const auto local = db::column_text_view(*o, 1);
        if (const auto date = local.substr(0, 10); date != day_key) {
            day_key = date;
            day = &t.days.try_emplace(day_key, ReportDayRowDto{day_key, 0, 0, 0}).first->second;
        }
        const auto total = db::column_int64(*o, 7);
        add_to(day->orders, 1);
        add_to(day->net_sales_cents, total);
        auto& hour =
            t.hours[static_cast<std::size_t>(std::clamp<std::int64_t>(hour_of(local), 0, 23))];
        add_to(hour.orders, 1);
        add_to(hour.amount_cents, total);
        const auto channel = db::column_text_view(*o, 2);
        add_to_breakdown(t.channels, channel, channel_label(channel), total);

        // Its tenders each count under their own method; without any, its own method counts.
        bool tendered = false;
        for (; auto* tender = tenders.of(id); tenders.next()) {
            const auto method = db::column_text_view(*tender, 1);
            add_to_breakdown(t.methods, method, payment_method_label(method),
                             db::column_int64(*tender, 2));
            tendered = true;
        }
        if (!tendered) {
            const auto method = db::column_text_view(*o, 3);
            add_to_breakdown(t.methods, method, payment_method_label(method), total);
        }
        add_to(t.gross_sales_cents, db::column_int64(*o, 5));
        add_to(t.discounts_cents, db::column_int64(*o, 6));
        add_to(t.total_cents, total);
        const auto cashier = db::column_text_view(*o, 4);
        add_to_breakdown(t.cashiers, cashier, cashier, total);
        add_to(t.orders, 1);

        sold.clear();
        for (; auto* l = lines.of(id); lines.next()) {
            const auto product_id = db::column_int64(*l, 1);
            auto* p = find_product(sold, product_id);
            if (!p) p = &sold.emplace_back(OrderProduct{.product_id = product_id});
            add_to(p->quantity, db::column_int64(*l, 2));
            add_to(p->sales_cents, db::column_int64(*l, 3));
        }
        take_consumption(materials, id, sold);
        take_consumption(tracked, id, sold);

        // What each product of the order cost: its consumption when the sale recorded any, else
        // the catalog's cost price, else nothing.
        for (const auto& s : sold) {
            const auto entry = catalog.find(s.product_id);
            std::int64_t cost = 0;
            if (s.consumed) {
                cost = s.consumed_cents;
            } else if (entry != catalog.end()) {
                cost = checked_mul(entry->second.cost_price_cents, s.quantity, kOverflow);
            }
            add_to(day->cogs_cents, cost);
            auto [it, fresh] = t.products.try_emplace(s.product_id);
            auto& p = it->second;
            if (fresh) {
                if (entry != catalog.end()) {
                    p.name = entry->second.name;
                    p.category = entry->second.category;
                } else {
                    p.name = "#" + std::to_string(s.product_id);
                }
            }
            add_to(p.quantity, s.quantity);
            add_to(p.sales_cents, s.sales_cents);
            add_to(p.cost_cents, cost);
            add_to(t.cost_cents, cost);
        }
    }
    for (const auto* rows : {&tenders, &lines, &materials, &tracked}) rows->expect_done();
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
    add_rows(into.days, from.days, [](ReportDayRowDto& to, const ReportDayRowDto& row) {
        add_to(to.orders, row.orders);
        add_to(to.net_sales_cents, row.net_sales_cents);
        add_to(to.cogs_cents, row.cogs_cents);
    });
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

// A long period is read in stretches of whole days side by side, each on a read-only connection
// of its own (the first on the caller's), and their totals added up: on a machine with cores to
// spare a year then takes a fraction of the time one walk takes. The readers are borrowed from
// those the process keeps open, so a report finds their caches warm from the last one. The caller
// holds the database lock throughout, so no write falls between the stretches' reads. Without a
// file to open a second connection on, or when one does not open, the whole period is one walk.
OrderTotals add_up_period(db::Connection& conn, const ReportRange& range,
                          std::int32_t utc_offset_seconds, const std::string& modifier,
                          const Catalog& catalog) {
    const std::int64_t days = (range.to - range.from).count() + 1;
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t stretches =
        std::clamp<std::int64_t>(days / kDaysPerStretch, 1, std::min(kMaxStretches, cores));
    std::vector<connection::Reader> readers;
    for (std::int64_t i = 1; i < stretches; ++i) {
        auto reader = connection::borrow_reader(conn);
        if (!reader) return add_up_orders(conn, range, modifier, catalog);
        readers.push_back(std::move(reader));
    }
    if (readers.empty()) return add_up_orders(conn, range, modifier, catalog);

    std::vector<ReportRange> parts;
    for (std::int64_t i = 0; i < stretches; ++i) {
        const auto first = range.from + std::chrono::days{days * i / stretches};
        const auto last = range.from + std::chrono::days{days * (i + 1) / stretches - 1};
        parts.push_back(parse_date_range(day_text(first), day_text(last), utc_offset_seconds));
    }
    std::vector<OrderTotals> totals(parts.size());
    std::vector<std::exception_ptr> failures(parts.size());
    const auto walk = [&](db::Connection& c, std::size_t i) {
        try {
            totals[i] = add_up_orders(c, parts[i], modifier, catalog);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            workers.emplace_back([&, i] { walk(*readers[i - 1], i); });
        }
        walk(conn, 0);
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

std::int64_t returns_inventory_value(db::Connection& conn, const std::string& start_utc,
                                     const std::string& end_utc) {
    return checked_add(scalar_sum(conn, kReturnedProducts, start_utc, end_utc),
                       scalar_sum(conn, kReturnedMaterials, start_utc, end_utc), kOverflow);
}

ProfitReportDto build_profit_report(db::Connection& conn, std::string_view from,
                                    std::string_view to, std::int32_t utc_offset_seconds) {
    const auto range = parse_date_range(from, to, utc_offset_seconds);
    const auto modifier = time_text::sqlite_offset_modifier(utc_offset_seconds);
    const auto catalog = read_catalog(conn);
    auto t = add_up_period(conn, range, utc_offset_seconds, modifier, catalog);

    // Every day of the period has its row, with or without orders.
    std::map<std::string, ReportDayRowDto, std::less<>> days;
    for (auto d = range.from; d <= range.to; d += std::chrono::days{1}) {
        auto text = day_text(d);
        days.emplace(text, ReportDayRowDto{text, 0, 0, 0});
    }
    for (auto& [date, row] : t.days) {
        if (const auto day = days.find(date); day != days.end()) day->second = std::move(row);
    }

    ProfitReportDto report;
    report.from = std::string(from);
    report.to = std::string(to);
    report.by_hour = std::move(t.hours);
    report.orders_count = t.orders;
    report.gross_sales_cents = t.gross_sales_cents;
    report.discounts_cents = t.discounts_cents;
    report.cogs_cents = checked_sub(
        t.cost_cents, returns_inventory_value(conn, range.start_utc, range.end_utc), kOverflow);
    for (const auto& [id, p] : t.products) {
        const auto profit = checked_sub(p.sales_cents, p.cost_cents, kOverflow);
        report.products.push_back({id, p.name, p.category, p.quantity, p.sales_cents, p.cost_cents,
                                   profit, p.cost_cents > 0, ""});
        if (p.cost_cents <= 0) ++report.products_without_cost;
    }
    std::stable_sort(report.products.begin(), report.products.end(),
                     [](const auto& a, const auto& b) { return a.sales_cents > b.sales_cents; });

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
    report.by_channel = sorted_breakdown(t.channels);
    report.by_payment = sorted_breakdown(t.methods);
    report.by_cashier = sorted_breakdown(t.cashiers);
    report.net_sales_cents = checked_sub(t.total_cents, report.refunds_cents, kOverflow);
    report.average_ticket_cents =
        report.orders_count == 0 ? 0 : t.total_cents / report.orders_count;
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
