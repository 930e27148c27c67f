#pragma once
// What the printing tests share: the canvas written as a PNG into the build folder for a person
// to look at, an in-memory printer adapter that answers as scripted, printers and jobs
// inserted as the producers insert them, and the print worker on a thread of its own.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/printing/canvas.hpp"
#include "application/printing/worker.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace test_support {

// Writes the canvas (ink black on white) as "<name>.png" under the build's test-output folder;
// returns the path.
std::filesystem::path write_png(const raster::Canvas& canvas, const std::string& name);

// One print_raw call as the adapter saw it.
struct PrintCall {
    std::string printer;
    std::string document;
    std::vector<std::uint8_t> bytes;
};

// Records every print_raw call and answers it with `respond` (nothing: success). The worker's
// thread calls it while the test reads the calls, hence the lock.
class FakePrinter final : public platform::PrinterAdapter {
public:
    using Respond = std::function<void(const PrintCall&)>;
    explicit FakePrinter(Respond respond = nullptr) : respond_(std::move(respond)) {}

    std::vector<std::string> list_printers() override { return {"Fake"}; }
    std::optional<std::string> default_printer() override { return "Fake"; }
    void print_raw(const std::string& printer, const std::string& document,
                   const std::vector<std::uint8_t>& bytes) override;

    std::vector<PrintCall> calls() const;

private:
    Respond respond_;
    mutable std::mutex mutex_;
    std::vector<PrintCall> calls_;
};

// A printer row as the printer setup writes it; returns its id.
std::int64_t add_printer(db::Connection& conn, const std::string& name, const std::string& endpoint,
                         std::int64_t is_enabled = 1);

// A QUEUED job by the producer rules; returns its id.
std::int64_t queue_job(db::Connection& conn, std::optional<std::int64_t> printer_id,
                       const std::vector<std::uint8_t>& payload,
                       const std::string& job_type = "RECEIPT", int max_attempts = 3);

// The print worker running on a thread of its own, as the program runs it, until stop() or the
// end of the object. Every stop is bounded: a worker that does not end within the bound fails
// the running case, naming the worker, instead of hanging it (stops_within).
class RunningPrintWorker {
public:
    RunningPrintWorker(worker::WithDatabase with_db,
                       std::shared_ptr<platform::PrinterAdapter> adapter,
                       worker::WorkerTiming timing);
    RunningPrintWorker(const RunningPrintWorker&) = delete;
    RunningPrintWorker& operator=(const RunningPrintWorker&) = delete;
    ~RunningPrintWorker() { stop(); }

    // Sets the worker's stop flag and sees it end; once stopped, a stop does nothing.
    void stop();

private:
    std::shared_ptr<worker::WorkerSignal> stop_ = std::make_shared<worker::WorkerSignal>();
    std::thread thread_;
};

}  // namespace test_support
