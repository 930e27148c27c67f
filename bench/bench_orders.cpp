// The order path on a file that holds a year of orders (about 150,000): create_unified_order of
// a waiter's 5-line dine-in order whose products have recipes, and get_order_inbox with 50 open
// orders, both through the router as the page calls them, each beside the bare SQLite
// transaction or query of the same rows (the order also in turns with its bare rows, for the
// ratio, through the router and through the loopback bridge); and the table list of 20 tables,
// 50,000 of whose orders are long finished, beside the bare indexed query of their open orders.
// Each reports p50 and p95 of its iterations in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/orders/tables.hpp"
#include "bridge_client.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "same_rows.hpp"
#include "succeeded.hpp"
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

// The waiter's order as the page sends it; place_order gives each its own request key.
nlohmann::json order_args(const YearFile& y) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto p : y.products) items.push_back({{"productId", p}, {"quantity", 1}});
    return {{"sessionToken", y.waiter},
            {"input",
             {{"orderType", "DINE_IN"},
              {"orderChannel", "TABLE_QR"},
              {"tableId", 3},
              {"items", items},
              {"paymentMethod", "CASH"}}}};
}

// Places the order through the router; false, with the run stopped, when it is not created.
bool place_order(benchmark::State& state, test_support::FileRouter& router, nlohmann::json& args,
                 std::int64_t n) {
    args["input"]["clientRequestId"] = "bench-" + std::to_string(n);
    return bench::succeeded(state, router.call("create_unified_order", args));
}

void BM_CreateUnifiedOrder(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    nlohmann::json args = order_args(y);
    timed(state, [&](std::int64_t n) { place_order(state, router, args, n); });
}
GUARDED_BENCHMARK(BM_CreateUnifiedOrder)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The rows a waiter's 5-line order writes, and nothing else.
void write_bare_order(db::Connection& conn, const std::vector<std::int64_t>& products,
                      const std::string& key) {
    db::Transaction tx(conn);
    db::run(conn,
            "UPDATE sequences SET current_value = current_value + 1 WHERE name = 'order_number'");
    db::run(conn,
            "INSERT INTO orders (order_number, table_id, order_type, order_channel, "
            "order_status, subtotal_cents, total_cents, payment_status, status, source, "
            "created_at, updated_at, client_request_id, client_request_hash) VALUES (?1, 3, "
            "'DINE_IN', 'TABLE_QR', 'PENDING', 6000, 6000, 'PENDING', 'PENDING', "
            "'ONLINE_ORDER', datetime('now'), datetime('now'), ?1, ?2)",
            key, bench::kRequestHashText);
    const std::int64_t order = conn.last_insert_rowid();
    for (const auto product : products) {
        db::run(conn,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents, discount_cents) VALUES (?1, ?2, 1200, 1, 1200, 0)",
                order, product);
    }
    db::run(conn,
            "UPDATE tables SET status = 'ACTIVE', updated_at = datetime('now') WHERE id = 3 "
            "AND status = 'AVAILABLE'");
    tx.commit();
}

// Whether write_bare_order writes the rows the waiter's order writes; otherwise the run stops
// with how they differ. Makes one of each, after a first order has taken the table as every
// timed one finds it.
bool floor_writes_alike(benchmark::State& state, YearFile& y) {
    test_support::FileRouter router(y.f.db_path());
    nlohmann::json args = order_args(y);
    if (!place_order(state, router, args, -1)) return false;
    return bench::floor_writes_alike(
        state, *y.f.conn, "create_unified_order", [&] { place_order(state, router, args, 0); },
        "the bare order", [&] { write_bare_order(*y.f.conn, y.products, "bare-0"); });
}

void BM_BareOrderTransaction(benchmark::State& state) {
    YearFile y;
    if (!floor_writes_alike(state, y)) return;
    timed(state, [&](std::int64_t n) {
        write_bare_order(*y.f.conn, y.products, "BARE-" + std::to_string(n));
    });
}
GUARDED_BENCHMARK(BM_BareOrderTransaction)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The two above, in turns within one run on one file and one connection: this machine's disk
// flushes in a fraction of a millisecond for some seconds and in several milliseconds for the
// next, so the two measured seconds apart compare the disk's two paces rather than the order.
// Each iteration places an order (`place(n)`, false when it failed), writes the bare rows on
// the router's own connection (under its lock, as a job would), and makes the same way a call
// whose body does next to nothing (`floor()`: the thread diagnostics, a lock and a SELECT 1), in
// turns that change which goes first. It reports the p50 of each, the order's ratio to its bare
// rows, the p50 of the order's time less its bare rows' iteration by iteration (the disk's
// pace cancels), and the ratio with the call's own round trip (the wake-ups of the task, the
// job and the caller, which the frame asks for and bare rows on one thread never pay) taken
// off the order.
template <class Place, class Floor>
void beside_bare(benchmark::State& state, const YearFile& y, test_support::FileRouter& router,
                 Place&& place, Floor&& floor) {
    enum Step : std::size_t { order, bare, call_floor, kSteps };
    const auto t = bench::in_turns<kSteps>(
        state, CLOCK_THREAD_CPUTIME_ID, [](std::size_t) {},
        [&](std::size_t step, std::int64_t n) {
            if (step == order) return place(n);
            if (step == call_floor) return floor();
            write_bare_order(*router.state.db.lock(), y.products, "BARE-" + std::to_string(n));
            return true;
        });
    std::vector<double> extra_us;
    for (std::size_t i = 0; i < std::min(t.wall_us[order].size(), t.wall_us[bare].size()); ++i) {
        extra_us.push_back(t.wall_us[order][i] - t.wall_us[bare][i]);
    }
    const double order_p50 = bench::median(t.wall_us[order]);
    const double bare_p50 = bench::median(t.wall_us[bare]);
    const double floor_p50 = bench::median(t.wall_us[call_floor]);
    state.counters["p50_us"] = order_p50;
    state.counters["bare_p50_us"] = bare_p50;
    state.counters["call_floor_p50_us"] = floor_p50;
    state.counters["ratio_p50"] = order_p50 / bare_p50;
    state.counters["extra_p50_us"] = bench::median(std::move(extra_us));
    state.counters["ratio_less_call_floor_p50"] = (order_p50 - floor_p50) / bare_p50;
}

void BM_CreateUnifiedOrderBesideBare(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    nlohmann::json args = order_args(y);
    beside_bare(
        state, y, router, [&](std::int64_t n) { return place_order(state, router, args, n); },
        [&] {
            const auto r = router.call("get_thread_diagnostics");
            if (r.rejected) state.SkipWithError(r.body.c_str());
            return !r.rejected;
        });
}
GUARDED_BENCHMARK(BM_CreateUnifiedOrderBesideBare)->Unit(benchmark::kMicrosecond)->Iterations(600);

// The same, the order and the floor's call sent as a page sends them: HTTP requests to the
// loopback bridge on a kept-alive connection.
void BM_CreateUnifiedOrderThroughBridgeBesideBare(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    bench::BridgeClient page(router.router);
    nlohmann::json args = order_args(y);
    beside_bare(
        state, y, router,
        [&](std::int64_t n) {
            args["input"]["clientRequestId"] = "bridge-" + std::to_string(n);
            return page.post(state, "create_unified_order", args.dump());
        },
        [&] { return page.post(state, "get_thread_diagnostics", "{}"); });
}
GUARDED_BENCHMARK(BM_CreateUnifiedOrderThroughBridgeBesideBare)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

void BM_GetOrderInbox(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    const nlohmann::json args{{"sessionToken", y.waiter}};
    timed(state,
          [&](std::int64_t) { bench::succeeded(state, router.call("get_order_inbox", args)); });
}
GUARDED_BENCHMARK(BM_GetOrderInbox)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The inbox in turns with the router's floor on the same router and session (the command whose
// body does nothing, as BM_RouterFloor calls it): apart, the floor ran tens of thousands of
// calls on threads kept warm by each other and the inbox three hundred, and the two compared
// how warm the threads were as much as the commands.
void BM_GetOrderInboxBesideRouterFloor(benchmark::State& state) {
    YearFile y;
    test_support::FileRouter router(y.f.db_path());
    const nlohmann::json inbox_args{{"sessionToken", y.waiter}};
    const nlohmann::json floor_args{{"sessionToken", y.waiter},
                                    {"productIds", nlohmann::json::array()}};
    enum Step : std::size_t { inbox, router_floor, kSteps };
    const auto t = bench::in_turns<kSteps>(
        state, CLOCK_THREAD_CPUTIME_ID, [](std::size_t) {},
        [&](std::size_t step, std::int64_t) {
            return bench::succeeded(state, step == inbox
                                               ? router.call("get_order_inbox", inbox_args)
                                               : router.call("suggest_addons", floor_args));
        });
    const double inbox_p50 = bench::median(t.wall_us[inbox]);
    const double floor_p50 = bench::median(t.wall_us[router_floor]);
    state.counters["p50_us"] = inbox_p50;
    state.counters["router_floor_p50_us"] = floor_p50;
    state.counters["ratio_p50"] = inbox_p50 / floor_p50;
}
GUARDED_BENCHMARK(BM_GetOrderInboxBesideRouterFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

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
