// Round trips through the loopback bridge: the HTTP layer alone (a command that answers at
// once), `get_database_health` through the real router, frame and envelope on a migrated
// database, as a browser page calls it, and a counter sale through the same road beside its
// transport and its bare rows.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_client.hpp"
#include "guarded.hpp"
#include "sale_year.hpp"
#include "support/router_harness.hpp"
#include "timed.hpp"

namespace {

// Answers every call at once with the same reply.
class ImmediateInvoker : public platform::Invoker {
public:
    explicit ImmediateInvoker(std::string reply = R"({"success":true,"data":null,"error":null})")
        : reply_(std::move(reply)) {}
    void invoke(const std::string&, nlohmann::json, platform::InvokeCallback done) override {
        done({false, reply_});
    }
    // The text as it came, unread: what is left is the bridge's own work.
    void invoke_text(const std::string&, std::string_view, platform::InvokeCallback done) override {
        done({false, reply_});
    }

private:
    std::string reply_;
};

void round_trips(benchmark::State& state, platform::Invoker& invoker, const std::string& command) {
    bench::BridgeClient road(invoker);
    for (auto _ : state) {
        const auto body = road.reply(state, command, "{}");
        if (!body) break;
        benchmark::DoNotOptimize(body->data());
    }
}

void BM_BridgeRoundTrip(benchmark::State& state) {
    ImmediateInvoker invoker;
    round_trips(state, invoker, "get_database_health");
}
GUARDED_BENCHMARK(BM_BridgeRoundTrip)->UseRealTime();

void BM_BridgeDatabaseHealth(benchmark::State& state) {
    test_support::RouterHarness h;
    round_trips(state, h.router, "get_database_health");
}
GUARDED_BENCHMARK(BM_BridgeDatabaseHealth)->UseRealTime();

// The p50s of one kind of time ("p50": wall, "cpu") of the three steps below, and (call −
// transport) over the bare rows.
void report(benchmark::State& state, const std::string& kind, std::vector<double> call,
            std::vector<double> transport, std::vector<double> bare) {
    const double c = bench::median(std::move(call)), t = bench::median(std::move(transport)),
                 b = bench::median(std::move(bare));
    state.counters["sale_" + kind + "_us"] = c;
    state.counters["transport_" + kind + "_us"] = t;
    state.counters["bare_" + kind + "_us"] = b;
    state.counters[kind + "_over_bare"] = b > 0 ? (c - t) / b : 0;
}

// complete_sale as the till sends it through the bridge, against its transport and its rows.
// Each iteration takes four steps, in an order that turns with the iteration: the sale through
// the real bridge, router, session check and service; the same request through a bridge whose
// command answers at once with the sale's own reply (the transport: the same bytes both ways,
// none of the call's work); the sale's rows written bare on the router's own connection; and,
// through the sale's own bridge, a command whose body does nothing (`get_thread_diagnostics`:
// "SELECT 1" on the blocking pool), which shows what the router's road costs any command.
// Reported as p50s, wall and CPU, and (call − transport) over the bare rows. The CPU is the
// whole process's, so a step's figure also holds what the threads still do after the answer
// of the step before it.
void BM_SaleThroughBridge(benchmark::State& state) {
    bench::SaleYear y;
    test_support::FileRouter router(y.f.db_path());
    bench::BridgeClient sales(router.router);

    const auto request = y.request();
    nlohmann::json items = nlohmann::json::array();
    for (const auto& line : request.items)
        items.push_back({{"productId", line.product_id},
                         {"quantity", line.quantity},
                         {"modifiers", nlohmann::json::array()},
                         {"note", nullptr}});
    nlohmann::json args{{"sessionToken", y.token},
                        {"request",
                         {{"items", items},
                          {"payments",
                           {{{"paymentMethod", "CASH"},
                             {"amountCents", request.payments.front().amount_cents}}}}}}};
    std::int64_t n = 0;
    auto next_body = [&] {
        args["request"]["clientRequestId"] = "bridge-" + std::to_string(++n);
        return args.dump();
    };
    // The first sale warms the road and gives the reply the transport answers with.
    const auto first = sales.reply(state, "complete_sale", next_body());
    if (!first) return;
    ImmediateInvoker transport_only(*first);
    bench::BridgeClient transport(transport_only);

    enum Step : std::size_t { through_bridge, transport_alone, bare_rows, frame_alone, kSteps };
    std::string body;
    std::int64_t bares = 0;
    const auto t = bench::in_turns<kSteps>(
        state, CLOCK_PROCESS_CPUTIME_ID,
        [&](std::size_t step) {
            body = step == through_bridge || step == transport_alone ? next_body() : "{}";
        },
        [&](std::size_t step, std::int64_t) {
            if (step == bare_rows) {
                y.bare_sale(*router.state.db.lock(), ++bares);
                return true;
            }
            auto& road = step == transport_alone ? transport : sales;
            return road.post(
                state, step == frame_alone ? "get_thread_diagnostics" : "complete_sale", body);
        });
    const auto& wall = t.wall_us;
    const auto& cpu = t.cpu_us;
    report(state, "p50", wall[through_bridge], wall[transport_alone], wall[bare_rows]);
    report(state, "cpu", cpu[through_bridge], cpu[transport_alone], cpu[bare_rows]);
    state.counters["frame_p50_us"] = bench::median(wall[frame_alone]);
    state.counters["frame_cpu_us"] = bench::median(cpu[frame_alone]);
}
GUARDED_BENCHMARK(BM_SaleThroughBridge)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
