// The connector's order pull against the loopback fake platform: one pull of 20 three-line
// pickup orders with their acknowledgements, beside 20 bare create_unified_order calls of the
// same orders; and, during the pull, the longest wait for the database lock of a cashier who
// completes a counter sale every few milliseconds on another thread. Then a counter sale
// through the router while tables pushes hang on the platform, beside it with none.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/connector/connection.hpp"
#include "application/connector/worker.hpp"
#include "application/orders/create.hpp"
#include "commands/framework/command_table.hpp"
#include "counter_sales.hpp"
#include "failures.hpp"
#include "guarded.hpp"
#include "infrastructure/connector/transport.hpp"
#include "succeeded.hpp"
#include "support/db_file.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_vault.hpp"
#include "support/router_harness.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

// The pull and the bare-service benchmark both loop to this count, so one iteration of either
// handles the same number of orders and their times compare directly.
constexpr int kOrdersPerPull = 20;

// A paired desk with three products on the online menu and a cashier's open shift.
struct Desk {
    Desk() {
        auto& c = *db.conn;
        const auto owner = db.add_user("owner", "OWNER");
        cashier = db.caller(db.add_user("cashier", "CASHIER"));
        test_support::insert_shift(c, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        const auto category = test_support::seed_category(c);
        db::run(c, "UPDATE categories SET is_available_online = 1 WHERE id = ?1", category);
        // The prices come out as 2000, 2500 and 3000 cents. Inventory is not tracked, so the many
        // sales and orders of a run need no stock seeded.
        for (int i = 0; i < 3; ++i) {
            products.push_back(test_support::seed_product(c, category,
                                                          {.name = fmt::format("صنف {}", i + 1),
                                                           .selling_price_cents = 2000 + 500 * i,
                                                           .track_inventory = false}));
        }
        // With no WHERE this flags every product in the file, so it has to follow the loop that
        // seeds them.
        db::run(c, "UPDATE products SET is_available_online = 1");
        const auto paired = http->pair(fake.base_url(), {"CODE", "fp", "0.1.0"});
        integration::save_pairing(c, owner, fake.base_url(), paired, vault);
        // Holds the mutex for the whole callback. CounterSales is given the same mutex, which is
        // how a sale comes to wait for the pull's database work. The lambda keeps `this`, so the
        // desk must outlive every use of it; the mutex member already prevents copying or moving a
        // Desk.
        with_db = [this](const std::function<void(db::Connection&)>& f) {
            std::lock_guard g(mutex);
            f(*db.conn);
        };
    }

    // The doubled braces are fmt's escape for literal ones. Quantities of 1, 2 and 1 at the seeded
    // prices make 2000 + 2 * 2500 + 3000 = 10000 cents. The id goes in unescaped, so it must hold
    // no quotes or backslashes.
    std::string order_json(const std::string& id) const {
        return fmt::format(
            R"({{"externalOrderId":"{}","tenantId":"T1","storeId":"DEFAULT","orderType":"pickup",)"
            R"("customerName":"منى","paymentMethod":"cash","items":[{{"productId":{},"quantity":1}},)"
            R"({{"productId":{},"quantity":2}},{{"productId":{},"quantity":1}}]}})",
            id, products[0], products[1], products[2]);
    }

    test_support::DbFile db;
    test_support::FakePlatform fake;
    test_support::MemoryVault vault;
    std::shared_ptr<connector::transport::ConnectorTransport> http =
        connector::transport::new_http_transport();
    auth::SessionUser cashier;
    std::vector<std::int64_t> products;
    std::mutex mutex;
    integration::WithDb with_db;
};

// Times pull_orders alone: queueing the orders and checking the result happen with the timer
// paused. `counter` is declared after `desk` and so is destroyed first, while the mutex and
// connection it was given still exist.
void pull(benchmark::State& state, bool with_counter) {
    Desk desk;
    std::unique_ptr<bench_support::CounterSales> counter;
    // 4500 is the price of the first two products together, 2000 + 2500 cents; it has to change
    // along with the prices seeded in Desk.
    if (with_counter)
        counter = std::make_unique<bench_support::CounterSales>(
            desk.mutex, *desk.db.conn, desk.cashier, desk.products[0], desk.products[1], 4500);
    std::int64_t batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The batch number keeps the external ids distinct across iterations: EXT-1-1 to EXT-1-20,
        // then EXT-2-1 and on. It can restart at 1 on each call because each call builds a new
        // Desk.
        ++batch;
        for (int i = 1; i <= kOrdersPerPull; ++i)
            desk.fake.queue_order(desk.order_json(fmt::format("EXT-{}-{}", batch, i)));
        // Raised only around the pull, so that the time spent queueing orders stays outside the
        // measured window.
        if (counter) counter->measuring = true;
        state.ResumeTiming();
        const auto summary =
            connector::worker::pull_orders(desk.with_db, *desk.http, desk.vault, nullptr);
        state.PauseTiming();
        if (counter) counter->measuring = false;
        // A pull that took in fewer orders would look faster than it is, so a short count or any
        // error ends the benchmark instead of being reported as a time.
        if (summary.ingested != kOrdersPerPull || !summary.errors.empty()) {
            state.SkipWithError("the pull did not take every order in");
            break;
        }
        if (counter && counter->failed()) {
            state.SkipWithError("a counter sale failed");
            break;
        }
        // The timer must be running again when the iteration ends, since the next one opens by
        // pausing it.
        state.ResumeTiming();
    }
    // A total over all iterations of this call, not a figure per pull.
    state.counters["acks"] = static_cast<double>(desk.fake.requests_to("ack").size());
    if (counter) {
        state.counters["longest_sale_lock_wait_us"] = counter->longest_wait_us();
        state.counters["sales_during_pulls"] = static_cast<double>(counter->sales());
    }
}

void BM_ConnectorPullTwentyOrders(benchmark::State& state) { pull(state, false); }
// Wall time, because a pull also waits on the loopback platform, and CPU time would leave that
// waiting out.
GUARDED_BENCHMARK(BM_ConnectorPullTwentyOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectorPullTwentyOrdersBesideCounterSales(benchmark::State& state) { pull(state, true); }
GUARDED_BENCHMARK(BM_ConnectorPullTwentyOrdersBesideCounterSales)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same twenty orders written by the orders service alone: no platform, no ledger, no acks.
void BM_TwentyBareCreateUnifiedOrders(benchmark::State& state) {
    Desk desk;
    orders::CreateUnifiedOrderDto request;
    request.order_type = "PICKUP";
    request.order_channel = "ONLINE";
    request.payment_method = "CASH";
    // The same products and quantities as order_json, to keep the two benchmarks comparable.
    request.items = {
        {desk.products[0], 1, {}}, {desk.products[1], 2, {}}, {desk.products[2], 1, {}}};
    request.customer_info = orders::OrderCustomerInfoDto{"منى", "00000000000", {}, {}};
    std::int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kOrdersPerPull; ++i) {
            // `n` runs on across iterations, bare-1 to bare-20 and then bare-21, so no request id
            // repeats on this desk.
            request.client_request_id = fmt::format("bare-{}", ++n);
            benchmark::DoNotOptimize(
                orders::create_unified_order(*desk.db.conn, request, std::nullopt));
        }
    }
}
GUARDED_BENCHMARK(BM_TwentyBareCreateUnifiedOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

// complete_sale through the router, with range(0) tables pushes waiting on a platform that
// holds its answers, on range(1) task threads (0: the runtime's default).
void BM_CounterSaleBesideHangingTablesPushes(benchmark::State& state) {
    if (!bench::keyring_ready(state)) return;
    const auto hanging = static_cast<std::size_t>(state.range(0));
    test_support::RouterHarness h(app::command_table(), static_cast<std::size_t>(state.range(1)));
    test_support::FakePlatform fake;
    const auto owner = h.session("OWNER");
    const auto cashier = h.session("CASHIER");
    const auto category = test_support::seed_category(*h.conn);
    const auto product = test_support::seed_product(
        *h.conn, category, {.name = "قهوة", .selling_price_cents = 2500, .track_inventory = false});
    // The shift is taken from the users table, so the cashier's session must come first: with no
    // CASHIER row the statement would insert nothing and raise no error.
    db::run(*h.conn,
            "INSERT INTO shifts (cashier_id, opened_at, opening_cash_cents, status) "
            "SELECT id, datetime('now'), 20000, 'OPEN' FROM users WHERE role = 'CASHIER'");
    const auto paired = h.call(
        "connector_pair", {{"sessionToken", owner},
                           {"input", {{"pairingCode", "CODE"}, {"platformUrl", fake.base_url()}}}});
    if (!bench::succeeded(state, paired)) return;
    // Set after pairing and before the first push starts, so that no push can be answered early.
    fake.hold("tables");
    std::vector<std::future<platform::InvokeResult>> pushes;
    for (std::size_t i = 0; i < hanging; ++i)
        pushes.push_back(h.start("connector_sync_tables", {{"sessionToken", owner}}));
    // Sales are timed only once every push has reached the platform. On failure the loop below
    // runs no iterations, but there is no return here, because the release and the waits must
    // still happen.
    if (!fake.wait_for("tables", hanging)) state.SkipWithError("the pushes did not arrive");
    std::int64_t n = 0;
    for (auto _ : state) {
        // One item at 2500 cents, paid exactly in cash; the amount has to match the seeded price.
        const auto sale = h.call(
            "complete_sale", {{"sessionToken", cashier},
                              {"request",
                               {{"items",
                                 {{{"productId", product},
                                   {"quantity", 1},
                                   {"modifiers", nlohmann::json::array()}}}},
                                {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 2500}}}},
                                {"clientRequestId", fmt::format("bench-{}", ++n)}}}});
        if (!bench::succeeded(state, sale)) break;
    }
    // Release comes before the waits: the pushes are held until then, and waiting first would
    // block on them.
    fake.release();
    for (auto& push : pushes) test_support::FileRouter::wait(push);
}
// Each thread setting runs with 0 and 8 pushes, giving every loaded case its own baseline. In {8,
// 4} the pushes outnumber the task threads, yet all eight must arrive before a sale is timed.
GUARDED_BENCHMARK(BM_CounterSaleBesideHangingTablesPushes)
    ->ArgNames({"hanging", "task_threads"})
    ->Args({0, 0})
    ->Args({8, 0})
    ->Args({0, 4})
    ->Args({8, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
