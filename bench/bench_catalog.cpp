#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "commands/catalog.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "support/router_harness.hpp"

namespace {

// The searches and the picked product (1234) are of the full catalog; small data keeps that
// product.
const int kProducts = bench::sized(2'000, 1'250);
constexpr int kCategories = 20;
constexpr int kGroups = 12;
constexpr int kOptionsPerGroup = 4;

// The counter's catalog: Arabic and Latin names, barcodes on half the products, every product
// linked to two of the modifier groups, one product in ten switched off.
void fill_catalog(db::Connection& conn) {
    db::Transaction tx(conn);
    for (int c = 1; c <= kCategories; ++c) {
        db::run(conn, "INSERT INTO categories (name, sort_order) VALUES (?1, ?2)",
                fmt::format("قسم {}", c), c);
    }
    for (int g = 1; g <= kGroups; ++g) {
        db::run(
            conn,
            "INSERT INTO modifier_groups (name, is_required, allow_multiple) VALUES (?1, ?2, ?3)",
            fmt::format("مجموعة {}", g), g % 2 == 0, g % 3 == 0);
        for (int o = 0; o < kOptionsPerGroup; ++o) {
            db::run(
                conn,
                "INSERT INTO modifier_options (group_id, name, price_delta_cents) VALUES (?1, ?2, ?3)",
                g, fmt::format("اختيار {}", o), o * 250);
        }
    }
    static const char* kWords[] = {"قهوة", "لاتيه", "شاى", "عصير", "Latte", "Mocha", "Tea", "Cake"};
    for (int p = 1; p <= kProducts; ++p) {
        const std::string name = fmt::format("{} {}", kWords[p % 8], p);
        std::optional<std::string> barcode;
        if (p % 2 == 0) barcode = fmt::format("62{:08}", p);
        const std::string token = barcode ? helpers::search_token(name, std::string_view(*barcode))
                                          : helpers::search_token(name);
        db::run(conn,
                "INSERT INTO products (category_id, name, barcode, cost_price_cents, "
                "selling_price_cents, stock, is_active, search_token) "
                "VALUES (?1, ?2, ?3, 500, 2500, 10, ?4, ?5)",
                1 + p % kCategories, name, barcode, p % 10 != 0, token);
        for (int k = 0; k < 2; ++k) {
            db::run(conn,
                    "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)", p,
                    1 + (p + k * 5) % kGroups);
        }
    }
    tx.commit();
}

std::vector<app::CommandRow> catalog_rows() {
    const auto rows = commands::catalog::rows();
    return {rows.begin(), rows.end()};
}

// The router over the catalog commands and a cashier's session, as the counter calls them.
struct CatalogRouter : test_support::DbFile {
    CatalogRouter() {
        fill_catalog(*conn);
        token = session("CASHIER");
    }

    std::string call(const std::string& name, nlohmann::json args) {
        auto r = router.call(name, std::move(args));
        if (r.rejected || !r.body.starts_with(R"({"success":true)")) {
            throw std::runtime_error(r.body);
        }
        return std::move(r.body);
    }

    test_support::FileRouter router{db_path(), catalog_rows()};
    std::string token;
};

CatalogRouter& shared_router() {
    static CatalogRouter r;
    return r;
}

// The whole active catalog, as the counter loads it with the chip "الكل".
void BM_ListProductsActive(benchmark::State& state) {
    auto& r = shared_router();
    for (auto _ : state) {
        auto body = r.call("list_products", {{"sessionToken", r.token}, {"activeOnly", true}});
        benchmark::DoNotOptimize(body.size());
    }
}
GUARDED_BENCHMARK(BM_ListProductsActive)->Unit(benchmark::kMillisecond);

// One category chip.
void BM_ListProductsCategory(benchmark::State& state) {
    auto& r = shared_router();
    for (auto _ : state) {
        auto body = r.call("list_products",
                           {{"sessionToken", r.token}, {"categoryId", 3}, {"activeOnly", true}});
        benchmark::DoNotOptimize(body.size());
    }
}
GUARDED_BENCHMARK(BM_ListProductsCategory)->Unit(benchmark::kMillisecond);

// Searches as typed at the counter: a common word (capped at 50), an Arabic letter variant,
// a rare name, and an exact barcode.
void BM_SearchProducts(benchmark::State& state) {
    static const char* kQueries[] = {"latte", "قهوه", "mocha 1997", "6200001234"};
    auto& r = shared_router();
    const std::string query = kQueries[state.range(0)];
    for (auto _ : state) {
        auto body = r.call("search_products", {{"sessionToken", r.token}, {"query", query}});
        benchmark::DoNotOptimize(body.size());
    }
}
GUARDED_BENCHMARK(BM_SearchProducts)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The choices of one picked product.
void BM_GetProductModifiers(benchmark::State& state) {
    auto& r = shared_router();
    for (auto _ : state) {
        auto body =
            r.call("get_product_modifiers", {{"sessionToken", r.token}, {"productId", 1234}});
        benchmark::DoNotOptimize(body.size());
    }
}
GUARDED_BENCHMARK(BM_GetProductModifiers)->Unit(benchmark::kMicrosecond);

}  // namespace
