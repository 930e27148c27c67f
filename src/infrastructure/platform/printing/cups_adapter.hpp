#pragma once
// Printers through CUPS: the queues of the print server named by CUPS_SERVER (else the client
// configuration), and raw documents sent to one of them.

#include <chrono>

#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace platform {

inline constexpr std::chrono::seconds kPrintWait{4};

// How long the adapter waits on the print server. Tests set them small.
struct CupsWaits {
    // How long print_raw waits for an attempt's outcome before answering PrintTimeout.
    std::chrono::milliseconds print = kPrintWait;
    // How long a job the server has accepted may take to print before it is cancelled at the
    // server and reported as timed out. Shorter than `print`, so that the cancel reaches the
    // server while the caller still waits: a job reported as failed is then never printed
    // later, when the printer comes back, and an operator's retry does not print it twice.
    std::chrono::milliseconds job = kPrintWait - std::chrono::milliseconds{500};
    // How long the listings wait for the server.
    std::chrono::milliseconds list = std::chrono::seconds{3};
    // How often the job's state is asked for.
    std::chrono::milliseconds poll{25};
};

// Each print attempt runs on a thread of its own that connects to the server itself; the
// caller waits `waits.print` for its result. The thread's connection is bounded by connect and
// read time-outs, so a hung server cannot keep threads alive for long.
class CupsAdapter final : public PrinterAdapter {
public:
    explicit CupsAdapter(CupsWaits waits = {}) : waits_(waits) {}

    // Names of the server's queues, each once; blank names left out; any trouble: none.
    std::vector<std::string> list_printers() override;
    std::optional<std::string> default_printer() override;
    void print_raw(const std::string& printer, const std::string& document,
                   const std::vector<std::uint8_t>& bytes) override;

private:
    CupsWaits waits_;
};

}  // namespace platform
