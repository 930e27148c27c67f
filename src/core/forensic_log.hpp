#pragma once
// The structured log "devu_forensic.log": one compact JSON object per line, appended by the
// services for notable events. Writing never fails from the caller's point of view.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace forensic_log {

// Appends one entry with the keys timestamp, thread_id, level, component, operation,
// duration_ms and details, in that order. Every problem with the file is swallowed.
void log_event(std::string_view level, std::string_view component, std::string_view operation,
               std::optional<double> duration_ms, std::string_view details) noexcept;

// The application-data folder (created when missing) followed by "devu_forensic.log".
std::expected<std::filesystem::path, std::string> log_file_path();

}  // namespace forensic_log
