// complete_sale of a 5-line cash sale with recipes on a file that holds a year of sales (about
// 150,000 orders), beside a bare transaction that inserts the same rows by hand: what the
// checks, the pricing and the idempotency key cost over the writes themselves. Each reports
// p50 and p95 of its iterations in microseconds; the goal is complete_sale within 1.2x (the
// flushes of some disks end on fixed ticks, so compare instruction counts there).

#include <benchmark/benchmark.h>

#include <cstdint>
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
    timed(state, [&](std::int64_t n) { y.bare_sale(*y.f.conn, n); });
}
GUARDED_BENCHMARK(BM_BareSaleTransaction)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
