// The stocktake's finalisation of a thousand counted lines, and the owner's loss list over a
// year of raw-material movements (1.5 million rows, one in a hundred a loss).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/inventory/stocktakes.hpp"
#include "application/stock_corrections/losses.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"
#include "support/stock_seed.hpp"

namespace {

const int kLines = bench::sized(1'000, 100);
const int kMaterials = bench::sized(200, 20);
const int kMaterialMovements = bench::sized(1'500'000, 15'000);
// Between two movements, so that they fill the year on either data.
const int kMovementSeconds = bench::sized(21, 2'100);

struct StocktakeFile {
    StocktakeFile() {
        auto& c = *db.conn;
        owner = db.caller(db.add_user("owner", "OWNER"));
        db::Transaction tx(c);
        const auto category = test_support::seed_category(c);
        for (int p = 1; p <= kLines; ++p) {
            test_support::seed_product(c, category,
                                       {.name = fmt::format("Item {}", p),
                                        .cost_price_cents = 100 + p,
                                        .stock = 1'000'000});
        }
        for (int m = 1; m <= kMaterials; ++m) {
            test_support::seed_material(c, {.sku = fmt::format("RM-{:04}", m),
                                            .name = fmt::format("مادة {}", m),
                                            .stock_milli = 1'000'000'000});
        }
        // A year back from now, a row every ~21 seconds: sales consumption, with a waste or a
        // count every hundredth row, a tenth of those in the RFC 3339 form. The losses keep
        // half a day clear on either side of the shortest window's cut-off (a day before now):
        // the file is made once and the clock moves on through the run, so every repetition
        // of that window still finds the same losses inside it.
        c.exec(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
            "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, total_cost_cents, "
            "reference_type, reference_id, notes, user_id, created_at) SELECT 1 + i % {1}, "
            "CASE WHEN loss AND i % 200 = 0 THEN 'WASTE' WHEN loss THEN 'STOCKTAKE' "
            "ELSE 'SALE_CONSUMPTION' END, -15000, 5, 1000, 15, "
            "CASE WHEN loss THEN 'MANUAL_ADJUSTMENT' ELSE 'ORDER' END, 'R' || i, NULL, "
            "{2}, CASE WHEN i % 1000 = 0 THEN strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', "
            "'-' || age || ' seconds') ELSE datetime('now', '-' || age || ' seconds') END "
            "FROM (SELECT i, ({0} - i) * {3} AS age, i % 100 = 0 AND ({0} - i) * {3} NOT "
            "BETWEEN 43200 AND 129600 AS loss FROM n);",
            kMaterialMovements, kMaterials, owner.user_id, kMovementSeconds));
        tx.commit();
        c.exec("ANALYZE;");
    }

    test_support::DbFile db;
    auth::SessionUser owner;
};

StocktakeFile& file() {
    static StocktakeFile f;
    return f;
}

// A thousand lines, every one counted one unit short: a thousand stock changes and movements.
void BM_FinalizeStocktake(benchmark::State& state) {
    auto& f = file();
    // The counted stock comes back; the sessions and their movements go with the run.
    const bench::PutBack put_back(*f.db.conn, {"products"});
    for (auto _ : state) {
        state.PauseTiming();
        const auto session = inventory::create_stocktake_session(*f.db.conn, {}, f.owner);
        for (const auto& item : session.items) {
            inventory::record_stocktake_count(
                *f.db.conn, {session.id, item.product_id, item.system_quantity - 1}, f.owner);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(inventory::finalize_stocktake(*f.db.conn, session.id, f.owner));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
GUARDED_BENCHMARK(BM_FinalizeStocktake)->Unit(benchmark::kMillisecond);

// The correction dialog's 60 days (the list's 500-row cap binds) and the shortest window.
void BM_StockLossesRecent(benchmark::State& state) {
    auto& f = file();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = stock_corrections::recent_stock_losses(*f.db.conn, state.range(0), 7200, f.owner)
                   .size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_StockLossesRecent)
    ->ArgName("days")
    ->Arg(1)
    ->Arg(60)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
