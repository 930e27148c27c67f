#include "core/app_data_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace persistence {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::optional<std::filesystem::path> user_data_home() {
    if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> documents_dir() {
    if (auto env = absolute_env("XDG_DOCUMENTS_DIR")) return env;
    const auto home = absolute_env("HOME");
    auto config = absolute_env("XDG_CONFIG_HOME");
    if (!config && home) config = *home / ".config";
    if (config) {
        std::ifstream in(*config / "user-dirs.dirs");
        std::string line;
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
        while (std::getline(in, line)) {
            if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
            std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
            if (value.starts_with("$HOME/") && home) return *home / value.substr(6);
            if (value.starts_with('/')) return std::filesystem::path(value);
        }
    }
    if (home) return *home / "Documents";
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> app_data_dir() {
    const auto base = user_data_home();
    if (!base) {
        return std::unexpected(std::string("Failed to resolve standard OS AppData directory"));
    }

    auto dir = *base / "TALVIK" / "Devu";
    std::error_code ec;
    // Whatever already stands there (even a plain file) is left for the caller to trip over.
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            return std::unexpected("Failed to create application data directory: " + ec.message());
        }
    }
    return dir;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<FolderLock, FolderLockRefusal> lock_folder(const std::filesystem::path& folder) {
    const auto path = folder / "talvik.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(FolderLockRefusal{false, std::strerror(errno)});
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(FolderLockRefusal{error == EWOULDBLOCK, std::strerror(error)});
    }
    return FolderLock(fd);
}

}  // namespace persistence
