#include "core/forensic_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

// The file open for appending, or -1 when it cannot be opened.
int open_for_append(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The file as last opened, with the two variables its path was worked out from, so that an
// entry under the same data home (every entry but the first, outside tests) neither builds the
// path, nor looks at the folder, nor opens the file again. Guarded by the log's mutex.
struct KnownFile {
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Works the path out and opens the file anew; false when neither can be had.
    bool reopen(std::string data_home, std::string user_home) {
        close();
        xdg_data_home = std::move(data_home);
        home = std::move(user_home);
        const auto path = log_file_path();
        if (path) fd = open_for_append(*path);
        if (fd >= 0 && ::fstat(fd, &opened) != 0) close();
        return fd >= 0;
    }
    // Whether the file is still as it was opened: removed (or its folder with it) it would take
    // entries no one reads, and with another mode or owner an open might now be refused.
    bool unchanged() const {
        struct stat now {};
        return fd >= 0 && ::fstat(fd, &now) == 0 && now.st_nlink > 0 &&
               now.st_mode == opened.st_mode && now.st_uid == opened.st_uid &&
               now.st_gid == opened.st_gid;
    }

    std::string xdg_data_home;
    std::string home;
    int fd = -1;
    struct stat opened {};
};

// Never destroyed: an entry logged while the process ends still finds it; the file closes with
// the process.
KnownFile& known_file() {
    static auto* known = new KnownFile;
    return *known;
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
        auto& known = known_file();
        std::string xdg_data_home = env_text("XDG_DATA_HOME");
        std::string home = env_text("HOME");
        // Another data home, or the file changed since: working the path out again makes the
        // folder anew where it went away.
        if (known.xdg_data_home != xdg_data_home || known.home != home || !known.unchanged()) {
            if (!known.reopen(std::move(xdg_data_home), std::move(home))) return;
        }
        // One write per entry; O_APPEND keeps it whole against other writers of the file.
        [[maybe_unused]] const ssize_t n = ::write(known.fd, line.data(), line.size());
    } catch (...) {
        // A lost entry must never stop the operation that logs it.
    }
}

}  // namespace forensic_log
