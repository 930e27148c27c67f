#include "core/forensic_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/app_data_dir.hpp"
#include "core/thread_id.hpp"
#include "core/time_text.hpp"

namespace forensic_log {

namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

std::string entry_line(std::string_view level, std::string_view component,
                       std::string_view operation, std::optional<double> duration_ms,
                       std::string_view details) {
    nlohmann::ordered_json j;
    j["timestamp"] = time_text::now_local_rfc3339();
    j["thread_id"] = thread_id::current_text();
    j["level"] = level;
    j["component"] = component;
    j["operation"] = operation;
    if (duration_ms && std::isfinite(*duration_ms)) {
        j["duration_ms"] = *duration_ms;
    } else {
        j["duration_ms"] = nullptr;
    }
    j["details"] = details;
    // Bytes that are not UTF-8 become U+FFFD rather than costing the whole entry.
    std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line += '\n';
    return line;
}

void append(const std::filesystem::path& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per entry; O_APPEND keeps it whole against other writers of the file.
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

std::expected<std::filesystem::path, std::string> log_file_path() {
    auto dir = persistence::app_data_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return *dir / "devu_forensic.log";
}

void log_event(std::string_view level, std::string_view component, std::string_view operation,
               std::optional<double> duration_ms, std::string_view details) noexcept {
    try {
        // Everything but the file work happens before the lock is taken.
        const std::string line = entry_line(level, component, operation, duration_ms, details);
        std::lock_guard lock(log_mutex());
        const auto path = log_file_path();
        if (path) append(*path, line);
    } catch (...) {
        // A lost entry must never stop the operation that logs it.
    }
}

}  // namespace forensic_log
