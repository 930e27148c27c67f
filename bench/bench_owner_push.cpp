// The connector's work under the database lock: the online menu's snapshot and hash of 300 and
// 1,000 products (every cycle) beside its bare category and product queries, and the owner
// reports push's full pass (90 days of profit reports built, hashed and sent to the loopback
// fake platform) on a year's database of 150,000 completed orders, alone and beside a cashier who
// completes a counter sale every few milliseconds (the longest wait for the database lock).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "application/connector/catalog.hpp"
#include "application/connector/connection.hpp"
#include "application/connector/owner_details_push.hpp"
#include "application/connector/owner_reports.hpp"
#include "counter_sales.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_vault.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

const int kOrders = bench::sized(150'000, 1'500);
// Between two orders, so that they fill the year on either data.
const int kOrderSeconds = bench::sized(210, 21'000);
constexpr int kProducts = 60;
// The menus' sizes.
const int kMenu = bench::sized(300, 30);
const int kLargeMenu = bench::sized(1'000, 100);
// The rows the details pass remembers having sent.
const int kRemembered = bench::sized(500'000, 5'000);

// Ten online categories; each product with two modifier groups of three options.
struct MenuFile {
    explicit MenuFile(int products) {
        auto& c = *db.conn;
        db::Transaction tx(c);
        for (int g = 1; g <= 20; ++g) {
            db::run(c, "INSERT INTO modifier_groups (name, is_required) VALUES (?1, ?2)",
                    fmt::format("مجموعة {}", g), g % 2);
            for (int o = 1; o <= 3; ++o)
                db::run(c,
                        "INSERT INTO modifier_options (group_id, name, price_delta_cents) "
                        "VALUES (?1, ?2, ?3)",
                        g, fmt::format("خيار {}", o), o * 100);
        }
        for (int k = 1; k <= 10; ++k) test_support::seed_category(c, fmt::format("قسم {}", k));
        for (int p = 1; p <= products; ++p) {
            const auto id = test_support::seed_product(
                c, 1 + p % 10, {.name = fmt::format("صنف {}", p), .stock = p % 5});
            db::run(c,
                    "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2), "
                    "(?1, ?3)",
                    id, 1 + p % 20, 1 + (p + 7) % 20);
        }
        c.exec(
            "UPDATE categories SET is_available_online = 1; "
            "UPDATE products SET is_available_online = 1;");
        tx.commit();
        c.exec("ANALYZE;");
    }
    test_support::DbFile db;
};

MenuFile& menu(int products) {
    static std::map<int, std::unique_ptr<MenuFile>> files;
    auto& f = files[products];
    if (!f) f = std::make_unique<MenuFile>(products);
    return *f;
}

void BM_CatalogSnapshotAndHash(benchmark::State& state) {
    auto& f = menu(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(integration::build_online_catalog(*f.db.conn).version_hash);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
GUARDED_BENCHMARK(BM_CatalogSnapshotAndHash)
    ->ArgName("products")
    ->Arg(kMenu)
    ->Arg(kLargeMenu)
    ->Unit(benchmark::kMillisecond);

// The same rows read by the category query and one product query per category, nothing else.
void BM_CatalogBareQueries(benchmark::State& state) {
    auto& f = menu(static_cast<int>(state.range(0)));
    auto& c = *f.db.conn;
    for (auto _ : state) {
        std::int64_t rows = 0;
        auto categories = c.cached(
            "SELECT id, name, sort_order FROM categories WHERE is_active = 1 AND "
            "is_available_online = 1 ORDER BY sort_order ASC, name ASC");
        while (categories.step()) {
            auto products = c.cached(
                "SELECT id, name, selling_price_cents, stock, track_inventory, "
                "online_description, online_image_url FROM products WHERE category_id = ?1 AND "
                "is_active = 1 AND is_available_online = 1 ORDER BY name ASC");
            products.bind_all(categories.get_int(0));
            while (products.step()) ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
GUARDED_BENCHMARK(BM_CatalogBareQueries)
    ->ArgName("products")
    ->Arg(kMenu)
    ->Arg(kLargeMenu)
    ->Unit(benchmark::kMillisecond);

// 150,000 completed orders, one every 210 s, ending now, so that the 90 days hold about 37,000.
struct YearFile {
    YearFile() {
        auto& c = *db.conn;
        owner = db.add_user("owner", "OWNER");
        cashier = db.caller(db.add_user("cashier", "CASHIER"));
        test_support::insert_shift(c, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        db::Transaction tx(c);
        const auto category = test_support::seed_category(c);
        for (int p = 0; p < 2; ++p)
            counter_products[p] =
                test_support::seed_product(c, category,
                                           {.name = fmt::format("صنف العداد {}", p + 1),
                                            .selling_price_cents = 2000 + 500 * p,
                                            .track_inventory = false});
        for (int p = 1; p <= kProducts; ++p)
            test_support::seed_product(
                c, category, {.name = fmt::format("صنف {}", p), .cost_price_cents = 300 + p});
        c.exec(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO orders (order_number, order_status, payment_status, subtotal_cents, "
            "total_cents, payment_method, created_at) SELECT 'OLD-' || i, 'COMPLETED', 'PAID', "
            "5000 + i % 40 * 100, 5000 + i % 40 * 100, 'CASH', datetime('now', '-' || "
            "(({0} - i) * {1}) || ' seconds') FROM n;",
            kOrders, kOrderSeconds));
        // Each order last changed when it was made, as a sale is: the short details pass then
        // takes only what changed since yesterday, not the whole window.
        c.exec("UPDATE orders SET updated_at = created_at;");
        c.exec(fmt::format(
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "line_total_cents) SELECT id, 1 + id % {}, total_cents, 1, total_cents FROM orders;",
            kProducts));
        c.exec(
            "INSERT INTO payments (order_id, payment_method, amount_cents) "
            "SELECT id, payment_method, total_cents FROM orders;");
        tx.commit();
        c.exec("ANALYZE;");
        const auto response = http->pair(fake.base_url(), {"CODE", "fp", "0.1.0"});
        integration::save_pairing(c, owner, fake.base_url(), response, vault);
        // Keeps the longest single hold of the lock by the push.
        with_db = [this](const std::function<void(db::Connection&)>& f) {
            std::lock_guard g(mutex);
            if (on_hold) on_hold();
            const auto start = std::chrono::steady_clock::now();
            f(*db.conn);
            const double held =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            longest_hold_ms = std::max(longest_hold_ms.load(), held);
        };
    }
    test_support::DbFile db;
    std::int64_t owner = 0;
    auth::SessionUser cashier;
    std::array<std::int64_t, 2> counter_products{};
    std::mutex mutex;
    std::atomic<double> longest_hold_ms{0};
    // Called at the start of each of the push's holds, under the lock; set and cleared by a run
    // on its own thread while no push runs.
    std::function<void()> on_hold;
    integration::WithDb with_db;
    test_support::MemoryVault vault;
    test_support::FakePlatform fake;
    std::shared_ptr<connector::transport::ConnectorTransport> http =
        connector::transport::new_http_transport();
};

YearFile& year() {
    static YearFile f;
    return f;
}

// A full pass from an empty sync table: 90 reports built, three requests.
void reports_full_pass(benchmark::State& state, bool with_counter) {
    auto& f = year();
    // The counter's sales and the sync tables' rows go with the run.
    const bench::PutBack put_back(*f.db.conn);
    std::unique_ptr<bench_support::CounterSales> counter;
    if (with_counter)
        counter = std::make_unique<bench_support::CounterSales>(
            f.mutex, *f.db.conn, f.cashier, f.counter_products[0], f.counter_products[1], 4500);
    std::uint64_t days = 0;
    f.longest_hold_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard g(f.mutex);
            f.db.conn->exec("DELETE FROM connector_report_sync;");
        }
        if (counter) counter->measuring = true;
        state.ResumeTiming();
        days = connector::worker::push_owner_reports(f.with_db, *f.http, f.vault, 0);
        state.PauseTiming();
        if (counter) counter->measuring = false;
        state.ResumeTiming();
    }
    state.counters["days"] = static_cast<double>(days);
    state.counters["longest_lock_hold_ms"] = f.longest_hold_ms.load();
    if (counter) {
        if (counter->failed()) state.SkipWithError(counter->error().c_str());
        state.counters["longest_sale_lock_wait_ms"] = counter->longest_wait_us() / 1000;
        state.counters["sales_during_passes"] = static_cast<double>(counter->sales());
    }
}

void BM_OwnerReportsFullPass(benchmark::State& state) { reports_full_pass(state, false); }
GUARDED_BENCHMARK(BM_OwnerReportsFullPass)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_OwnerReportsFullPassBesideCounterSales(benchmark::State& state) {
    reports_full_pass(state, true);
}
GUARDED_BENCHMARK(BM_OwnerReportsFullPassBesideCounterSales)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A short details pass (backfill done, full pass recent) over 500,000 remembered rows, then the
// 90-day window's records compared with them.
void details_short_pass(benchmark::State& state, bool with_counter) {
    auto& f = year();
    const bench::PutBack put_back(*f.db.conn);
    {
        std::lock_guard g(f.mutex);
        f.db.conn->exec(fmt::format(
            "DELETE FROM connector_detail_sync; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < {}) INSERT INTO connector_detail_sync (kind, ref, "
            "hash, pushed_at) SELECT 'invoice', 'old-' || i, 'h', 'now' FROM n; INSERT INTO "
            "connector_detail_sync VALUES ('meta', 'backfill', 'done', 'now');",
            kRemembered));
    }
    connector::worker::push_owner_details(f.with_db, *f.http, f.vault, 0);  // sends the window once
    std::unique_ptr<bench_support::CounterSales> counter;
    if (with_counter)
        counter = std::make_unique<bench_support::CounterSales>(
            f.mutex, *f.db.conn, f.cashier, f.counter_products[0], f.counter_products[1], 4500);
    // Each timed pass finds the same changes: none. The counter is held between passes, an
    // untimed pass sends what its sales changed, and the counter is let go only once the timed
    // pass holds the lock to read what it will send (its third hold, after the access and the
    // reset mark), so the sales it waits behind land after that read and go to the next
    // catch-up, never to a timed pass.
    constexpr int kReadingHold = 3;
    int holds = 0;
    if (counter) {
        f.on_hold = [&] {
            if (++holds == kReadingHold) counter->release();
        };
    }
    std::uint64_t sent = 0;
    f.longest_hold_ms = 0;
    for (auto _ : state) {
        if (counter) {
            state.PauseTiming();
            counter->hold();
            holds = kReadingHold;  // the catch-up lets nothing go, and its holds are not kept
            const double longest = f.longest_hold_ms;
            connector::worker::push_owner_details(f.with_db, *f.http, f.vault, 0);
            f.longest_hold_ms = longest;
            holds = 0;
            counter->measuring = true;
            state.ResumeTiming();
        }
        sent = connector::worker::push_owner_details(f.with_db, *f.http, f.vault, 0);
        if (counter) counter->measuring = false;
    }
    f.on_hold = nullptr;
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["longest_lock_hold_ms"] = f.longest_hold_ms.load();
    if (counter) {
        if (counter->failed()) state.SkipWithError(counter->error().c_str());
        state.counters["longest_sale_lock_wait_ms"] = counter->longest_wait_us() / 1000;
        state.counters["sales_during_passes"] = static_cast<double>(counter->sales());
    }
}

void BM_OwnerDetailsShortPass(benchmark::State& state) { details_short_pass(state, false); }
GUARDED_BENCHMARK(BM_OwnerDetailsShortPass)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_OwnerDetailsShortPassBesideCounterSales(benchmark::State& state) {
    details_short_pass(state, true);
}
GUARDED_BENCHMARK(BM_OwnerDetailsShortPassBesideCounterSales)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
