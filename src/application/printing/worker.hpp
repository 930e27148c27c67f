#pragma once
// The print worker: the one consumer of the print queue. In a loop it fails stale jobs, looks
// for a due job, claims it, hands its bytes to the printer adapter with the database lock not
// held, and records the outcome; one job at a time, in claim order. With nothing due it sleeps
// until a write to the queue, the next job's back-off, the next sweep or the stop.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace worker {

// Runs one queue step with the process's connection, holding its lock for the step only.
using WithDatabase = std::function<void(const std::function<void(db::Connection&)>&)>;

struct WorkerTiming {
    std::chrono::milliseconds retry_pause{50};  // after a due job was gone by its claim
    std::chrono::seconds sweep_every{30};       // from the first pass on
};

// What ends an idle worker's sleep: the stop, or a write to the queue.
class WorkerSignal {
public:
    using Clock = std::chrono::steady_clock;

    void stop();
    bool stopped() const;
    // A row of the queue was written: a job may be due.
    void ring();
    // Returns at `deadline`, at the stop, or at once when rung since it last returned.
    void wait_until(Clock::time_point deadline);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool rung_ = false;
};

// Returns only once `signal` is stopped, after recording the attempt in hand. While it runs,
// every write of the connection to print_jobs rings `signal`.
void run_print_worker(const WithDatabase& with_db,
                      const std::shared_ptr<platform::PrinterAdapter>& adapter,
                      const std::shared_ptr<WorkerSignal>& signal, WorkerTiming timing = {});

// The document name of a job for the print system: "TALVIK_RECEIPT_42".
std::string document_name(const std::string& job_type, std::int64_t id);

}  // namespace worker
