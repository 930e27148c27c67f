// The benchmarks' program: Google Benchmark's own run, which then exits non-zero when a
// benchmark ended in an error (see failures.hpp), so that a broken one fails the run that
// called it.

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/allocator.hpp"
#include "data_size.hpp"
#include "failures.hpp"

namespace {

// The display reporter the flags ask for, with the failed runs counted on their way to it.
class CountingFailures : public benchmark::BenchmarkReporter {
public:
    explicit CountingFailures(benchmark::BenchmarkReporter& shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred && !bench::tolerated_skip(run.error_message)) {
                failed_.push_back(run.benchmark_name() + ": " + run.error_message);
            }
        }
        shown_.ReportRuns(runs);
    }
    void Finalize() override { shown_.Finalize(); }

    const std::vector<std::string>& failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter& shown_;
    std::vector<std::string> failed_;
};

}  // namespace

int main(int argc, char** argv) {
    // As the application's own start sets it, so that what memory is kept is measured as there.
    allocator::configure();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A run on small data says so beside its figures, which mean nothing.
    if (bench::small_data()) benchmark::AddCustomContext("data", "small (TALVIK_BENCH_SMALL=1)");
    CountingFailures reporter(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed().empty()) return 0;
    std::cerr << reporter.failed().size() << " benchmark(s) failed:\n";
    for (const auto& line : reporter.failed()) std::cerr << "  " << line << '\n';
    return 1;
}
