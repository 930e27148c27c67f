#pragma once
// Putting a job into the print queue as every producer must (the job row with its fixed start
// values, the optional key asked for first, the audit row beside it), and reading jobs back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/printing/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace printing {

struct NewPrintJob {
    std::optional<std::int64_t> order_id;
    std::int64_t printer_id = 0;
    std::string_view job_type;  // RECEIPT, KITCHEN_TICKET, BAR_TICKET or TEST_PRINT
    std::optional<std::string_view> idempotency_key;
    std::span<const std::uint8_t> payload;  // the finished byte stream
    std::string_view created_at;            // UTC "%Y-%m-%d %H:%M:%S"
};

// One QUEUED row, due at once: attempt 0 of 3. Opens no transaction; the caller holds the
// database lock. Returns the new id; throws core::AppError::Database (a taken key included).
std::int64_t insert_print_job(db::Connection& conn, const NewPrintJob& job);

// Whether a job with the key exists; nothing when the check itself failed, in which case a
// producer inserts and lets the UNIQUE key refuse a second row.
std::optional<bool> print_job_key_exists(db::Connection& conn, std::string_view key) noexcept;

struct PrintAuditEntry {
    std::optional<std::int64_t> print_job_id;
    std::optional<std::int64_t> order_id;
    std::optional<std::int64_t> printer_id;
    std::int64_t user_id = 0;
    std::string_view action;  // TEST_PRINT, MANUAL_REPRINT, CANCEL, RETRY, SHIFT_REPORT
    std::string_view reason;
    std::string_view created_at;
};

// The audit row that goes with a job or an operator's action. A failure is dropped: the job
// or the change stands without it.
void insert_print_audit(db::Connection& conn, const PrintAuditEntry& entry) noexcept;

// The enabled printer of the role with the lowest id. Throws
// core::AppError::NoEnabledPrinterForRole, or Database.
std::int64_t first_enabled_printer_id(db::Connection& conn, std::string_view role);

// Throws core::AppError::PrintJobNotFound, or Database.
PrintJobDto get_print_job(db::Connection& conn, std::int64_t job_id);

}  // namespace printing
