#pragma once
// Registering a benchmark so that an exception thrown out of it (a service call that failed, a
// fixture that could not be built) ends that run alone, reported as skipped with the
// exception's text, and the suite goes on: Google Benchmark lets it end the whole process.
// Whatever the run holds is put back by its destructors on the way out.

#include <benchmark/benchmark.h>

#include <exception>

namespace bench {

template <void (*Run)(benchmark::State&)>
void guarded(benchmark::State& state) {
    try {
        Run(state);
    } catch (const std::exception& e) {
        if (!state.error_occurred()) state.SkipWithError(e.what());
    }
}

}  // namespace bench

// As BENCHMARK(fn), under the same name.
#define GUARDED_BENCHMARK(fn)                                                           \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* const fn##_registration = \
        ::benchmark::RegisterBenchmark(#fn, &::bench::guarded<&fn>)
