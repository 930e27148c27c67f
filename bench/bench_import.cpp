// The imports through the router: a purchases file of 5,000 rows against 2,000 stored raw
// materials, as a dry run and for real, and a recipes file of 300 materials and 300 recipes;
// beside a bare SQLite transaction writing as many rows as the purchases file holds. Then a
// recipes file at its row bound (every row a new material, the import's worst case: it
// re-reads the material list for each) as a dry run and for real, beside a cashier selling
// every 2 ms: the import's hold of the lock (its time) and the longest wait of a sale, beside
// the same sales with nothing else running.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "application/recipe_import/file.hpp"
#include "application/recipe_import/import.hpp"
#include "counter_sales.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

constexpr int kStoredMaterials = 2'000;
// 1 supplier + 49 materials + 99 invoices of 49 lines (99 × 50 rows) = 5,000 rows.
constexpr int kInvoices = 99;
constexpr int kLines = 49;
constexpr int kRecipes = 300;

struct ImportFile {
    ImportFile() {
        owner = h.session("OWNER");
        {
            db::Transaction tx(*h.conn);
            for (int i = 0; i < kStoredMaterials; ++i) {
                test_support::seed_material(*h.conn, {.sku = "S-" + std::to_string(i),
                                                      .name = "Material " + std::to_string(i),
                                                      .base_unit = "G",
                                                      .cost_milli_cents = 1500});
            }
            const auto category = test_support::seed_category(*h.conn, "Menu");
            for (int i = 0; i < kRecipes; ++i) {
                test_support::seed_product(
                    *h.conn, category,
                    {.name = "Product " + std::to_string(i), .selling_price_cents = 5000});
            }
            h.conn->exec("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, v INTEGER, t TEXT)");
            tx.commit();
        }
        json materials = json::array(), invoices = json::array();
        for (int i = 0; i < kLines; ++i) {
            materials.push_back({{"name", "Material " + std::to_string(i)}, {"packSize", 1000}});
        }
        for (int n = 0; n < kInvoices; ++n) {
            json items = json::array();
            for (int i = 0; i < kLines; ++i) {
                items.push_back(
                    {{"rawMaterial", "Material " + std::to_string((n * 7 + i) % kStoredMaterials)},
                     {"quantity", 2},
                     {"unitPriceEgp", 15}});
            }
            invoices.push_back({{"supplier", "Nour"}, {"date", "2026-11-04"}, {"items", items}});
        }
        purchases = json{
            {"format", "talvik-purchases/v1"},
            {"suppliers", {{{"name", "Nour"}, {"phone", "0100"}}}},
            {"rawMaterials", materials},
            {"invoices",
             invoices}}.dump();

        json recipe_materials = json::array(), recipes = json::array();
        for (int i = 0; i < kRecipes; ++i) {
            recipe_materials.push_back(
                {{"name", "Bean " + std::to_string(i)}, {"unit", "G"}, {"pricePerUnitEgp", 250}});
            recipes.push_back({{"product", "Product " + std::to_string(i)},
                               {"items",
                                {{{"rawMaterial", "Bean " + std::to_string(i)}, {"quantity", 18}},
                                 {{"rawMaterial", "Material 1"}, {"quantity", 200}}}}});
        }
        recipes_text = json{
            {"format", "talvik-recipes/v1"},
            {"rawMaterials", recipe_materials},
            {"recipes",
             recipes}}.dump();
    }

    void call(const char* command, const std::string& text, bool dry_run) {
        const auto reply =
            h.call(command, {{"sessionToken", owner}, {"json", text}, {"dryRun", dry_run}});
        if (reply.rejected || reply.body.rfind(R"({"success":true)", 0) != 0) {
            throw std::runtime_error(reply.body.substr(0, 300));
        }
    }

    test_support::RouterHarness h;
    std::string owner;
    std::string purchases;
    std::string recipes_text;
};

ImportFile& files() {
    static ImportFile f;
    return f;
}

void BM_PurchasesImportDryRun(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) f.call("purchases_import", f.purchases, true);
}
BENCHMARK(BM_PurchasesImportDryRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every run creates the file's 99 drafts again (they carry no reference to skip them by). Their
// drawn numbers are renamed outside the timing, so that later runs and repetitions never draw
// a number a draft already holds.
void BM_PurchasesImportReal(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) {
        f.call("purchases_import", f.purchases, false);
        state.PauseTiming();
        db::run(*f.h.conn,
                "UPDATE purchase_invoices SET invoice_number = 'BENCH-' || id "
                "WHERE invoice_number NOT LIKE 'BENCH-%'");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PurchasesImportReal)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecipesImportDryRun(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) f.call("recipes_import", f.recipes_text, true);
}
BENCHMARK(BM_RecipesImportDryRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: one BEGIN IMMEDIATE … COMMIT inserting the purchases file's 5,000 rows.
void BM_BareSqliteFiveThousandRows(benchmark::State& state) {
    auto& conn = *files().h.conn;
    for (auto _ : state) {
        db::Transaction tx(conn);
        for (int i = 0; i < 5'000; ++i) {
            db::run(conn, "INSERT INTO bench_rows (v, t) VALUES (?1, 'import row')", i);
        }
        tx.commit();
    }
}
BENCHMARK(BM_BareSqliteFiveThousandRows)->Unit(benchmark::kMillisecond);

// A store with a cashier selling beside the recipes import, which runs under the same lock.
struct BoundDesk {
    BoundDesk() {
        auto& c = *db.conn;
        owner = db.caller(db.add_user("owner", "OWNER"));
        cashier = db.caller(db.add_user("cashier", "CASHIER"));
        test_support::insert_shift(c, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        const auto category = test_support::seed_category(c);
        first = test_support::seed_product(
            c, category, {.name = "شاي", .selling_price_cents = 1500, .track_inventory = false});
        second = test_support::seed_product(
            c, category, {.name = "قهوة", .selling_price_cents = 3000, .track_inventory = false});
        json materials = json::array();
        for (std::size_t i = 0; i < recipe_import::kMaxRows; ++i) {
            materials.push_back(
                {{"name", "Bound " + std::to_string(i)}, {"unit", "G"}, {"pricePerUnitEgp", 100}});
        }
        text = json{{"format", "talvik-recipes/v1"}, {"rawMaterials", materials}}.dump();
    }
    test_support::DbFile db;
    auth::SessionUser owner, cashier;
    std::int64_t first = 0, second = 0;
    std::string text;
    std::mutex mutex;
};

// `dry_run` or real, beside the sales; without an import (`with_import` false) the iteration
// lasts as long as the dry run did, so both rows see as many sales.
void recipes_at_bound(benchmark::State& state, bool with_import, bool dry_run) {
    BoundDesk desk;
    bench_support::CounterSales counter(desk.mutex, *desk.db.conn, desk.cashier, desk.first,
                                        desk.second, 4500);
    std::chrono::steady_clock::duration held{};
    for (auto _ : state) {
        counter.measuring = true;
        const auto start = std::chrono::steady_clock::now();
        if (with_import) {
            std::lock_guard g(desk.mutex);
            const auto file = recipe_import::parse_recipes_file(desk.text);
            const auto result =
                recipe_import::import_recipes(*desk.db.conn, file, dry_run, desk.owner);
            benchmark::DoNotOptimize(result.raw_materials_created);
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        held = std::max(held, std::chrono::steady_clock::now() - start);
        counter.measuring = false;
        if (counter.failed()) {
            state.SkipWithError(counter.error().c_str());
            break;
        }
        if (with_import && !dry_run) {
            // The next run creates the same materials again.
            state.PauseTiming();
            std::lock_guard g(desk.mutex);
            desk.db.conn->exec("DELETE FROM raw_materials WHERE name LIKE 'Bound %'");
            desk.db.conn->exec("DELETE FROM audit_logs WHERE action = 'RECIPES_IMPORTED'");
            state.ResumeTiming();
        }
    }
    state.counters["longest_lock_hold_ms"] =
        std::chrono::duration<double, std::milli>(held).count();
    state.counters["longest_sale_wait_ms"] = counter.longest_wait_us() / 1000;
    state.counters["rows"] = static_cast<double>(recipe_import::kMaxRows);
}

void BM_RecipesImportAtTheBoundDryRunBesideSales(benchmark::State& state) {
    recipes_at_bound(state, true, true);
}
BENCHMARK(BM_RecipesImportAtTheBoundDryRunBesideSales)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_RecipesImportAtTheBoundRealBesideSales(benchmark::State& state) {
    recipes_at_bound(state, true, false);
}
BENCHMARK(BM_RecipesImportAtTheBoundRealBesideSales)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The floor: the same sales for a second with nothing else under the lock.
void BM_CounterSalesAlone(benchmark::State& state) { recipes_at_bound(state, false, true); }
BENCHMARK(BM_CounterSalesAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
