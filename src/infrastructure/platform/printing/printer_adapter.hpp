#pragma once
// The only door to printers: list them, name the default, and send a finished byte stream to
// one as a raw document. An interface, so that the print worker does not depend on the print
// system; the CUPS implementation is cups_adapter.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PrinterAdapter {
public:
    virtual ~PrinterAdapter() = default;

    virtual std::vector<std::string> list_printers() = 0;
    virtual std::optional<std::string> default_printer() = 0;
    // Returns once the printer has the document, or throws core::AppError: PrintTimeout when
    // no result came in time (the document may still print), PrinterUnavailable or SpoolerError
    // otherwise.
    virtual void print_raw(const std::string& printer, const std::string& document,
                           const std::vector<std::uint8_t>& bytes) = 0;
};

}  // namespace platform
