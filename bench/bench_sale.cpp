// complete_sale of a 5-line cash sale with recipes on a file that holds a year of sales (about
// 150,000 orders), beside a bare transaction that inserts the same rows by hand: what the
// checks, the pricing and the idempotency key cost over the writes themselves. Each reports
// p50 and p95 of its iterations in microseconds; the goal is complete_sale within 1.2x of the
// bare transaction's CPU time, which the third measures with the two in turns (the flushes of
// some disks end on fixed ticks, so compare instruction counts there too).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "application/checkout/sale_service.hpp"
#include "guarded.hpp"
#include "sale_year.hpp"
#include "timed.hpp"

namespace {

using bench::timed;

void BM_CompleteSale(benchmark::State& state) {
    bench::SaleYear y;
    auto request = y.request();
    timed(state, [&](std::int64_t n) {
        request.client_request_id = "bench-" + std::to_string(n);
        benchmark::DoNotOptimize(checkout::complete_sale(*y.f.conn, y.cashier, {}, request));
    });
}
GUARDED_BENCHMARK(BM_CompleteSale)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BareSaleTransaction(benchmark::State& state) {
    bench::SaleYear y;
    timed(state, [&](std::int64_t n) { y.bare_sale(*y.f.conn, n); });
}
GUARDED_BENCHMARK(BM_BareSaleTransaction)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The two above in turns within each iteration, which of them first alternating, each timed in
// the thread's own CPU time and in wall time: the disk's pace and the machine's load change
// over seconds, and two benchmarks run one after the other meet two different ones.
void BM_CompleteSaleBesideBare(benchmark::State& state) {
    bench::SaleYear y;
    auto request = y.request();
    std::vector<double> sale_cpu, bare_cpu, sale_wall, bare_wall;
    std::int64_t n = 0;
    for (auto _ : state) {
        ++n;
        for (int turn = 0; turn < 2; ++turn) {
            const bool sale = (n + turn) % 2 == 0;
            const double cpu = bench::cpu_us(CLOCK_THREAD_CPUTIME_ID);
            const auto wall = std::chrono::steady_clock::now();
            if (sale) {
                request.client_request_id = "bench-" + std::to_string(n);
                benchmark::DoNotOptimize(
                    checkout::complete_sale(*y.f.conn, y.cashier, {}, request));
            } else {
                y.bare_sale(*y.f.conn, n);
            }
            (sale ? sale_cpu : bare_cpu).push_back(bench::cpu_us(CLOCK_THREAD_CPUTIME_ID) - cpu);
            (sale ? sale_wall : bare_wall)
                .push_back(std::chrono::duration<double, std::micro>(
                               std::chrono::steady_clock::now() - wall)
                               .count());
        }
    }
    const double sale_cpu_p50 = bench::median(sale_cpu);
    const double bare_cpu_p50 = bench::median(bare_cpu);
    state.counters["sale_cpu_p50_us"] = sale_cpu_p50;
    state.counters["bare_cpu_p50_us"] = bare_cpu_p50;
    state.counters["cpu_ratio_p50"] = sale_cpu_p50 / bare_cpu_p50;
    state.counters["ratio_p50"] = bench::median(sale_wall) / bench::median(bare_wall);
}
GUARDED_BENCHMARK(BM_CompleteSaleBesideBare)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
