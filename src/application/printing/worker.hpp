#pragma once
// The print worker: the one consumer of the print queue. In a loop it fails stale jobs, looks
// for a due job, claims it, hands its bytes to the printer adapter with the database lock not
// held, and records the outcome; one job at a time, in claim order.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace worker {

// Runs one queue step with the process's connection, holding its lock for the step only.
using WithDatabase = std::function<void(const std::function<void(db::Connection&)>&)>;

struct WorkerTiming {
    std::chrono::milliseconds tick{50};  // the sleep between looks at the stop flag
    int idle_ticks = 40;                 // an idle worker looks for work again after these
    std::chrono::seconds sweep_every{30};
};

// Returns only once `stop` reads true, after recording the attempt in hand.
void run_print_worker(const WithDatabase& with_db,
                      const std::shared_ptr<platform::PrinterAdapter>& adapter,
                      const std::shared_ptr<std::atomic<bool>>& stop, WorkerTiming timing = {});

// The document name of a job for the print system: "TALVIK_RECEIPT_42".
std::string document_name(const std::string& job_type, std::int64_t id);

}  // namespace worker
