// complete_sale of a 5-line cash sale with recipes on a file that holds a year of sales (about
// 150,000 orders), beside a bare transaction that inserts the same rows by hand: what the
// checks, the pricing and the idempotency key cost over the writes themselves. Each reports
// p50 and p95 of its iterations in microseconds; the goal is complete_sale within 1.2x of the
// bare transaction's CPU time, which the third measures with the two in turns (the flushes of
// some disks end on fixed ticks, so compare instruction counts there too).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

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
    if (!y.floor_writes_alike(state)) return;
    timed(state, [&](std::int64_t n) { y.bare_sale(*y.f.conn, n); });
}
GUARDED_BENCHMARK(BM_BareSaleTransaction)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The two above in turns within each iteration, which of them first alternating, each timed in
// the thread's own CPU time and in wall time: the disk's pace and the machine's load change
// over seconds, and two benchmarks run one after the other meet two different ones.
void BM_CompleteSaleBesideBare(benchmark::State& state) {
    bench::SaleYear y;
    auto request = y.request();
    enum Step : std::size_t { sale, bare, kSteps };
    const auto t = bench::in_turns<kSteps>(
        state, CLOCK_THREAD_CPUTIME_ID, [](std::size_t) {},
        [&](std::size_t step, std::int64_t n) {
            if (step == sale) {
                request.client_request_id = "bench-" + std::to_string(n);
                benchmark::DoNotOptimize(
                    checkout::complete_sale(*y.f.conn, y.cashier, {}, request));
            } else {
                y.bare_sale(*y.f.conn, n);
            }
            return true;
        });
    const double sale_cpu_p50 = bench::median(t.cpu_us[sale]);
    const double bare_cpu_p50 = bench::median(t.cpu_us[bare]);
    state.counters["sale_cpu_p50_us"] = sale_cpu_p50;
    state.counters["bare_cpu_p50_us"] = bare_cpu_p50;
    state.counters["cpu_ratio_p50"] = sale_cpu_p50 / bare_cpu_p50;
    state.counters["ratio_p50"] = bench::median(t.wall_us[sale]) / bench::median(t.wall_us[bare]);
}
GUARDED_BENCHMARK(BM_CompleteSaleBesideBare)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
