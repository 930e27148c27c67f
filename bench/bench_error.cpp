#include <benchmark/benchmark.h>

#include "core/app_error.hpp"
#include "guarded.hpp"

// Building and displaying an error happens on every refused command.
static void BM_AppErrorDisplay(benchmark::State& state) {
    for (auto _ : state) {
        auto e = core::AppError::InsufficientRawMaterialStock("حليب", 42, -3000, 125000);
        benchmark::DoNotOptimize(e.fmt().size());
    }
}
GUARDED_BENCHMARK(BM_AppErrorDisplay);
