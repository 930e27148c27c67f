// The imports through the router: a purchases file of 5,000 rows against 2,000 stored raw
// materials, as a dry run and for real, and a recipes file of 300 materials and 300 recipes;
// beside a bare SQLite transaction writing as many rows as the purchases file holds. Then a
// recipes file at its row bound (every row a new material, the import's worst case: it
// re-reads the material list for each) as a dry run and for real, beside a cashier selling
// every 2 ms: the import's hold of the lock (its time) and the longest wait of a sale, beside
// the same sales with nothing else running; and each import's dry run beside the sales with
// 10,000 materials stored and with none, interleaved, as the ratio of the sale's waits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/recipe_import/file.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

const int kStoredMaterials = bench::sized(2'000, 200);
// 1 supplier + 49 materials + 99 invoices of 49 lines (99 × 50 rows) = 5,000 rows; 500 rows of 9
// invoices on small data.
const int kInvoices = bench::sized(99, 9);
constexpr int kLines = 49;
const int kPurchaseRows = 1 + kLines + kInvoices * (kLines + 1);
const int kRecipes = bench::sized(300, 30);
// The recipes file at the import's bound, a smaller one on small data.
const std::size_t kBoundRows = bench::sized(recipe_import::kMaxRows, std::size_t{200});
// The raw materials stored beside the files at the bound.
const int kManyStored = bench::sized(10'000, 100);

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
GUARDED_BENCHMARK(BM_PurchasesImportDryRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every iteration creates the file's 99 drafts again (they carry no reference to skip them by).
// Their drawn numbers are renamed outside the timing, so that later iterations never draw a
// number a draft already holds; the drafts go with the run.
void BM_PurchasesImportReal(benchmark::State& state) {
    auto& f = files();
    const bench::PutBack put_back(*f.h.conn);
    for (auto _ : state) {
        f.call("purchases_import", f.purchases, false);
        state.PauseTiming();
        db::run(*f.h.conn,
                "UPDATE purchase_invoices SET invoice_number = 'BENCH-' || id "
                "WHERE invoice_number NOT LIKE 'BENCH-%'");
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_PurchasesImportReal)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecipesImportDryRun(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) f.call("recipes_import", f.recipes_text, true);
}
GUARDED_BENCHMARK(BM_RecipesImportDryRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: one BEGIN IMMEDIATE … COMMIT inserting as many rows as the purchases file holds.
void BM_BareSqliteFiveThousandRows(benchmark::State& state) {
    auto& conn = *files().h.conn;
    const bench::PutBack put_back(conn);
    for (auto _ : state) {
        db::Transaction tx(conn);
        for (int i = 0; i < kPurchaseRows; ++i) {
            db::run(conn, "INSERT INTO bench_rows (v, t) VALUES (?1, 'import row')", i);
        }
        tx.commit();
    }
}
GUARDED_BENCHMARK(BM_BareSqliteFiveThousandRows)->Unit(benchmark::kMillisecond);

// A store at an import's bound: a cashier with an open shift and two untracked products,
// `stored` raw materials already there, and the two files at their row bounds, every row a
// new material (the imports' worst case): the recipes file of 2,000 materials, the purchases
// file of one supplier, 49 materials and 99 invoices of 49 lines (5,000 rows) whose lines name
// 4,851 materials that are neither stored nor listed.
struct BoundDesk {
    explicit BoundDesk(int stored) {
        auto& c = *h.conn;
        owner = h.session("OWNER");
        const auto cashier_id = h.add_user("cashier", "CASHIER");
        cashier = h.open_session(cashier_id);
        test_support::insert_shift(c, {.cashier_id = cashier_id, .opening_cash_cents = 50000});
        const auto category = test_support::seed_category(c);
        first = test_support::seed_product(
            c, category, {.name = "شاي", .selling_price_cents = 1500, .track_inventory = false});
        second = test_support::seed_product(
            c, category, {.name = "قهوة", .selling_price_cents = 3000, .track_inventory = false});
        {
            db::Transaction tx(c);
            for (int i = 0; i < stored; ++i) {
                test_support::seed_material(c, {.sku = "ST-" + std::to_string(i),
                                                .name = "Stored " + std::to_string(i),
                                                .base_unit = "G",
                                                .cost_milli_cents = 1500});
            }
            tx.commit();
        }
        json materials = json::array();
        for (std::size_t i = 0; i < kBoundRows; ++i) {
            materials.push_back(
                {{"name", "Bound " + std::to_string(i)}, {"unit", "G"}, {"pricePerUnitEgp", 100}});
        }
        recipes = json{{"format", "talvik-recipes/v1"}, {"rawMaterials", materials}}.dump();

        json listed = json::array(), invoices = json::array();
        for (int i = 0; i < kLines; ++i) {
            listed.push_back({{"name", "Bought " + std::to_string(i)}, {"unit", "G"}});
        }
        for (int n = 0; n < kInvoices; ++n) {
            json items = json::array();
            for (int i = 0; i < kLines; ++i) {
                items.push_back({{"rawMaterial", "Line " + std::to_string(n * kLines + i)},
                                 {"quantity", 2},
                                 {"unitPriceEgp", 15}});
            }
            invoices.push_back({{"supplier", "Nour"}, {"date", "2026-11-04"}, {"items", items}});
        }
        purchases = json{
            {"format", "talvik-purchases/v1"},
            {"suppliers", {{{"name", "Nour"}}}},
            {"rawMaterials", listed},
            {"invoices",
             invoices}}.dump();
    }

    test_support::RouterHarness h;
    std::string owner, cashier;
    std::int64_t first = 0, second = 0;
    std::string recipes, purchases;
};

// Cash sales through the router, one every 2 ms, from start until finish(): each sale's whole
// call is timed, from asking until its answer, commit included. finish() joins the thread
// before the figure is read, so the sale that waited longest has recorded its wait.
class SalesBeside {
public:
    explicit SalesBeside(BoundDesk& desk)
        : thread_([this, &desk] {
              static std::atomic<int> runs{0};
              const int run = ++runs;
              for (int n = 1; !stop_; ++n) {
                  const json request{
                      {"items",
                       {{{"productId", desk.first}, {"quantity", 1}, {"modifiers", json::array()}},
                        {{"productId", desk.second},
                         {"quantity", 1},
                         {"modifiers", json::array()}}}},
                      {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 4500}}}},
                      {"clientRequestId", fmt::format("beside-{}-{}", run, n)}};
                  const auto asked = Clock::now();
                  const auto r = desk.h.call(
                      "complete_sale", {{"sessionToken", desk.cashier}, {"request", request}});
                  longest_ = std::max(longest_, Clock::now() - asked);
                  if (r.rejected || r.body.rfind(R"({"success":true)", 0) != 0) {
                      error_ = r.body.substr(0, 300);
                      failed_ = true;
                      return;
                  }
                  ++sales_;
                  started_ = true;
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {
        // The counter is selling before the import is asked for.
        while (!started_ && !failed_) std::this_thread::yield();
    }
    ~SalesBeside() {
        if (thread_.joinable()) finish();
    }
    SalesBeside(const SalesBeside&) = delete;
    SalesBeside& operator=(const SalesBeside&) = delete;

    // Stops the counter once its sale in flight has answered; the longest call in ms.
    double finish() {
        stop_ = true;
        thread_.join();
        return std::chrono::duration<double, std::milli>(longest_).count();
    }
    const std::string& error() const { return error_; }  // after finish()
    std::int64_t sales() const { return sales_; }        // after finish()

private:
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> failed_{false};
    Clock::duration longest_{};
    std::string error_;
    std::int64_t sales_ = 0;
    std::thread thread_;
};

enum class Import { none, recipes_dry_run, recipes_real, purchases_dry_run };

struct BesideSales {
    double import_ms = 0;
    double longest_wait_ms = 0;
    std::int64_t sales = 0;
    std::string error;  // empty when the counter and the import both succeeded
};

// One import through the router, as the screens ask for it, beside the counter's sales; with
// `Import::none` the counter sells alone for a second.
BesideSales import_once_beside_sales(BoundDesk& desk, Import import) {
    BesideSales out;
    SalesBeside counter(desk);
    const auto start = std::chrono::steady_clock::now();
    std::optional<platform::InvokeResult> reply;
    switch (import) {
        case Import::none: std::this_thread::sleep_for(std::chrono::seconds(1)); break;
        case Import::recipes_dry_run:
        case Import::recipes_real:
            reply = desk.h.call("recipes_import", {{"sessionToken", desk.owner},
                                                   {"json", desk.recipes},
                                                   {"dryRun", import != Import::recipes_real}});
            break;
        case Import::purchases_dry_run:
            reply = desk.h.call(
                "purchases_import",
                {{"sessionToken", desk.owner}, {"json", desk.purchases}, {"dryRun", true}});
            break;
    }
    out.import_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    out.longest_wait_ms = counter.finish();
    out.sales = counter.sales();
    out.error = counter.error();
    if (out.error.empty() && reply &&
        (reply->rejected || reply->body.rfind(R"({"success":true)", 0) != 0)) {
        out.error = reply->body.substr(0, 300);
    }
    return out;
}

// The import beside the counter's sales, each iteration one run. The stored materials are the
// first argument.
void import_beside_sales(benchmark::State& state, Import import) {
    BoundDesk desk(static_cast<int>(state.range(0)));
    double longest_wait = 0, longest_import = 0;
    std::int64_t sales = 0;
    for (auto _ : state) {
        const auto run = import_once_beside_sales(desk, import);
        longest_import = std::max(longest_import, run.import_ms);
        longest_wait = std::max(longest_wait, run.longest_wait_ms);
        sales += run.sales;
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        if (import == Import::recipes_real) {
            // The next run creates the same materials again.
            state.PauseTiming();
            desk.h.conn->exec("DELETE FROM raw_materials WHERE name LIKE 'Bound %'");
            desk.h.conn->exec("DELETE FROM audit_logs WHERE action = 'RECIPES_IMPORTED'");
            state.ResumeTiming();
        }
    }
    state.counters["longest_import_ms"] = longest_import;
    state.counters["longest_sale_wait_ms"] = longest_wait;
    state.counters["sales"] = static_cast<double>(sales);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The sale's longest wait beside a dry run with 10,000 materials stored over the same beside
// the dry run with none: the two stores side by side, their runs interleaved (none, many, many,
// none …) so that whatever else loads the machine weighs on both alike; each figure the median
// of the runs' longest waits.
void dry_run_wait_ratio(benchmark::State& state, Import import) {
    BoundDesk none(0), many(kManyStored);
    const int runs = bench::sized(7, 2);
    std::vector<double> waits_none, waits_many, imports_none, imports_many;
    for (auto _ : state) {
        for (int i = 0; i < 2 * runs; ++i) {
            const bool with_many = i % 4 == 1 || i % 4 == 2;
            const auto run = import_once_beside_sales(with_many ? many : none, import);
            if (!run.error.empty()) {
                state.SkipWithError(run.error.c_str());
                return;
            }
            (with_many ? waits_many : waits_none).push_back(run.longest_wait_ms);
            (with_many ? imports_many : imports_none).push_back(run.import_ms);
        }
    }
    state.counters["wait_none_ms"] = median(waits_none);
    state.counters["wait_many_ms"] = median(waits_many);
    state.counters["wait_ratio"] = median(waits_many) / median(waits_none);
    state.counters["import_none_ms"] = median(imports_none);
    state.counters["import_many_ms"] = median(imports_many);
}

void BM_RecipesDryRunSaleWaitManyOverNone(benchmark::State& state) {
    dry_run_wait_ratio(state, Import::recipes_dry_run);
}
void BM_PurchasesDryRunSaleWaitManyOverNone(benchmark::State& state) {
    dry_run_wait_ratio(state, Import::purchases_dry_run);
}
GUARDED_BENCHMARK(BM_RecipesDryRunSaleWaitManyOverNone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
GUARDED_BENCHMARK(BM_PurchasesDryRunSaleWaitManyOverNone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_RecipesImportAtTheBoundDryRunBesideSales(benchmark::State& state) {
    import_beside_sales(state, Import::recipes_dry_run);
}
void BM_RecipesImportAtTheBoundRealBesideSales(benchmark::State& state) {
    import_beside_sales(state, Import::recipes_real);
}
void BM_PurchasesImportAtTheBoundDryRunBesideSales(benchmark::State& state) {
    import_beside_sales(state, Import::purchases_dry_run);
}

// Each with none and with 10,000 materials stored.
void stored_none_and_many(benchmark::internal::Benchmark* b) {
    b->ArgName("stored")->Arg(0)->Arg(kManyStored)->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Iterations(2);
}
GUARDED_BENCHMARK(BM_RecipesImportAtTheBoundDryRunBesideSales)->Apply(stored_none_and_many);
GUARDED_BENCHMARK(BM_RecipesImportAtTheBoundRealBesideSales)->Apply(stored_none_and_many);
GUARDED_BENCHMARK(BM_PurchasesImportAtTheBoundDryRunBesideSales)->Apply(stored_none_and_many);

// The floor: the same sales for a second with nothing else on the lock.
void BM_CounterSalesAlone(benchmark::State& state) { import_beside_sales(state, Import::none); }
GUARDED_BENCHMARK(BM_CounterSalesAlone)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
