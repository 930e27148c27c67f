#pragma once
// The printers the store has set up: read one or all (with their queue counts), create,
// change and delete them, the print system's own printers, and the image mode rule.

#include <cstdint>
#include <string_view>

#include "application/printing/escpos.hpp"
#include "application/printing/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace platform {
class PrinterAdapter;
}  // namespace platform

namespace printing {

// Exactly "GS_L" or "ESC_STAR" name those modes; any other text is GS_V0.
ImageMode parse_image_mode(std::string_view text);
std::string_view image_mode_name(ImageMode mode);

// Throws core::AppError::PrinterNotFound, or Database for any other failure (an unreadable row
// included).
PrinterDto get_printer(db::Connection& conn, std::int64_t printer_id);

// Ascending id. Throws core::AppError::Database.
std::vector<PrinterDto> list_printers(db::Connection& conn);

// The three writes require the "PRINTERS" screen and throw core::AppError.
PrinterDto create_printer(db::Connection& conn, const auth::SessionUser& user,
                          const CreatePrinterDto& input);
PrinterDto update_printer(db::Connection& conn, const auth::SessionUser& user,
                          const UpdatePrinterDto& input);
// The printer with its jobs and their audit rows, in one transaction.
void delete_printer(db::Connection& conn, const auth::SessionUser& user, std::int64_t printer_id);

// The print system's queues and its default; never fails.
SystemPrintersDto get_system_printers(platform::PrinterAdapter& adapter);

}  // namespace printing
