// What the sale waits for after its COMMIT: the receipt and two tickets of a 20-line order
// rendered and queued; and the two reads the queue screen polls, the counters and the printer
// list with its per-printer counts, over a million job rows.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "application/printing/auto_jobs.hpp"
#include "application/printing/operations.hpp"
#include "application/printing/printers.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "support/db_file.hpp"
#include "support/stock_seed.hpp"

namespace {

void add_printer(db::Connection& conn, const std::string& name, const std::string& role) {
    db::run(conn, "INSERT INTO printers (name, role, endpoint) VALUES (?1, ?2, 'Q')", name, role);
}

void BM_AutoReceiptAndTwoTickets(benchmark::State& state) {
    test_support::DbFile file;
    auto& conn = *file.conn;
    add_printer(conn, "Receipt", "RECEIPT");
    add_printer(conn, "Kitchen", "KITCHEN");
    add_printer(conn, "Bar", "BAR");
    const auto cat = test_support::seed_category(conn);
    std::vector<test_support::SeedLine> lines;
    for (int i = 0; i < 20; ++i) {
        test_support::SeedProduct p;
        p.name = fmt::format("قهوة تركي محوج {}", i);
        lines.push_back({test_support::seed_product(conn, cat, p), i % 3 + 1, {}});
    }
    const auto order = test_support::seed_order(conn, "ORD-1001", lines);
    db::run(conn,
            "UPDATE order_items SET modifiers_summary = 'حجم كبير، لبن شوفان', "
            "note = 'قليل السكر', unit_price_cents = 4500, line_total_cents = 9000");
    for (auto _ : state) {
        state.PauseTiming();
        db::run(conn, "DELETE FROM print_jobs");
        state.ResumeTiming();
        printing::enqueue_auto_receipt(conn, order);
        printing::enqueue_auto_tickets(conn, order);
    }
}
GUARDED_BENCHMARK(BM_AutoReceiptAndTwoTickets)->Unit(benchmark::kMillisecond);

// A million jobs over three printers, most of them long completed, as after years of use (ten
// thousand over the same years on small data).
class MillionJobs {
public:
    MillionJobs() {
        auto& conn = *file.conn;
        add_printer(conn, "Receipt", "RECEIPT");
        add_printer(conn, "Kitchen", "KITCHEN");
        add_printer(conn, "Bar", "BAR");
        const int jobs = bench::sized(1'000'000, 10'000);
        const int jobs_an_hour = bench::sized(1'000, 10);
        conn.exec(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO print_jobs (printer_id, job_type, status, raw_payload, created_at, "
            "completed_at) SELECT 1 + i % 3, 'RECEIPT', CASE WHEN i % 1000 = 0 THEN 'FAILED' "
            "WHEN i % 997 = 0 THEN 'QUEUED' ELSE 'COMPLETED' END, X'', "
            "datetime('now', '-' || (i / {1}) || ' hours'), "
            "datetime('now', '-' || (i / {1}) || ' hours') FROM n",
            jobs, jobs_an_hour));
        conn.exec("ANALYZE");
    }
    test_support::DbFile file;
};

MillionJobs& million() {
    static MillionJobs jobs;
    return jobs;
}

void BM_QueueStatusMillionJobs(benchmark::State& state) {
    auto& conn = *million().file.conn;
    for (auto _ : state) benchmark::DoNotOptimize(printing::get_print_queue_status(conn));
}
GUARDED_BENCHMARK(BM_QueueStatusMillionJobs)->Unit(benchmark::kMillisecond);

void BM_ListPrintersMillionJobs(benchmark::State& state) {
    auto& conn = *million().file.conn;
    for (auto _ : state) benchmark::DoNotOptimize(printing::list_printers(conn));
}
GUARDED_BENCHMARK(BM_ListPrintersMillionJobs)->Unit(benchmark::kMillisecond);

}  // namespace
