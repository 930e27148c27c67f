#pragma once
// Timing each iteration of a benchmark by itself, for the benchmarks that report the p50 and
// p95 of their iterations in microseconds besides Google Benchmark's mean.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

namespace bench {

// The middle of `values` (the upper of the two middle ones), 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// What `clock` reads now, in microseconds: CLOCK_THREAD_CPUTIME_ID for the CPU time of the
// calling thread, CLOCK_PROCESS_CPUTIME_ID for every thread of the process.
inline double cpu_us(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// What each step of a benchmark that takes its steps in turns measured, one entry per
// iteration, in microseconds.
template <std::size_t N>
struct Turns {
    std::array<std::vector<double>, N> wall_us{};
    std::array<std::vector<double>, N> cpu_us{};
};

// Takes N steps in every iteration, the k-th of iteration n (counting from 1) being step
// (n + k) % N, so that which goes first changes: the disk's pace and the machine's load change
// over seconds, and steps measured one after the other would meet different ones. Each step is
// timed in wall time and on `clock` (CLOCK_THREAD_CPUTIME_ID or CLOCK_PROCESS_CPUTIME_ID):
// `prepare(step)` runs untimed just before it, then `run(step, n)`, which answers false to end
// the run (having reported why through the state).
template <std::size_t N, class Prepare, class Run>
Turns<N> in_turns(benchmark::State& state, clockid_t clock, Prepare&& prepare, Run&& run) {
    Turns<N> out;
    std::int64_t n = 0;
    for (auto _ : state) {
        ++n;
        for (std::size_t k = 0; k < N; ++k) {
            const auto step = static_cast<std::size_t>(n + static_cast<std::int64_t>(k)) % N;
            prepare(step);
            const double cpu = cpu_us(clock);
            const auto wall = std::chrono::steady_clock::now();
            if (!run(step, n)) return out;
            const auto wall_end = std::chrono::steady_clock::now();
            out.cpu_us[step].push_back(cpu_us(clock) - cpu);
            out.wall_us[step].push_back(
                std::chrono::duration<double, std::micro>(wall_end - wall).count());
        }
    }
    return out;
}

inline void report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// Runs `one(n)` once per iteration, n counting from 1, until it reports an error.
template <class F>
void timed(benchmark::State& state, F&& one) {
    std::vector<double> micros;
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        one(++n);
        if (state.error_occurred()) return;
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    report(state, micros);
}

}  // namespace bench
