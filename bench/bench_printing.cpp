// What a printed receipt costs: a 30-line Arabic and Latin receipt with a logo and a QR code,
// drawn on an 80 mm (576-dot) canvas and framed as ESC/POS — the work done on the thread of the
// sale that queues it; and how fast the print worker drains its queue through an adapter that
// prints instantly (the queue's own cost: probe, claim, finish and reread per job); and what the
// worker costs with nothing to print.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "application/printing/escpos.hpp"
#include "application/printing/worker.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "support/db_file.hpp"
#include "support/printing.hpp"

namespace {

std::vector<std::uint8_t> render_receipt() {
    static const std::vector<std::uint8_t> logo = [] {
        std::vector<std::uint8_t> bits(25 * 80);
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 37);
        return bits;
    }();
    static const std::string items[] = {"قهوة تركي",       "Latte لاتيه",  "كرواسون بالزبدة",
                                        "Espresso doppio", "شاي بالنعناع", "عصير برتقال طازج"};
    raster::Canvas canvas(576);
    canvas.logo(200, 80, logo);
    canvas.text("مقهى تالفيك", {40, raster::Align::Center, true});
    canvas.text("شارع التحرير 12، القاهرة — 0100 123 4567", {20, raster::Align::Center, false});
    canvas.text("فاتورة رقم 1042 — الكاشير: أحمد", {24, raster::Align::Right, false});
    canvas.dashed_rule();
    for (int i = 0; i < 20; ++i) {
        canvas.row(fmt::format("{} ×{}", items[i % 6], i % 3 + 1), fmt::format("{}.00", 35 + i * 5),
                   24, false);
    }
    canvas.rule();
    canvas.row("المجموع الفرعي", "1,650.00", 24, false);
    canvas.row("الخصم", "-50.00", 24, false);
    canvas.row("الإجمالي", "1,600.00", 32, true);
    canvas.row("نقدا", "2,000.00", 24, false);
    canvas.row("الباقي", "400.00", 24, false);
    canvas.dashed_rule();
    canvas.text("شكرا لزيارتكم — Thank you for visiting", {24, raster::Align::Center, false});
    canvas.text("تابعونا على واتساب 0100 123 4567", {20, raster::Align::Center, false});
    canvas.qr("https://talvik.cafe/r/1042?s=5f3a9c");
    canvas.text("امسح الرمز لتقييم زيارتك", {20, raster::Align::Center, false});
    return raster::frame_job(canvas, printing::ImageMode::GS_V0, true);
}

void BM_RenderReceipt576(benchmark::State& state) {
    std::size_t bytes = render_receipt().size();  // fonts loaded and glyphs drawn once
    for (auto _ : state) {
        auto job = render_receipt();
        bytes = job.size();
        benchmark::DoNotOptimize(job.data());
    }
    state.counters["job_bytes"] = static_cast<double>(bytes);
}
GUARDED_BENCHMARK(BM_RenderReceipt576)->Unit(benchmark::kMillisecond);

// The print worker on a thread of its own, told to stop and joined however the iteration ends.
class WorkerThread {
public:
    WorkerThread(const worker::WithDatabase& with_db,
                 std::shared_ptr<test_support::FakePrinter> adapter)
        : thread_([this, &with_db, adapter = std::move(adapter)] {
              tid_ = ::gettid();
              worker::run_print_worker(with_db, adapter, signal_, {std::chrono::milliseconds{1}});
          }) {}
    ~WorkerThread() {
        signal_->stop();
        thread_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // The thread's CPU time so far, in seconds.
    double cpu_seconds() {
        clockid_t clock{};
        timespec ts{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
            clock_gettime(clock, &ts) != 0)
            return 0;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    // The times the thread gave up its core to wait so far: each is a wake-up after it. Zero
    // before the thread has started.
    long wakeups() const {
        const pid_t tid = tid_.load();
        if (tid == 0) return 0;
        std::ifstream status(fmt::format("/proc/self/task/{}/status", tid));
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
        }
        return 0;
    }

private:
    std::atomic<pid_t> tid_{0};
    std::shared_ptr<worker::WorkerSignal> signal_ = std::make_shared<worker::WorkerSignal>();
    std::thread thread_;
};

void BM_WorkerThroughput(benchmark::State& state) {
    const auto jobs = static_cast<int>(state.range(0));
    test_support::DbFile file;
    const auto printer = test_support::add_printer(*file.conn, "Counter", "EPSON");
    const std::vector<std::uint8_t> payload(20000, 0x55);
    std::mutex mutex;
    const worker::WithDatabase with_db = [&](const auto& step) {
        std::lock_guard lock(mutex);
        step(*file.conn);
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < jobs; ++i) test_support::queue_job(*file.conn, printer, payload);
        auto adapter = std::make_shared<test_support::FakePrinter>();
        state.ResumeTiming();
        {
            const WorkerThread worker_thread(with_db, adapter);
            // Done when the queue is drained: the worker finds nothing due.
            while (true) {
                std::this_thread::sleep_for(std::chrono::microseconds{200});
                std::lock_guard lock(mutex);
                if (file.count("SELECT COUNT(*) FROM print_jobs WHERE status IN ('QUEUED', "
                               "'PRINTING')") == 0)
                    break;
            }
        }
        state.PauseTiming();
        if (file.count("SELECT COUNT(*) FROM print_jobs WHERE status <> 'COMPLETED'") > 0) {
            state.SkipWithError("a job was not printed");
            return;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * jobs);
}
// The jobs queued for the worker to drain.
const int kQueuedJobs = bench::sized(200, 20);
GUARDED_BENCHMARK(BM_WorkerThroughput)
    ->Arg(kQueuedJobs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The worker with nothing to print, as a till sits most of the day: its share of a core and
// how often it wakes over a stretch of idle time (goals: at most 0.1 % of a core, at most one
// wake-up a second), counted from its first look on.
void BM_WorkerIdle(benchmark::State& state) {
    test_support::DbFile file;
    test_support::add_printer(*file.conn, "Counter", "EPSON");
    std::mutex mutex;
    std::atomic<int> steps{0};
    const worker::WithDatabase with_db = [&](const auto& step) {
        std::lock_guard lock(mutex);
        step(*file.conn);
        ++steps;
    };
    const std::chrono::milliseconds stretch{state.range(0)};
    double cpu = 0;
    long wakeups = 0;
    for (auto _ : state) {
        WorkerThread worker_thread(with_db, std::make_shared<test_support::FakePrinter>());
        // The watch, the sweep and the first look: from here on it has nothing to do.
        while (steps.load() < 3) std::this_thread::yield();
        const double cpu_before = worker_thread.cpu_seconds();
        const long wakeups_before = worker_thread.wakeups();
        std::this_thread::sleep_for(stretch);  // the idle stretch measured, not a wait for a state
        cpu += worker_thread.cpu_seconds() - cpu_before;
        wakeups += worker_thread.wakeups() - wakeups_before;
        steps = 0;
    }
    const double seconds =
        static_cast<double>(state.iterations()) * std::chrono::duration<double>(stretch).count();
    state.counters["cpu_percent_of_core"] = 100 * cpu / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
}
GUARDED_BENCHMARK(BM_WorkerIdle)
    ->Arg(bench::sized(5000, 500))
    ->ArgName("ms")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
