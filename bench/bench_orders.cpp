// The order path on a file that holds a year of orders (about 150,000): create_unified_order of
// a waiter's 5-line dine-in order whose products have recipes, and get_order_inbox with 50 open
// orders, both through the router as the page calls them, each beside the bare SQLite
// transaction or query of the same rows; and the table list of 20 tables, 50,000 of whose orders
// are long finished, beside the bare indexed query of their open orders. Each reports p50 and
// p95 of its iterations in microseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/orders/tables.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "support/router_harness.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"
#include "timed.hpp"

namespace {

// The year's orders, of which the newest stay open in the inbox, and the tables.
const int kYearOrders = bench::sized(150'000, 1'500);
constexpr int kOpenOrders = 50;
constexpr int kTables = 20;

struct YearFile {
    YearFile() {
        f.conn->exec("PRAGMA foreign_keys = OFF;");
        const std::int64_t waiter_id = f.add_user("waiter", "CASHIER");
        waiter = f.open_session(waiter_id);
        test_support::insert_shift(*f.conn, {.cashier_id = waiter_id});
        const auto category = test_support::seed_category(*f.conn);
        const auto milk = test_support::seed_material(*f.conn, {.stock_milli = 1'000'000'000'000});
        for (int i = 0; i < 5; ++i) {
            products.push_back(test_support::seed_product(*f.conn, category,
                                                          {.name = fmt::format("P{}", i),
                                                           .selling_price_cents = 1000 + 100 * i,
                                                           .track_inventory = false}));
            test_support::seed_recipe(*f.conn, products.back(), {{milk, 150'000}});
        }
        // A year of history, a few tables, and 50 orders still open in the inbox.
        f.conn->exec(fmt::format(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {tables})
INSERT INTO tables (table_number, qr_token) SELECT i, 'tbl_' || lower(hex(randomblob(16))) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {orders})
INSERT INTO orders (order_number, shift_id, cashier_id, table_id, order_type, order_channel,
                    subtotal_cents, total_cents, created_at, updated_at, client_request_id)
SELECT 'OLD-' || i, NULL, 1, CASE WHEN i % 3 = 0 THEN 1 + i % {tables} END,
       CASE WHEN i % 3 = 0 THEN 'DINE_IN' ELSE 'COUNTER' END,
       CASE WHEN i % 3 = 0 THEN 'TABLE_QR' ELSE 'COUNTER' END, 2000, 2000,
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i % 365) || ' days'),
       datetime('now'), 'old-' || i FROM n;
UPDATE orders SET order_status = 'PENDING', payment_status = 'PENDING', status = 'PENDING',
       created_at = datetime('now', '-' || id || ' minutes')
 WHERE id > {orders} - {open};
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
SELECT id, 1, 1000, 2, 2000 FROM orders;
UPDATE sequences SET current_value = {orders} + 10000 WHERE name = 'order_number';
COMMIT;
)sql",
                                 fmt::arg("tables", kTables), fmt::arg("orders", kYearOrders),
                                 fmt::arg("open", kOpenOrders)));
        f.conn->exec("PRAGMA foreign_keys = ON; ANALYZE;");
    }

    test_support::DbFile f;
    std::string waiter;
    std::vector<std::int64_t> products;
};

using bench::timed;

void BM_CreateUnifiedOrder(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    nlohmann::json items = nlohmann::json::array();
    for (const auto p : y.products) items.push_back({{"productId", p}, {"quantity", 1}});
    nlohmann::json args{{"sessionToken", y.waiter},
                        {"input",
                         {{"orderType", "DINE_IN"},
                          {"orderChannel", "TABLE_QR"},
                          {"tableId", 3},
                          {"items", items},
                          {"paymentMethod", "CASH"}}}};
    timed(state, [&](std::int64_t n) {
        args["input"]["clientRequestId"] = "bench-" + std::to_string(n);
        const auto r = router.call("create_unified_order", args);
        if (r.rejected || r.body.find("\"success\":true") == std::string::npos) {
            state.SkipWithError(r.body.c_str());
        }
    });
}
GUARDED_BENCHMARK(BM_CreateUnifiedOrder)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The rows a waiter's 5-line order writes, and nothing else.
void BM_BareOrderTransaction(benchmark::State& state) {
    YearFile y;
    auto& conn = *y.f.conn;
    timed(state, [&](std::int64_t n) {
        db::Transaction tx(conn);
        db::run(
            conn,
            "UPDATE sequences SET current_value = current_value + 1 WHERE name = 'order_number'");
        db::run(conn,
                "INSERT INTO orders (order_number, table_id, order_type, order_channel, "
                "order_status, subtotal_cents, total_cents, payment_status, status, source, "
                "created_at, updated_at, client_request_id, client_request_hash) VALUES (?1, 3, "
                "'DINE_IN', 'TABLE_QR', 'PENDING', 6000, 6000, 'PENDING', 'PENDING', "
                "'ONLINE_ORDER', datetime('now'), datetime('now'), ?1, ?1)",
                "BARE-" + std::to_string(n));
        const std::int64_t order = conn.last_insert_rowid();
        for (const auto product : y.products) {
            db::run(conn,
                    "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                    "line_total_cents, discount_cents) VALUES (?1, ?2, 1200, 1, 1200, 0)",
                    order, product);
        }
        db::run(conn,
                "UPDATE tables SET status = 'ACTIVE', updated_at = datetime('now') WHERE id = 3 "
                "AND status = 'AVAILABLE'");
        tx.commit();
    });
}
GUARDED_BENCHMARK(BM_BareOrderTransaction)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_GetOrderInbox(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    const nlohmann::json args{{"sessionToken", y.waiter}};
    timed(state, [&](std::int64_t) {
        const auto r = router.call("get_order_inbox", args);
        if (r.rejected || r.body.find("\"success\":true") == std::string::npos) {
            state.SkipWithError(r.body.c_str());
        }
    });
}
GUARDED_BENCHMARK(BM_GetOrderInbox)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The inbox's rows read bare: the same filter, join and order, each column stepped over.
void BM_BareInboxQuery(benchmark::State& state) {
    YearFile y;
    auto& conn = *y.f.conn;
    timed(state, [&](std::int64_t) {
        auto st = conn.cached(
            "SELECT o.id, o.order_number, o.order_type, t.table_number, (SELECT "
            "COALESCE(SUM(quantity), 0) FROM order_items WHERE order_id = o.id), o.created_at "
            "FROM orders o LEFT JOIN tables t ON o.table_id = t.id WHERE o.order_status IN "
            "('PENDING', 'ACCEPTED', 'PREPARING', 'READY') ORDER BY julianday(o.created_at), o.id");
        std::int64_t rows = 0;
        while (st.step()) rows += st.get_int(0) > 0;
        benchmark::DoNotOptimize(rows);
    });
}
GUARDED_BENCHMARK(BM_BareInboxQuery)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_ListTables(benchmark::State& state) {
    YearFile y;
    auto& conn = *y.f.conn;
    timed(state, [&](std::int64_t) { benchmark::DoNotOptimize(tables::list_tables(conn)); });
}
GUARDED_BENCHMARK(BM_ListTables)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The tables and, for each, the statuses of its open orders, read bare in one read transaction
// (as the list reads them).
void BM_BareTableQueries(benchmark::State& state) {
    YearFile y;
    auto& conn = *y.f.conn;
    timed(state, [&](std::int64_t) {
        const db::ReadTransaction reads(conn);
        std::vector<std::int64_t> ids;
        {
            auto st = conn.cached("SELECT id FROM tables ORDER BY id");
            while (st.step()) ids.push_back(st.get_int(0));
        }
        std::int64_t open = 0;
        for (const auto id : ids) {
            auto st = conn.cached(
                "SELECT order_status FROM orders WHERE table_id = ?1 AND order_status IN "
                "('PENDING', 'ACCEPTED', 'PREPARING', 'READY')");
            st.bind(1, id);
            while (st.step()) ++open;
        }
        benchmark::DoNotOptimize(open);
    });
}
GUARDED_BENCHMARK(BM_BareTableQueries)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
