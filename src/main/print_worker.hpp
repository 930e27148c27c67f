#pragma once
// The "print-worker" thread of the running application: started once the database is ready,
// stopped and joined when the application ends, so that an attempt in hand is recorded first.

#include <memory>
#include <thread>

#include "application/printing/worker.hpp"
#include "commands/framework/app_state.hpp"
#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace app {

class PrintWorkerThread {
public:
    // Throws std::system_error when the thread cannot be started.
    PrintWorkerThread(DbHandle db, std::shared_ptr<platform::PrinterAdapter> adapter);
    PrintWorkerThread(const PrintWorkerThread&) = delete;
    PrintWorkerThread& operator=(const PrintWorkerThread&) = delete;
    ~PrintWorkerThread() { stop(); }

    // Stops the worker and waits for it (at most one print attempt, about 4 s).
    void stop();

private:
    std::shared_ptr<worker::WorkerSignal> signal_ = std::make_shared<worker::WorkerSignal>();
    std::thread thread_;
};

}  // namespace app
