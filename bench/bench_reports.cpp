// The profit report of a month and of a year on a year's database (150,000 completed orders
// with two lines and a tender each, 1.5 million raw-material movements), by the builder and as
// the page asks for it through the loopback bridge, beside the bare SQL aggregates over the
// same rows; the memory the process holds after a year's report, and after a day of reports
// through the router, beside what it held before;
// and the owner alerts of the connector's 90 days. The report reads on several threads: each
// reports the CPU time of the whole process beside the wall time.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/alerts/owner_alerts.hpp"
#include "application/reports/period.hpp"
#include "application/reports/profit.hpp"
#include "bridge_client.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "succeeded.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"
#include "support/stock_seed.hpp"

namespace {

const int kOrders = bench::sized(150'000, 1'500);
const int kProducts = bench::sized(60, 6);
const int kMaterials = bench::sized(200, 20);
constexpr int kMovementsPerOrder = 10;  // 1.5 million in all
// Between two orders, so that they fill 2025 on either data.
const int kOrderSeconds = bench::sized(210, 21'000);

struct YearFile {
    YearFile() {
        auto& c = *db.conn;
        const auto owner = db.add_user("owner", "OWNER");
        owner_token = db.open_session(owner);
        for (int i = 1; i <= 3; ++i) db.add_user(fmt::format("cashier{}", i), "CASHIER");
        db::Transaction tx(c);
        const auto category = test_support::seed_category(c);
        for (int p = 1; p <= kProducts; ++p) {
            test_support::seed_product(
                c, category, {.name = fmt::format("صنف {}", p), .cost_price_cents = 300 + p});
        }
        for (int m = 1; m <= kMaterials; ++m) {
            test_support::seed_material(
                c, {.sku = fmt::format("RM-{:04}", m), .name = fmt::format("مادة {}", m)});
        }
        // Through 2025, every tenth order in the counter's RFC 3339 form.
        c.exec(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO orders (order_number, cashier_id, order_channel, subtotal_cents, "
            "discount_cents, total_cents, payment_method, created_at) "
            "SELECT 'ORD-' || i, 2 + i % 3, CASE i % 7 WHEN 0 THEN 'ONLINE' WHEN 1 THEN "
            "'TABLE_QR' ELSE 'COUNTER' END, 5000 + i % 40 * 100, i % 5 * 100, "
            "5000 + i % 40 * 100 - i % 5 * 100, CASE i % 3 WHEN 0 THEN 'CASH' WHEN 1 THEN "
            "'CREDIT_CARD' ELSE 'INSTAPAY' END, CASE WHEN i % 10 = 0 THEN "
            "strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', '+' || (i * {1}) || ' seconds') "
            "ELSE datetime('2025-01-01', '+' || (i * {1}) || ' seconds') END FROM n;",
            kOrders, kOrderSeconds));
        c.exec(fmt::format(
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "line_total_cents) SELECT id, 1 + id % {0}, 2500, 1, 2500 FROM orders UNION ALL "
            "SELECT id, 1 + (id * 7) % {0}, 1250, 2, total_cents - 2500 FROM orders;",
            kProducts));
        c.exec(
            "INSERT INTO payments (order_id, payment_method, amount_cents) "
            "SELECT id, payment_method, total_cents FROM orders;");
        // Ten consumption rows per order; every hundredth movement a waste or a count instead.
        c.exec(fmt::format(
            "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < {0}) "
            "INSERT INTO raw_material_movements (raw_material_id, product_id, movement_type, "
            "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, total_cost_cents, "
            "reference_type, reference_id, user_id, created_at) "
            "SELECT 1 + (o.id * 10 + k.j) % {1}, 1 + o.id % {3}, "
            "CASE WHEN (o.id * 10 + k.j) % 200 = 0 THEN 'WASTE' "
            "WHEN (o.id * 10 + k.j) % 100 = 0 THEN 'STOCKTAKE' ELSE 'SALE_CONSUMPTION' END, "
            "-15000, 5, 1000, 15, "
            "CASE WHEN (o.id * 10 + k.j) % 100 = 0 THEN 'MANUAL_ADJUSTMENT' ELSE 'ORDER' END, "
            "CAST(o.id AS TEXT), {2}, o.created_at FROM orders o, k;",
            kMovementsPerOrder - 1, kMaterials, owner, kProducts));
        tx.commit();
        c.exec("ANALYZE;");
    }

    test_support::DbFile db;
    std::string owner_token;
};

YearFile& file() {
    static YearFile f;
    return f;
}

struct Period {
    const char* from;
    const char* to;
};
constexpr Period kMonth{"2025-06-01", "2025-06-30"};
constexpr Period kYear{"2025-01-01", "2025-12-31"};

const Period& period_of(const benchmark::State& state) { return state.range(0) ? kYear : kMonth; }

// The month, then the year; the report reads on several threads, so the CPU time is the whole
// process's.
void month_and_year(benchmark::internal::Benchmark* b) {
    b->ArgName("year")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(
        benchmark::kMillisecond);
}

void BM_ProfitReport(benchmark::State& state) {
    auto& f = file();
    const auto& p = period_of(state);
    std::int64_t orders = 0;
    for (auto _ : state) {
        const auto report = reports::build_profit_report(*f.db.conn, p.from, p.to, 7200);
        orders = report.orders_count;
        benchmark::DoNotOptimize(report);
    }
    state.counters["orders"] = static_cast<double>(orders);
}
GUARDED_BENCHMARK(BM_ProfitReport)->Apply(month_and_year);

// reports_profit as the page calls it: an HTTP request to the bridge, the router, the session
// check, the report and its JSON answer.
void BM_ProfitReportThroughBridge(benchmark::State& state) {
    auto& f = file();
    const auto& p = period_of(state);
    test_support::FileRouter router(f.db.db_path());
    bench::BridgeClient page(router.router);
    const std::string body =
        nlohmann::json{{"sessionToken", f.owner_token}, {"from", p.from}, {"to", p.to}}.dump();
    for (auto _ : state) {
        if (!page.post(state, "reports_profit", body)) break;
    }
}
GUARDED_BENCHMARK(BM_ProfitReportThroughBridge)->Apply(month_and_year);

// The same rows summed by SQLite alone: orders, tenders, lines and consumption over the period,
// without the rows the report carries into memory.
void BM_ProfitReportBareAggregates(benchmark::State& state) {
    auto& f = file();
    auto& c = *f.db.conn;
    const auto& p = period_of(state);
    const auto range = reports::parse_date_range(p.from, p.to, 7200);
    constexpr std::string_view kInPeriod =
        "o.order_status = 'COMPLETED' AND datetime(o.created_at) >= ?1 AND "
        "datetime(o.created_at) < ?2";
    const std::string queries[] = {
        fmt::format("SELECT COUNT(*), SUM(o.total_cents) FROM orders o WHERE {}", kInPeriod),
        fmt::format("SELECT SUM(p.amount_cents) FROM payments p JOIN orders o ON o.id = "
                    "p.order_id WHERE {}",
                    kInPeriod),
        fmt::format("SELECT SUM(oi.line_total_cents) FROM order_items oi JOIN orders o ON o.id = "
                    "oi.order_id WHERE {}",
                    kInPeriod),
        fmt::format("SELECT SUM(ABS(m.total_cost_cents)) FROM raw_material_movements m JOIN "
                    "orders o ON m.reference_id = CAST(o.id AS TEXT) WHERE m.reference_type = "
                    "'ORDER' AND m.movement_type = 'SALE_CONSUMPTION' AND {}",
                    kInPeriod),
    };
    for (auto _ : state) {
        for (const auto& sql : queries) {
            benchmark::DoNotOptimize(
                db::query_value<std::int64_t>(c, sql, range.start_utc, range.end_utc));
        }
    }
}
GUARDED_BENCHMARK(BM_ProfitReportBareAggregates)->Apply(month_and_year);

struct MemoryUse {
    double heap_mib = 0;      // handed out by the allocator and not given back
    double resident_mib = 0;  // the process's pages in memory
};

MemoryUse memory_use() {
    constexpr double kMiB = 1024.0 * 1024.0;
    const auto heap = mallinfo2();
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return {static_cast<double>(heap.uordblks + heap.hblkhd) / kMiB,
            static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / kMiB};
}

void set_memory_counters(benchmark::State& state, const MemoryUse& idle, const MemoryUse& after) {
    state.counters["idle_heap_MiB"] = idle.heap_mib;
    state.counters["idle_resident_MiB"] = idle.resident_mib;
    state.counters["heap_MiB"] = after.heap_mib;
    state.counters["resident_MiB"] = after.resident_mib;
    state.counters["resident_over_idle"] = after.resident_mib / idle.resident_mib;
}

// What a till keeps after the owner looked at the year: the memory after each report beside
// the memory before the first of this run (run alone, the process has made no report before
// it). The report's own time is BM_ProfitReport's.
void BM_MemoryAfterYearReport(benchmark::State& state) {
    auto& f = file();
    const MemoryUse idle = memory_use();
    MemoryUse after = idle;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            reports::build_profit_report(*f.db.conn, kYear.from, kYear.to, 7200).orders_count);
        after = memory_use();
    }
    set_memory_counters(state, idle, after);
}
GUARDED_BENCHMARK(BM_MemoryAfterYearReport)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// What a till keeps after a day of the owner's reports as the page asks for them: 30 rounds of
// the year, the month and the month's export through the router, each on whichever thread of
// the blocking pool takes it, beside the memory before the first (the router started, nothing
// asked of it yet).
void BM_MemoryAfterReportsThroughRouter(benchmark::State& state) {
    auto& f = file();
    test_support::FileRouter router(f.db.db_path());
    const auto args = [&](const Period& p) {
        return nlohmann::json{{"sessionToken", f.owner_token}, {"from", p.from}, {"to", p.to}};
    };
    const std::pair<const char*, Period> kinds[] = {
        {"reports_profit", kYear}, {"reports_profit", kMonth}, {"reports_export_csv", kMonth}};
    constexpr int kRounds = 30;
    // Idle as a till starts: not the pages the making of the file left behind here.
    f.db.conn->exec("PRAGMA shrink_memory");
    ::malloc_trim(0);
    const MemoryUse idle = memory_use();
    MemoryUse after = idle;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const auto& [command, period] : kinds) {
                if (!bench::succeeded(state, router.call(command, args(period)))) return;
            }
        }
        after = memory_use();
    }
    state.counters["reports"] = kRounds * static_cast<double>(std::size(kinds));
    set_memory_counters(state, idle, after);
}
GUARDED_BENCHMARK(BM_MemoryAfterReportsThroughRouter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_OwnerAlerts90Days(benchmark::State& state) {
    auto& f = file();
    const auto range = reports::parse_date_range("2025-10-03", "2025-12-31", 7200);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            alerts::build_owner_alerts(*f.db.conn, range.start_utc, range.end_utc, 7200));
    }
}
GUARDED_BENCHMARK(BM_OwnerAlerts90Days)->Unit(benchmark::kMillisecond);

}  // namespace
