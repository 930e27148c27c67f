// The stock a sale consumes and the two ledger reads of the stock screens, on a file holding a
// year of movements (about a million rows in each ledger), each read beside the bare SQLite
// query of the same rows so that the cost of the service itself shows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/inventory/stock_reads.hpp"
#include "application/recipes/consumption.hpp"
#include "application/recipes/raw_materials.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"
#include "support/stock_seed.hpp"

namespace {

constexpr int kProducts = 10;
constexpr int kMaterials = 200;
const int kMovementsPerLedger = bench::sized(1'000'000, 10'000);
// Between two movements, so that they fill a year on either data.
const int kMovementSeconds = bench::sized(31, 3'100);

// Ten recipe products of five materials each, two options of one material line each per
// product, 200 materials, and a year of movements: one row every ~31 seconds, in the stored
// text form of each writer (a tenth of the product rows in the adjustment's RFC 3339 form).
struct StockFile {
    StockFile() {
        auto& c = *db.conn;
        user = db.add_user("owner", "OWNER");
        db::Transaction tx(c);
        const auto category = test_support::seed_category(c);
        for (int m = 1; m <= kMaterials; ++m) {
            test_support::seed_material(c, {.sku = fmt::format("RM-{:04}", m),
                                            .name = fmt::format("مادة {}", m),
                                            .stock_milli = 1'000'000'000'000,
                                            .cost_milli_cents = 1000 + m,
                                            .threshold_milli = 500'000'000'000'000 * (m % 2)});
        }
        for (int p = 1; p <= kProducts; ++p) {
            products.push_back(test_support::seed_product(
                c, category, {.name = fmt::format("Drink {}", p), .stock = 1'000'000}));
            std::vector<std::pair<std::int64_t, std::int64_t>> lines;
            for (int k = 0; k < 5; ++k) lines.emplace_back(1 + (p * 7 + k) % kMaterials, 15'000);
            test_support::seed_recipe(c, products.back(), lines);
            std::vector<std::int64_t> options;
            for (int k = 0; k < 2; ++k) {
                options.push_back(test_support::seed_option(c, fmt::format("Option {}-{}", p, k)));
                test_support::seed_option_line(c, options.back(), 1 + (p * 11 + k) % kMaterials,
                                               100'000);
            }
            option_ids.push_back(options);
        }
        c.exec(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, "
            "created_at) SELECT 1 + i % {1}, CASE WHEN i % 100 = 0 THEN 'WASTE_SPOILED' "
            "WHEN i % 10 = 0 THEN 'ADJUSTMENT' ELSE 'SALE' END, -1, 5, 250, "
            "CASE WHEN i % 10 = 0 THEN 'MANUAL_ADJUSTMENT' ELSE 'ORDER' END, 'R' || i, NULL, {2}, "
            "CASE WHEN i % 10 = 0 THEN strftime('%Y-%m-%dT%H:%M:%S+00:00', '2024-01-01', "
            "'+' || (i * {4}) || ' seconds') ELSE datetime('2024-01-01', '+' || (i * {4}) || "
            "' seconds') END FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO raw_material_movements (raw_material_id, product_id, movement_type, "
            "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, total_cost_cents, "
            "reference_type, reference_id, user_id, created_at) SELECT 1 + i % {3}, NULL, "
            "'SALE_CONSUMPTION', -15000, 5, 1000, 15, 'ORDER', 'R' || i, {2}, "
            "datetime('2024-01-01', '+' || (i * {4}) || ' seconds') FROM n;",
            kMovementsPerLedger, kProducts, user, kMaterials, kMovementSeconds));
        tx.commit();
        c.exec("ANALYZE;");
    }

    // An order of ten lines, one per product, each with its two options.
    std::int64_t new_order() {
        std::vector<test_support::SeedLine> lines;
        for (int p = 0; p < kProducts; ++p) lines.push_back({products[p], 2, option_ids[p]});
        return test_support::seed_order(*db.conn, fmt::format("B-{}", ++orders), lines);
    }

    test_support::DbFile db;
    std::int64_t user = 0;
    std::vector<std::int64_t> products;
    std::vector<std::vector<std::int64_t>> option_ids;
    int orders = 0;
};

StockFile& file() {
    static StockFile f;
    return f;
}

// What a consumption changes in place; its orders and movements go with the run, so the ledger
// reads below find the year as it was.
const std::vector<std::string> kConsumed = {"raw_materials", "products"};

// One sale's consumption: fifty recipe lines and twenty option lines, each its own demand
// line, written and committed (the commit's durable write included).
void BM_ConsumeOrderStock(benchmark::State& state) {
    auto& f = file();
    const bench::PutBack put_back(*f.db.conn, kConsumed);
    for (auto _ : state) {
        state.PauseTiming();
        const auto order = f.new_order();
        state.ResumeTiming();
        db::Transaction tx(*f.db.conn);
        recipes::consume_order_stock(tx, order, "B", f.user);
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations());
}
GUARDED_BENCHMARK(BM_ConsumeOrderStock)->Unit(benchmark::kMicrosecond);

// The guard alone on an order that was already consumed: its answer comes from the indexes.
void BM_ConsumeOrderStockAgain(benchmark::State& state) {
    auto& f = file();
    const bench::PutBack put_back(*f.db.conn, kConsumed);
    const auto order = f.new_order();
    {
        db::Transaction tx(*f.db.conn);
        recipes::consume_order_stock(tx, order, "B", f.user);
        tx.commit();
    }
    for (auto _ : state) {
        db::Transaction tx(*f.db.conn);
        recipes::consume_order_stock(tx, order, "B", f.user);
    }
}
GUARDED_BENCHMARK(BM_ConsumeOrderStockAgain)->Unit(benchmark::kMicrosecond);

// Argument 0: the whole list; 1: a search in the name and SKU token.
void BM_ListRawMaterials(benchmark::State& state) {
    auto& f = file();
    recipes::RawMaterialListFilterDto filter;
    if (state.range(0) == 1) filter.search_query = "RM-01";
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = recipes::list_raw_materials(*f.db.conn, filter).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_ListRawMaterials)
    ->ArgName("search")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_ListRawMaterialsBareSql(benchmark::State& state) {
    auto& f = file();
    const std::string sql =
        std::string(
            "SELECT id, sku, name, category, base_unit, current_stock_milli, "
            "minimum_threshold_milli, cost_per_base_unit_milli_cents, is_active, created_at, "
            "updated_at FROM raw_materials WHERE 1=1") +
        (state.range(0) == 1 ? " AND search_token LIKE '%rm-01%'" : "") + " ORDER BY name ASC";
    std::size_t rows = 0;
    for (auto _ : state) {
        auto st = f.db.conn->prepare(sql);
        rows = 0;
        while (st.step()) {
            benchmark::DoNotOptimize(st.get_text(2));
            ++rows;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_ListRawMaterialsBareSql)
    ->ArgName("search")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The movement-history filters the screen offers. 0: none (the latest 100); 1: one product;
// 2: the rare waste type; 3: one week in March; 4: one product in that week.
inventory::InventoryMovementFilterDto history_filter(std::int64_t which) {
    switch (which) {
        case 1: return {.product_id = 3};
        case 2: return {.movement_type = "WASTE_SPOILED"};
        case 3: return {.start_date = "2024-03-01", .end_date = "2024-03-08"};
        case 4: return {.product_id = 3, .start_date = "2024-03-01", .end_date = "2024-03-08"};
        default: return {};
    }
}

void BM_MovementHistory(benchmark::State& state) {
    auto& f = file();
    const auto filter = history_filter(state.range(0));
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = inventory::get_movement_history(*f.db.conn, filter).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_MovementHistory)
    ->ArgName("filter")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond);

// The same rows by a hand-written query with its values inlined and no mapping.
void BM_MovementHistoryBareSql(benchmark::State& state) {
    auto& f = file();
    static const char* kWhere[] = {
        "",
        " AND m.product_id = 3",
        " AND m.movement_type = 'WASTE_SPOILED'",
        " AND m.created_at >= '2024-03-01' AND datetime(m.created_at) >= '2024-03-01 00:00:00' "
        "AND m.created_at < '2024-03-09' AND datetime(m.created_at) <= '2024-03-08 00:00:00'",
        " AND m.product_id = 3 AND m.created_at >= '2024-03-01' AND datetime(m.created_at) >= "
        "'2024-03-01 00:00:00' AND m.created_at < '2024-03-09' AND datetime(m.created_at) <= "
        "'2024-03-08 00:00:00'",
    };
    const std::string sql =
        std::string(
            "SELECT m.id, m.product_id, p.name, m.movement_type, m.quantity_delta, "
            "m.balance_after, m.unit_cost_cents, m.reference_type, m.reference_id, m.notes, "
            "m.user_id, u.full_name, m.created_at FROM inventory_movements m "
            "JOIN products p ON p.id = m.product_id JOIN users u ON u.id = m.user_id WHERE 1=1") +
        kWhere[state.range(0)] + " ORDER BY m.id DESC LIMIT 100";
    std::size_t rows = 0;
    for (auto _ : state) {
        auto st = f.db.conn->prepare(sql);
        rows = 0;
        while (st.step()) {
            benchmark::DoNotOptimize(st.get_int(0));
            ++rows;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_MovementHistoryBareSql)
    ->ArgName("filter")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
