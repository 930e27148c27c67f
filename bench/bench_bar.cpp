// The bar screen's poll on a file that holds a year of orders (about 150,000): bar_open_orders
// with 200 open orders of 5 lines through the router, as every bar screen calls it each 3 s,
// and the call board beside it. Two histories: one whose orders were all handed over (SERVED),
// and one of a café that never used the bar screen, whose old orders all stayed NEW. Each
// reports p50 and p95 of its iterations in microseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data_size.hpp"
#include "guarded.hpp"
#include "succeeded.hpp"
#include "support/router_harness.hpp"
#include "support/stock_seed.hpp"
#include "timed.hpp"

namespace {

// The year's orders, and the orders open on the bar screen.
const int kYearOrders = bench::sized(150'000, 1'500);
constexpr int kOpenOrders = 200;

struct YearFile {
    explicit YearFile(bool history_served) {
        f.conn->exec("PRAGMA foreign_keys = OFF;");
        barista = f.session("CASHIER");
        const auto category = test_support::seed_category(*f.conn);
        for (int i = 0; i < 5; ++i) {
            test_support::seed_product(*f.conn, category,
                                       {.name = fmt::format("P{}", i), .track_inventory = false});
        }
        f.conn->exec(fmt::format(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {})
INSERT INTO orders (order_number, cashier_id, order_type, subtotal_cents, total_cents, created_at)
SELECT 'OLD-' || i, 1, 'COUNTER', 2000, 2000,
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (1 + i % 365) || ' days') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {})
INSERT INTO orders (order_number, cashier_id, order_type, subtotal_cents, total_cents, created_at,
                    customer_notes)
SELECT 'NOW-' || i, 1, 'COUNTER', 2000, 2000, datetime('now', '-' || i || ' minutes'), 'no sugar'
  FROM n;
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents,
                         modifiers_summary)
SELECT o.id, p.id, 400, 1, 400, 'Oat, Large' FROM orders o, products p;
COMMIT;
)sql",
                                 kYearOrders, kOpenOrders));
        if (history_served) {
            f.conn->exec(
                "UPDATE orders SET prep_status = 'SERVED' WHERE order_number LIKE 'OLD-%';");
        }
        f.conn->exec("PRAGMA foreign_keys = ON; ANALYZE;");
    }

    test_support::DbFile f;
    std::string barista;
};

using bench::timed;

void poll(benchmark::State& state, const char* command, bool history_served) {
    YearFile y(history_served);
    test_support::FileRouter router(y.f.db_path());
    const nlohmann::json args{{"sessionToken", y.barista}};
    timed(state, [&](std::int64_t) {
        const auto r = router.call(command, args);
        bench::succeeded(state, r);
        benchmark::DoNotOptimize(r.body.data());
    });
}

void BM_BarOpenOrders(benchmark::State& state) { poll(state, "bar_open_orders", true); }
GUARDED_BENCHMARK(BM_BarOpenOrders)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_BarOpenOrdersUnservedHistory(benchmark::State& state) {
    poll(state, "bar_open_orders", false);
}
GUARDED_BENCHMARK(BM_BarOpenOrdersUnservedHistory)->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_CallBoard(benchmark::State& state) { poll(state, "call_board", true); }
GUARDED_BENCHMARK(BM_CallBoard)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
