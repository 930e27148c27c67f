// The imports through the router: a purchases file of 5,000 rows against 2,000 stored raw
// materials, as a dry run and for real, and a recipes file of 300 materials and 300 recipes;
// beside a bare SQLite transaction writing as many rows as the purchases file holds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/persistence/sqlite.hpp"
#include "support/router_harness.hpp"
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

// Every run creates the file's 99 drafts again (they carry no reference to skip them by).
void BM_PurchasesImportReal(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) f.call("purchases_import", f.purchases, false);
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

}  // namespace
