// Round trips through the loopback bridge: the HTTP layer alone (a command that answers at
// once), and `get_database_health` through the real router, frame and envelope on a migrated
// database, as a browser page calls it.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <string>

#include "guarded.hpp"
#include "infrastructure/platform/bridge.hpp"
#include "support/router_harness.hpp"

namespace {

class ImmediateInvoker : public platform::Invoker {
public:
    void invoke(const std::string&, nlohmann::json, platform::InvokeCallback done) override {
        done({false, R"({"success":true,"data":null,"error":null})"});
    }
};

httplib::Headers key_header(const bridge::Bridge& b) { return {{"X-Bridge-Key", b.key()}}; }

void round_trips(benchmark::State& state, platform::Invoker& invoker, const std::string& command) {
    const context::AppContext ctx = context::generate_context();
    bridge::Bridge b(invoker, ctx, {});
    b.start();
    httplib::Client client("127.0.0.1", b.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const auto headers = key_header(b);
    for (auto _ : state) {
        auto res = client.Post(("/invoke/" + command).c_str(), headers, "{}", "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("the bridge did not answer 200");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
    b.stop();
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

}  // namespace
