// After the sale, in a file holding a year of trading (110,000 counter sales of 5 lines each
// with their tenders, drawer pay-ins and stock movements): a cash return of 2 lines of a 5-line
// sale through the service, beside a bare transaction writing the same rows, each with 2,000
// and with 20,000 earlier returns stored; and the sales history of 50 orders, beside the bare
// query of the same rows. Every run takes back what it wrote (rows, stock, the sales' states),
// so the benches leave the file as they found it in whatever order they run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/checkout/recent_sales.hpp"
#include "application/returns/process.hpp"
#include "application/returns/records.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "same_rows.hpp"
#include "support/db_file.hpp"

namespace {

// Earlier returns stay on the older half of the sales: a run returns the newest.
const std::int64_t kSales = bench::sized<std::int64_t>(110'000, 2'000);
// The year's shifts, one a day; the last is the open one, whose drawer pays the runs' refunds
// (on small data a few shifts, so that it holds enough cash).
const std::int64_t kShift = bench::sized<std::int64_t>(365, 5);
const std::int64_t kFewReturns = bench::sized<std::int64_t>(2'000, 20);
const std::int64_t kManyReturns = bench::sized<std::int64_t>(20'000, 200);
constexpr int kLinesPerSale = 5;
// Iterations of a run: each adds a return of 2 lines to the stored ones.
constexpr int kReturnsPerRun = 300;

void seed_year(db::Connection& conn) {
    db::Transaction tx(conn);
    conn.exec(fmt::format(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
INSERT INTO categories (id, name) VALUES (1, 'Drinks');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products})
INSERT INTO products (id, category_id, name, selling_price_cents, cost_price_cents, stock,
                      track_inventory, is_active, low_stock_threshold, search_token)
SELECT i, 1, 'Product ' || i, 1000, 300, 1000000, i % 2, 1, 0, 'product ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {materials})
INSERT INTO raw_materials (id, sku, name, category, base_unit, current_stock_milli,
                           cost_per_base_unit_milli_cents, is_active, minimum_threshold_milli,
                           search_token)
SELECT i, 'RM-' || i, 'Material ' || i, 'DAIRY', 'ML', 1000000000, 25000, 1, 0, 'm' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products} / 2)
INSERT INTO product_recipes (id, product_id) SELECT i, i * 2 FROM n;
INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli)
SELECT id, 1 + id % {materials}, 200000 FROM product_recipes;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {shifts})
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, status)
SELECT i, 1, datetime('2025-01-01', '+' || i || ' days', '+8 hours'),
       CASE WHEN i < {shifts} THEN datetime('2025-01-01', '+' || i || ' days', '+20 hours') END,
       50000, CASE WHEN i = {shifts} THEN 'OPEN' ELSE 'CLOSED' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {sales})
INSERT INTO orders (id, order_number, shift_id, cashier_id, order_type, order_channel,
                    order_status, subtotal_cents, total_cents, payment_method, payment_status,
                    status, created_at, updated_at, shift_seq)
SELECT i, 'ORD-' || i, 1 + (i * {shifts}) / ({sales} + 1), 1, 'COUNTER', 'COUNTER', 'COMPLETED', 10000,
       10000, 'CASH', 'PAID', 'PAID', '2025-06-01T10:00:00+00:00', '2025-06-01T10:00:00+00:00',
       i FROM n;
WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < {lines} - 1)
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents,
                         discount_cents)
SELECT o.id, 1 + (o.id + k.j) % {products}, 1000, 2, 2000, 0 FROM orders o, k ORDER BY o.id, k.j;
INSERT INTO payments (order_id, shift_id, payment_method, amount_cents, created_at)
SELECT id, shift_id, 'CASH', total_cents, created_at FROM orders;
INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by,
                                   created_at)
SELECT shift_id, 'PAY_IN', total_cents, 'Sale #' || order_number, 1, created_at FROM orders;
INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, balance_after,
                                 unit_cost_cents, reference_type, reference_id, user_id, created_at)
SELECT oi.product_id, 'SALE', -SUM(oi.quantity), 1000000, 300, 'ORDER', CAST(oi.order_id AS TEXT),
       1, '2025-06-01 10:00:00'
FROM order_items oi JOIN products p ON p.id = oi.product_id
WHERE p.track_inventory = 1 GROUP BY oi.order_id, oi.product_id;
INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, movement_type,
                                    quantity_delta_milli, balance_after_milli,
                                    unit_cost_milli_cents, total_cost_cents, reference_type,
                                    reference_id, user_id, created_at, order_item_id)
SELECT ri.raw_material_id, r.id, oi.product_id, 'SALE_CONSUMPTION', -SUM(ri.quantity_milli * oi.quantity),
       1000000000, 25000, 0, 'ORDER', CAST(oi.order_id AS TEXT), 1, '2025-06-01 10:00:00', oi.id
FROM order_items oi JOIN product_recipes r ON r.product_id = oi.product_id
JOIN product_recipe_items ri ON ri.recipe_id = r.id GROUP BY oi.id, ri.raw_material_id;
)sql",
                          fmt::arg("products", 60), fmt::arg("materials", 40),
                          fmt::arg("shifts", kShift), fmt::arg("sales", kSales),
                          fmt::arg("lines", kLinesPerSale)));
    tx.commit();
}

// Earlier returns of one line each, on every fifth sale from the oldest: `n` of them at least.
void keep_earlier_returns(db::Connection& conn, std::int64_t n) {
    db::Transaction tx(conn);
    const std::int64_t have =
        db::query_value<std::int64_t>(conn, "SELECT COUNT(*) FROM returns WHERE reason = 'old'")
            .value_or(0);
    db::run(conn,
            "WITH RECURSIVE n(i) AS (SELECT ?1 + 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
            "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, "
            "refund_method, reason, created_at) "
            "SELECT i * 5, 1 + (i * 5 * ?3) / (?4 + 1), 1, 1000, 'CASH', 'old', "
            "'2025-06-01T11:00:00+00:00' FROM n WHERE i <= ?2",
            have, n, kShift, kSales);
    db::run(conn,
            "INSERT INTO return_items (return_id, order_item_id, product_id, quantity, "
            "unit_price_cents, refund_total_cents) "
            "SELECT r.id, oi.id, oi.product_id, 1, 1000, 1000 FROM returns r "
            "JOIN order_items oi ON oi.id = (SELECT MIN(id) FROM order_items WHERE order_id = "
            "r.order_id) WHERE r.id > (SELECT COALESCE(MAX(return_id), 0) FROM return_items)");
    tx.commit();
}

// The tables a return writes rows into.
constexpr const char* kWritten[] = {"returns",
                                    "return_items",
                                    "inventory_movements",
                                    "raw_material_movements",
                                    "cash_drawer_movements",
                                    "audit_logs"};

// What one run wrote, taken back when the run ends: the sales it returned are paid again, the
// stock it raised is lowered by the same, and its rows (with their id counters) are gone.
class TakenBack {
public:
    explicit TakenBack(db::Connection& conn) : conn_(conn) {
        for (const char* table : kWritten) {
            marks_.push_back(db::query_value<std::int64_t>(
                                 conn, std::string("SELECT COALESCE(MAX(id), 0) FROM ") + table)
                                 .value_or(0));
        }
    }
    TakenBack(const TakenBack&) = delete;
    TakenBack& operator=(const TakenBack&) = delete;
    ~TakenBack() {
        try {
            db::Transaction tx(conn_);
            db::run(conn_,
                    "UPDATE orders SET payment_status = 'PAID', status = 'PAID', updated_at = "
                    "created_at WHERE id IN (SELECT order_id FROM returns WHERE id > ?1)",
                    marks_[0]);
            db::run(conn_,
                    "UPDATE products SET stock = stock - (SELECT SUM(m.quantity_delta) FROM "
                    "inventory_movements m WHERE m.id > ?1 AND m.product_id = products.id) "
                    "WHERE id IN (SELECT product_id FROM inventory_movements WHERE id > ?1)",
                    marks_[2]);
            db::run(conn_,
                    "UPDATE raw_materials SET current_stock_milli = current_stock_milli - "
                    "(SELECT SUM(m.quantity_delta_milli) FROM raw_material_movements m WHERE "
                    "m.id > ?1 AND m.raw_material_id = raw_materials.id) WHERE id IN (SELECT "
                    "raw_material_id FROM raw_material_movements WHERE id > ?1)",
                    marks_[3]);
            for (std::size_t i = std::size(kWritten); i-- > 0;) {
                const std::string table = kWritten[i];
                db::run(conn_, "DELETE FROM " + table + " WHERE id > ?1", marks_[i]);
                db::run(conn_, "UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2", marks_[i],
                        table);
            }
            tx.commit();
        } catch (const core::AppError& e) {
            std::fprintf(stderr, "the run's rows could not be taken back: %s\n",
                         std::string(e.message()).c_str());
        }
    }

private:
    db::Connection& conn_;
    std::vector<std::int64_t> marks_;
};

struct YearFile {
    YearFile() {
        seed_year(*file.conn);
        cashier = file.caller(1);
        ok = db::query_value<std::int64_t>(*file.conn, "SELECT COUNT(*) FROM order_items") ==
             kSales * kLinesPerSale;
        keep_earlier_returns(*file.conn, kFewReturns);
        file.conn->exec("ANALYZE;");
    }
    test_support::DbFile file;
    auth::SessionUser cashier;
    bool ok = false;
    std::int64_t next_order = kSales;  // returned newest first, one sale per iteration
};

// A run on the year file with `earlier` returns stored before it (the seed's 2,000 and more):
// it starts from the newest sale and takes back what it wrote when it ends.
struct Run {
    Run(YearFile& f, std::int64_t earlier) : taken_back(*f.file.conn) {
        keep_earlier_returns(*f.file.conn, earlier);
        f.next_order = kSales;
    }
    TakenBack taken_back;  // the earlier returns added for the run go with it
};

YearFile& year() {
    static YearFile f;
    return f;
}

// A line of a sale, with what its stock is known by in the seed: a tracked product, or a
// product made by a recipe of one material.
struct SaleLine {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    bool tracked = false;
    std::optional<std::int64_t> recipe_id{};
    std::optional<std::int64_t> material_id{};
};

struct Sale {
    std::int64_t order_id = 0;
    std::string order_number{};
    std::vector<SaleLine> lines{};  // the two returned
};

// The next sale not returned yet.
Sale take_sale(YearFile& f) {
    Sale sale{.order_id = f.next_order--};
    auto st = f.file.conn->cached(
        "SELECT oi.id, oi.product_id, p.track_inventory, r.id, ri.raw_material_id, "
        "o.order_number FROM order_items oi JOIN orders o ON o.id = oi.order_id "
        "JOIN products p ON p.id = oi.product_id "
        "LEFT JOIN product_recipes r ON r.product_id = oi.product_id "
        "LEFT JOIN product_recipe_items ri ON ri.recipe_id = r.id "
        "WHERE oi.order_id = ?1 ORDER BY oi.id LIMIT 2");
    st.bind(1, sale.order_id);
    while (st.step()) {
        sale.lines.push_back({.id = st.get_int(0),
                              .product_id = st.get_int(1),
                              .tracked = st.get_int(2) != 0,
                              .recipe_id = db::column_opt_int64(st, 3),
                              .material_id = db::column_opt_int64(st, 4)});
        sale.order_number = st.get_text(5);
    }
    return sale;
}

// The same, read outside the timing.
Sale next_sale(benchmark::State& state, YearFile& f) {
    state.PauseTiming();
    return take_sale(f);
}

// One unit of each of the sale's two lines back, in cash.
returns::ProcessReturnDto return_of(const Sale& sale) {
    returns::ProcessReturnDto input{
        .order_id = sale.order_id, .refund_method = "CASH", .reason = "x"};
    for (const auto& line : sale.lines) {
        input.items.push_back(
            {.order_item_id = line.id, .product_id = line.product_id, .quantity = 1});
    }
    return input;
}

void BM_ProcessReturnTwoOfFiveLines(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded");
    auto& conn = *f.file.conn;
    Run run(f, state.range(0));
    for (auto _ : state) {
        const auto input = return_of(next_sale(state, f));
        state.ResumeTiming();
        try {
            benchmark::DoNotOptimize(returns::process_return(conn, f.cashier, input));
        } catch (const core::AppError& e) {
            state.SkipWithError(std::string(e.message()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
GUARDED_BENCHMARK(BM_ProcessReturnTwoOfFiveLines)
    ->ArgName("earlier")
    ->Arg(kFewReturns)
    ->Arg(kManyReturns)
    ->Iterations(kReturnsPerRun)
    ->Unit(benchmark::kMicrosecond);

// The rows the service writes for the same return, with the values it stores (its notes,
// reasons and details as long, the stock each movement leaves, its links between rows) and
// nothing else: no checks, no pricing, no reads but what the writes return. Half of each line's
// two units, and of the material its recipe took for them, goes back.
void write_bare_return(db::Connection& conn, const Sale& sale) {
    const std::string time = time_text::now_utc_rfc3339();
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, "
            "refund_method, reason, created_at) VALUES (?1, ?2, 1, 2000, 'CASH', 'x', ?3)",
            sale.order_id, kShift, time);
    const std::int64_t return_id = conn.last_insert_rowid();
    const std::string ref = std::to_string(return_id);
    const std::string notes = fmt::format("Return for order #{} (x)", sale.order_number);
    for (const auto& line : sale.lines) {
        db::run(conn,
                "INSERT INTO return_items (return_id, order_item_id, product_id, quantity, "
                "unit_price_cents, refund_total_cents) VALUES (?1, ?2, ?3, 1, 1000, 1000)",
                return_id, line.id, line.product_id);
    }
    for (const auto& line : sale.lines) {
        if (!line.tracked) continue;
        const std::int64_t balance = *db::query_value<std::int64_t>(
            conn, "UPDATE products SET stock = stock + 1 WHERE id = ?1 RETURNING stock",
            line.product_id);
        db::run(conn,
                "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
                "balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, "
                "created_at) VALUES (?1, 'RETURN', 1, ?2, 300, 'INVOICE_RETURN', ?3, ?4, 1, ?5)",
                line.product_id, balance, ref, notes, time);
    }
    for (const auto& line : sale.lines) {
        if (!line.material_id) continue;
        const std::int64_t balance = *db::query_value<std::int64_t>(
            conn,
            "UPDATE raw_materials SET current_stock_milli = current_stock_milli + 200000, "
            "updated_at = datetime('now') WHERE id = ?1 RETURNING current_stock_milli",
            *line.material_id);
        db::run(conn,
                "INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, "
                "movement_type, quantity_delta_milli, balance_after_milli, "
                "unit_cost_milli_cents, total_cost_cents, reference_type, reference_id, notes, "
                "user_id, created_at) VALUES (?1, ?2, ?3, 'RETURN', 200000, ?4, 25000, 5000, "
                "'INVOICE_RETURN', ?5, ?6, 1, ?7)",
                *line.material_id, line.recipe_id, line.product_id, balance, ref, notes, time);
    }
    db::run(conn,
            "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, "
            "reason, authorized_by, created_at) VALUES (?1, 'CASH_RETURN', 2000, ?2, 1, ?3)",
            kShift, fmt::format("Return #{} for sale #{}", return_id, sale.order_number), time);
    db::run(conn,
            "UPDATE orders SET payment_status = 'PARTIALLY_REFUNDED', status = "
            "'PARTIALLY_REFUNDED', updated_at = ?2 WHERE id = ?1",
            sale.order_id, time);
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (1, 'RETURN_PROCESSED', 'order', ?1, ?2, ?3)",
            std::to_string(sale.order_id),
            fmt::format(R"({{"returnId":{},"orderId":{},"orderNumber":"{}",)"
                        R"("refundAmountCents":2000,"method":"CASH","reason":"x"}})",
                        return_id, sale.order_id, sale.order_number),
            time);
    tx.commit();
}

// Whether write_bare_return writes the rows the service writes; otherwise the run stops with how
// they differ. Returns one sale each way, in the caller's run, which takes both back.
bool floor_writes_alike(benchmark::State& state, YearFile& f) {
    auto& conn = *f.file.conn;
    const auto input = return_of(take_sale(f));
    const Sale sale = take_sale(f);
    return bench::floor_writes_alike(
        state, conn, "process_return", [&] { returns::process_return(conn, f.cashier, input); },
        "the bare return", [&] { write_bare_return(conn, sale); });
}

void BM_BareReturnTransaction(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded");
    auto& conn = *f.file.conn;
    Run run(f, state.range(0));
    if (!floor_writes_alike(state, f)) return;
    for (auto _ : state) {
        const Sale sale = next_sale(state, f);
        state.ResumeTiming();
        try {
            write_bare_return(conn, sale);
        } catch (const core::AppError& e) {
            state.SkipWithError(std::string(e.message()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
GUARDED_BENCHMARK(BM_BareReturnTransaction)
    ->ArgName("earlier")
    ->Arg(kFewReturns)
    ->Arg(kManyReturns)
    ->Iterations(kReturnsPerRun)
    ->Unit(benchmark::kMicrosecond);

void BM_ListRecentSales(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded");
    for (auto _ : state) {
        benchmark::DoNotOptimize(checkout::list_recent_sales(*f.file.conn, 50));
    }
}
GUARDED_BENCHMARK(BM_ListRecentSales)->Unit(benchmark::kMicrosecond);

void BM_BareRecentSalesQuery(benchmark::State& state) {
    auto& f = year();
    if (!f.ok) return state.SkipWithError("the year was not seeded");
    for (auto _ : state) {
        auto st = f.file.conn->cached(
            "SELECT o.id, o.order_number, o.shift_id, u.full_name, o.subtotal_cents, "
            "o.discount_cents, o.total_cents, o.status, o.created_at, "
            "(SELECT GROUP_CONCAT(p.payment_method, ', ') FROM payments p "
            "WHERE p.order_id = o.id), o.shift_seq "
            "FROM orders o JOIN users u ON u.id = o.cashier_id ORDER BY o.id DESC LIMIT 50");
        std::int64_t sum = 0;
        while (st.step()) sum += st.get_int(0) + static_cast<std::int64_t>(st.get_text(9).size());
        benchmark::DoNotOptimize(sum);
    }
}
GUARDED_BENCHMARK(BM_BareRecentSalesQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
