// One call of a light command in process: router, task, blocking job under the database lock,
// envelope, answer.

#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include "commands/framework/command_table.hpp"
#include "commands/framework/router.hpp"
#include "guarded.hpp"
#include "support/router_harness.hpp"

namespace {

void round_trip(benchmark::State& st, const std::string& name) {
    test_support::RouterHarness h;
    for (auto _ : st) {
        std::promise<platform::InvokeResult> answer;
        auto future = answer.get_future();
        h.router.invoke_text(
            name, "{}", [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        auto result = future.get();
        if (result.rejected) {
            st.SkipWithError(result.body.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.body.data());
    }
}
void BM_GetDatabaseHealthRoundTrip(benchmark::State& st) { round_trip(st, "get_database_health"); }
GUARDED_BENCHMARK(BM_GetDatabaseHealthRoundTrip)->UseRealTime();

// The frame's own cost: the same road with a body that only runs "SELECT 1".
void BM_ThreadDiagnosticsRoundTrip(benchmark::State& st) {
    round_trip(st, "get_thread_diagnostics");
}
GUARDED_BENCHMARK(BM_ThreadDiagnosticsRoundTrip)->UseRealTime();

void BM_RouterFind(benchmark::State& st) {
    app::AppState state;
    app::BarDisplay display;
    app::Runtime runtime(1, 1);
    app::Router router(app::command_table(), app::Shared{state, display, runtime, nullptr});
    const std::string names[] = {"get_thread_diagnostics", "Get_database_health", "login"};
    for (auto _ : st) {
        for (const auto& n : names) benchmark::DoNotOptimize(router.find(n));
    }
}
GUARDED_BENCHMARK(BM_RouterFind);

}  // namespace
