#include "core/forensic_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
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
    using nlohmann::ordered_json;
    // The object is written out key by key rather than built and dumped whole: the same bytes
    // for a fraction of the work, which every logged operation pays. Each value still goes
    // through the dump, so bytes that are not UTF-8 become U+FFFD rather than costing the
    // whole entry.
    const auto value = [](const ordered_json& v) {
        return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    };
    std::string line = "{\"timestamp\":" + value(time_text::now_local_rfc3339());
    line += ",\"thread_id\":" + value(thread_id::current_text());
    line += ",\"level\":" + value(level);
    line += ",\"component\":" + value(component);
    line += ",\"operation\":" + value(operation);
    line += ",\"duration_ms\":";
    line += duration_ms && std::isfinite(*duration_ms) ? value(*duration_ms) : "null";
    line += ",\"details\":" + value(details);
    line += "}\n";
    return line;
}

// False when the file could not be opened.
bool append(const std::filesystem::path& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write per entry; O_APPEND keeps it whole against other writers of the file.
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    return true;
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The file's path as last worked out, with the two variables it was worked out from, so that
// an entry under the same data home (every entry but the first, outside tests) does not build
// the path and look at the folder again. Guarded by the log's mutex.
struct KnownPath {
    std::string xdg_data_home;
    std::string home;
    std::filesystem::path path;
};

std::optional<KnownPath>& known_path() {
    static std::optional<KnownPath> known;
    return known;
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
        auto& known = known_path();
        std::string xdg_data_home = env_text("XDG_DATA_HOME");
        std::string home = env_text("HOME");
        if (!known || known->xdg_data_home != xdg_data_home || known->home != home) {
            auto path = log_file_path();
            if (!path) {
                known.reset();
                return;
            }
            known = KnownPath{std::move(xdg_data_home), std::move(home), std::move(*path)};
        }
        if (append(known->path, line)) return;
        // The folder went away since: working the path out again makes it anew.
        if (const auto path = log_file_path()) append(*path, line);
    } catch (...) {
        // A lost entry must never stop the operation that logs it.
    }
}

}  // namespace forensic_log
