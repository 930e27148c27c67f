/*
 * Runs the print loop on a named thread that owns its database handle and adapter and shares the
 * signal with stop(). Each database step takes the lock for itself, so it is free between steps.
 */
#include "main/print_worker.hpp"

#include <pthread.h>

#include <utility>

#include "core/background.hpp"

namespace app {

PrintWorkerThread::PrintWorkerThread(DbHandle db,
                                     std::shared_ptr<platform::PrinterAdapter> adapter) {
    thread_ = core::background_thread(
        "Print worker failed",
        [db = std::move(db), adapter = std::move(adapter), signal = signal_] {
            pthread_setname_np(pthread_self(), "print-worker");
            const worker::WithDatabase with_db = [&db](const auto& step) {
                const auto lock = db.lock();
                step(*lock);
            };
            worker::run_print_worker(with_db, adapter, signal);
        });
}

void PrintWorkerThread::stop() {
    // Must precede the join, which waits for run_print_worker to return.
    signal_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace app
