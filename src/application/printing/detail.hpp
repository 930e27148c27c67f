#pragma once
// What the printing service files share: the job query and its row reader.

#include <string_view>

#include "application/printing/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace printing::detail {

// Followed by a WHERE clause.
inline constexpr std::string_view kJobQuery =
    "SELECT j.id, j.order_id, o.order_number, j.printer_id, p.name, j.job_type, j.status, "
    "j.attempt_count, j.max_attempts, j.idempotency_key, j.created_at, j.started_at, "
    "j.completed_at, j.last_error FROM print_jobs j LEFT JOIN orders o ON j.order_id = o.id "
    "LEFT JOIN printers p ON j.printer_id = p.id ";

PrintJobDto map_print_job_row(const db::Statement& st);

}  // namespace printing::detail
