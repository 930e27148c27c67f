/*
 * Plain structs, each paired with a constexpr tuple that ties JSON keys to member pointers, so
 * generic code can read or write a record without knowing its type. Result records use bare
 * descriptors, while argument records add bounds to their texts and numbers. An optional member
 * keeps "not given" apart from a real value, and the service that receives the record decides what
 * absence means. Since tuple order is part of the interface, a field added in the middle of an
 * argument record moves the later positions for callers that send arrays.
 */
#pragma once
// The printing records that travel over the command interface: the printer as set up, the
// printers the print system knows, a queued job, the queue counters, and the argument records
// of the printer and queue commands.
//
// Each lists its fields once: the JSON keys, their order, and the positional array form of the
// argument records; every key of a result is written, an absent value as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace printing {

using core::field;
using core::kept_field;
using core::to_json;

// Filled by map_printer_row from one row of the printer select. The two counts are not stored with
// the printer but computed at each read, so they are a snapshot that ages as jobs move.
struct PrinterDto {
    std::int64_t id = 0;
    std::string name;
    std::string role;             // RECEIPT, KITCHEN or BAR, as stored
    std::string connection_type;  // WINDOWS_SPOOLER or NETWORK_TCP, as stored
    std::string endpoint;         // the print system's queue name
    std::int32_t paper_width_mm = 80;
    bool is_enabled = false;
    bool auto_print_on_sale = false;
    bool auto_print_on_accept = false;
    bool drawer_kick = false;
    std::string created_at;
    std::string updated_at;
    // Adds up waiting and running jobs, which PrintQueueStatusDto reports separately.
    std::int64_t queue_count = 0;   // QUEUED or PRINTING
    std::int64_t failed_count = 0;  // FAILED
    std::string image_mode;         // GS_V0, ESC_STAR or GS_L, as stored

    // The member pointers are checked by the compiler, but the key strings are not: a changed key
    // still builds and breaks whoever reads the JSON.
    static constexpr auto fields =
        std::tuple{field("id", &PrinterDto::id),
                   field("name", &PrinterDto::name),
                   field("role", &PrinterDto::role),
                   field("connectionType", &PrinterDto::connection_type),
                   field("endpoint", &PrinterDto::endpoint),
                   field("paperWidthMm", &PrinterDto::paper_width_mm),
                   field("isEnabled", &PrinterDto::is_enabled),
                   field("autoPrintOnSale", &PrinterDto::auto_print_on_sale),
                   field("autoPrintOnAccept", &PrinterDto::auto_print_on_accept),
                   field("drawerKick", &PrinterDto::drawer_kick),
                   field("createdAt", &PrinterDto::created_at),
                   field("updatedAt", &PrinterDto::updated_at),
                   field("queueCount", &PrinterDto::queue_count),
                   field("failedCount", &PrinterDto::failed_count),
                   field("imageMode", &PrinterDto::image_mode)};
};

// The two members are filled independently, so a list without a default, or a default without a
// list, is a normal result.
struct SystemPrintersDto {
    std::vector<std::string> installed_printers;
    // Absent when the adapter reports no default and also when asking for it failed.
    std::optional<std::string> default_printer;

    static constexpr auto fields =
        std::tuple{field("installedPrinters", &SystemPrintersDto::installed_printers),
                   field("defaultPrinter", &SystemPrintersDto::default_printer)};
};

// Compared with worker::PrintJobRow, this leaves out the raw payload, adds the order number and
// printer name, and carries type and status as text instead of enums.
struct PrintJobDto {
    std::int64_t id = 0;
    std::optional<std::int64_t> order_id;
    std::optional<std::string> order_number;
    std::optional<std::int64_t> printer_id;
    std::optional<std::string> printer_name;
    std::string job_type;
    std::string status;
    // Raised when the job is claimed, not when it ends, so a job printing for the first time
    // already shows 1.
    std::uint32_t attempt_count = 0;
    // After an ordinary failure the job is queued again only while attemptCount is below this. A
    // timeout ends it regardless.
    std::uint32_t max_attempts = 0;
    std::optional<std::string> idempotency_key;
    std::string created_at;
    // Written again by each claim, so a retried job shows its latest start.
    std::optional<std::string> started_at;
    // Also set when a job fails, so a value here does not mean that the job was printed; status
    // tells which.
    std::optional<std::string> completed_at;
    // Not limited to FAILED jobs: one waiting for its next attempt carries the error of the last.
    // A successful print resets it to null.
    std::optional<std::string> last_error;

    static constexpr auto fields =
        std::tuple{field("id", &PrintJobDto::id),
                   field("orderId", &PrintJobDto::order_id),
                   field("orderNumber", &PrintJobDto::order_number),
                   field("printerId", &PrintJobDto::printer_id),
                   field("printerName", &PrintJobDto::printer_name),
                   field("jobType", &PrintJobDto::job_type),
                   field("status", &PrintJobDto::status),
                   field("attemptCount", &PrintJobDto::attempt_count),
                   field("maxAttempts", &PrintJobDto::max_attempts),
                   field("idempotencyKey", &PrintJobDto::idempotency_key),
                   field("createdAt", &PrintJobDto::created_at),
                   field("startedAt", &PrintJobDto::started_at),
                   field("completedAt", &PrintJobDto::completed_at),
                   field("lastError", &PrintJobDto::last_error)};
};

// CANCELLED jobs appear in none of these counters, so their sum need not equal the number of jobs.
struct PrintQueueStatusDto {
    std::int64_t queued_count = 0;
    std::int64_t printing_count = 0;
    std::int64_t failed_count = 0;
    std::int64_t completed_today_count = 0;  // on the current UTC day

    static constexpr auto fields =
        std::tuple{field("queuedCount", &PrintQueueStatusDto::queued_count),
                   field("printingCount", &PrintQueueStatusDto::printing_count),
                   field("failedCount", &PrintQueueStatusDto::failed_count),
                   field("completedTodayCount", &PrintQueueStatusDto::completed_today_count)};
};

// Argument records.

struct CreatePrinterDto {
    // create_printer trims this and refuses it when nothing is left or when another printer
    // already has the name.
    std::string name;
    // Must be exactly RECEIPT, KITCHEN or BAR. Unlike the connection type below, another word is
    // an error and not a default.
    std::string role;
    std::optional<std::string> connection_type;  // WINDOWS_SPOOLER unless exactly NETWORK_TCP
    std::string endpoint;
    // The note here and those below give the value create_printer uses when the field is absent. A
    // width that is sent must be 58 or 80.
    std::optional<std::int32_t> paper_width_mm;  // 80
    std::optional<bool> is_enabled;              // true
    std::optional<bool> auto_print_on_sale;      // true
    std::optional<bool> auto_print_on_accept;    // true
    std::optional<bool> drawer_kick;             // false
    // Unknown text ends as GS_V0 too, so a misspelt mode is accepted without an error.
    std::optional<std::string> image_mode;       // GS_V0

    // The width has only a general count bound here; the rule of 58 or 80 belongs to check_width
    // in the service.
    static constexpr auto fields = std::tuple{
        field("name", &CreatePrinterDto::name, bounds::kName),
        field("role", &CreatePrinterDto::role, bounds::kFixedChoice),
        field("connectionType", &CreatePrinterDto::connection_type, bounds::kFixedChoice),
        field("endpoint", &CreatePrinterDto::endpoint, bounds::kPrinterEndpoint),
        field("paperWidthMm", &CreatePrinterDto::paper_width_mm, bounds::kCount),
        field("isEnabled", &CreatePrinterDto::is_enabled),
        field("autoPrintOnSale", &CreatePrinterDto::auto_print_on_sale),
        field("autoPrintOnAccept", &CreatePrinterDto::auto_print_on_accept),
        field("drawerKick", &CreatePrinterDto::drawer_kick),
        field("imageMode", &CreatePrinterDto::image_mode, bounds::kFixedChoice)};
};

// The whole printer but its image mode, which stays when not given. Its name and endpoint come
// back as the form found them: the service holds their bounds against the stored printer.
struct UpdatePrinterDto {
    // Selects the row to change and is never changed itself; an id with no printer ends in
    // PrinterNotFound.
    std::int64_t id = 0;
    std::string name;
    std::string role;
    std::string connection_type;
    std::string endpoint;
    // 0 is not an accepted width, so a record left at this default is refused by the service
    // instead of storing a wrong size.
    std::int32_t paper_width_mm = 0;
    // The flags are plain bools and the update writes all four, so a false here replaces a stored
    // true; there is no way to say "leave as it is".
    bool is_enabled = false;
    bool auto_print_on_sale = false;
    bool auto_print_on_accept = false;
    bool drawer_kick = false;
    // The one member that may be absent: nullopt keeps the stored mode, while unknown text
    // replaces it with GS_V0.
    std::optional<std::string> image_mode;

    // The last argument of kept_field is the column holding the stored value. It must follow a
    // rename of that column, because the compiler cannot check it.
    static constexpr auto fields = std::tuple{
        field("id", &UpdatePrinterDto::id, bounds::kLookedUpId),
        kept_field("name", &UpdatePrinterDto::name, bounds::kName, "name"),
        field("role", &UpdatePrinterDto::role, bounds::kFixedChoice),
        field("connectionType", &UpdatePrinterDto::connection_type, bounds::kFixedChoice),
        kept_field("endpoint", &UpdatePrinterDto::endpoint, bounds::kPrinterEndpoint, "endpoint"),
        field("paperWidthMm", &UpdatePrinterDto::paper_width_mm, bounds::kCount),
        field("isEnabled", &UpdatePrinterDto::is_enabled),
        field("autoPrintOnSale", &UpdatePrinterDto::auto_print_on_sale),
        field("autoPrintOnAccept", &UpdatePrinterDto::auto_print_on_accept),
        field("drawerKick", &UpdatePrinterDto::drawer_kick),
        field("imageMode", &UpdatePrinterDto::image_mode, bounds::kFixedChoice)};
    // The table in which the kept columns are found. kept::hold is given only the record and an
    // id, so the record itself has to name the table.
    static constexpr std::string_view stored_in = "printers";
};

// A request may leave out every criterion. Status and type travel as text, in the words the queue
// stores, such as QUEUED or KITCHEN_TICKET.
struct PrintJobFilterDto {
    std::optional<std::string> status;
    std::optional<std::int64_t> printer_id;
    std::optional<std::string> job_type;
    std::optional<std::int64_t> order_id;
    std::optional<std::uint32_t> limit;  // 50 when not given, at most 200

    static constexpr auto fields =
        std::tuple{field("status", &PrintJobFilterDto::status, bounds::kFixedChoice),
                   field("printerId", &PrintJobFilterDto::printer_id, bounds::kLookedUpId),
                   field("jobType", &PrintJobFilterDto::job_type, bounds::kFixedChoice),
                   field("orderId", &PrintJobFilterDto::order_id, bounds::kLookedUpId),
                   field("limit", &PrintJobFilterDto::limit, bounds::kCount)};
};

// The order is required here, although a stored job may have none. The notes beside the optional
// members tell what stands in when they are absent.
struct CreateManualPrintJobDto {
    std::int64_t order_id = 0;
    std::optional<std::int64_t> printer_id;  // the first enabled printer of the type's role
    std::string job_type;                    // any letter case
    std::optional<std::string> reason;       // "Manual Reprint Requested"

    static constexpr auto fields =
        std::tuple{field("orderId", &CreateManualPrintJobDto::order_id, bounds::kLookedUpId),
                   field("printerId", &CreateManualPrintJobDto::printer_id, bounds::kLookedUpId),
                   field("jobType", &CreateManualPrintJobDto::job_type, bounds::kFixedChoice),
                   field("reason", &CreateManualPrintJobDto::reason, bounds::kNote)};
};

struct CancelPrintJobDto {
    std::int64_t job_id = 0;
    static constexpr auto fields =
        std::tuple{field("jobId", &CancelPrintJobDto::job_id, bounds::kLookedUpId)};
};

// Retrying a COMPLETED job cannot print it again: its payload was emptied on success, so the next
// claim would fail it for having no data.
struct RetryPrintJobDto {
    std::int64_t job_id = 0;
    static constexpr auto fields =
        std::tuple{field("jobId", &RetryPrintJobDto::job_id, bounds::kLookedUpId)};
};

// Takes the id of a printer, not of a job, unlike the two records above.
struct TestPrintDto {
    std::int64_t printer_id = 0;
    static constexpr auto fields =
        std::tuple{field("printerId", &TestPrintDto::printer_id, bounds::kLookedUpId)};
};

}  // namespace printing
