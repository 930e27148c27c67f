// One call of a light command in process: router, task, blocking job under the database lock,
// envelope, answer.

#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "infrastructure/persistence/bootstrap.hpp"
#include "commands/framework/command_table.hpp"
#include "commands/framework/router.hpp"

namespace {

class BenchDataHome {
public:
    BenchDataHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talvik-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    ~BenchDataHome() {
        ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

app::DbHandle open_database() {
    auto conn = init_database();
    if (!conn) throw std::runtime_error(conn.error());
    return app::DbHandle(std::move(*conn));
}

void round_trip(benchmark::State& st, const std::string& name) {
    BenchDataHome home;
    app::AppState state{open_database()};
    app::BarDisplay display;
    app::Runtime runtime;
    app::Router router(app::command_table(), app::Shared{state, display, runtime, nullptr});
    for (auto _ : st) {
        std::promise<platform::InvokeResult> answer;
        auto future = answer.get_future();
        router.invoke_text(name, "{}", [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        auto result = future.get();
        if (result.rejected) st.SkipWithError(result.body.c_str());
        benchmark::DoNotOptimize(result.body.data());
    }
}
void BM_GetDatabaseHealthRoundTrip(benchmark::State& st) { round_trip(st, "get_database_health"); }
BENCHMARK(BM_GetDatabaseHealthRoundTrip)->UseRealTime();

// The frame's own cost: the same road with a body that only runs "SELECT 1".
void BM_ThreadDiagnosticsRoundTrip(benchmark::State& st) { round_trip(st, "get_thread_diagnostics"); }
BENCHMARK(BM_ThreadDiagnosticsRoundTrip)->UseRealTime();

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
BENCHMARK(BM_RouterFind);

}  // namespace
