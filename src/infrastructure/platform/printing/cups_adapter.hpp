#pragma once
// Printers through CUPS: the queues of the print server named by CUPS_SERVER (else the client
// configuration), and raw documents sent to one of them.

#include <chrono>

#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace platform {

inline constexpr std::chrono::seconds kPrintWait{4};

// Each print attempt runs on a thread of its own that connects to the server itself; the
// caller waits kPrintWait for its result. The thread's connection is bounded by connect and
// read time-outs, so a hung server cannot keep threads alive for long.
class CupsAdapter final : public PrinterAdapter {
public:
    // Names of the server's queues, each once; blank names left out; any trouble: none.
    std::vector<std::string> list_printers() override;
    std::optional<std::string> default_printer() override;
    void print_raw(const std::string& printer, const std::string& document,
                   const std::vector<std::uint8_t>& bytes) override;
};

}  // namespace platform
