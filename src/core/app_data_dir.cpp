/*
 * Works out the per-user folders from the environment and guards the data folder against a second
 * process. The path functions build on absolute_env and return nothing when no usable variable is
 * set; of them, app_data_dir alone touches the disk to create something. Locking goes through
 * lock_path, whose HeldLock owns the descriptor, and lock_folder combines two such locks into one
 * FolderLock that the caller must keep for as long as the folder is in use.
 */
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
#include <utility>

#include "core/sha256.hpp"
#include "core/text.hpp"

namespace persistence {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset, so the caller's fallback applies.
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
            // Cuts the key and the closing quote. For XDG_DOCUMENTS_DIR="$HOME/Docs" the line has
            // 30 characters and the key 19, so 30 - 19 - 1 = 10 remain: $HOME/Docs. If the line is
            // the key alone, its one quote passes both tests, the count wraps round to npos and
            // the value is empty, so the search goes on.
            std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
            // Six characters go, the slash included: joining a path that starts with a slash would
            // replace the home folder instead of extending it.
            if (value.starts_with("$HOME/") && home) return *home / value.substr(6);
            if (value.starts_with('/')) return std::filesystem::path(value);
        }
    }
    if (home) return *home / "Documents";
    return std::nullopt;
}

std::optional<std::filesystem::path> app_data_path() {
    const auto base = user_data_home();
    if (!base) return std::nullopt;
    return *base / "TALVIK" / "Devu";
}

std::string data_folder_tag(const std::filesystem::path& data_folder) {
    const auto digest = sha256::digest(data_folder.string());
    if (!digest) return std::string(16, '0');
    // Eight bytes at two digits each give the sixteen digits; the fallback above keeps the same
    // length.
    return text::lower_hex(std::span<const std::uint8_t>(digest->data(), 8));
}

std::expected<std::filesystem::path, std::string> app_data_dir() {
    const auto path = app_data_path();
    if (!path) {
        return std::unexpected(std::string("Failed to resolve standard OS AppData directory"));
    }

    auto dir = *path;
    std::error_code ec;
    // Whatever already stands there (even a plain file) is left for the caller to trip over.
    if (!std::filesystem::exists(dir, ec)) {
        // Overwrites whatever error the existence test left in ec, so the check below judges the
        // creation alone.
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            return std::unexpected("Failed to create application data directory: " + ec.message());
        }
    }
    return dir;
}

// The source is left with -1, so its destructor closes nothing and the lock has one owner.
HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is let go before the other one is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldLock::~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<HeldLock, int> lock_path(const std::filesystem::path& path, int open_flags,
                                       int operation) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), open_flags | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno);
    // Owns the descriptor before the lock is tried, so the failing return below closes it too;
    // errno is copied into the result before that close can change it.
    HeldLock held(fd);
    int rc;
    // A signal can interrupt a waiting flock, and then it is simply tried again. With LOCK_NB a
    // lock held elsewhere gives EWOULDBLOCK, which ends the loop.
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return std::unexpected(errno);
    return held;
}

std::expected<FolderLock, FolderLockRefusal> lock_folder(const std::filesystem::path& folder) {
    const auto refused = [](int error, bool read_only = false) {
        return std::unexpected(
            FolderLockRefusal{error == EWOULDBLOCK, read_only, std::strerror(error)});
    };
    // A folder that takes no writes cannot hold the database's journals, nor keep a second
    // start out through builds that lock only the file below.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        // Other errors, such as a missing folder, fall through to the open below, which reports
        // them.
        if (error == EACCES || error == EROFS || error == EPERM) return refused(error, true);
    }
    auto held = lock_path(folder, O_RDONLY | O_DIRECTORY, LOCK_EX | LOCK_NB);
    if (!held) return refused(held.error());
    auto file = lock_path(folder / "talvik.lock", O_RDWR | O_CREAT | O_NOFOLLOW, LOCK_EX | LOCK_NB);
    // Returning here also destroys the folder lock just taken, so a refused start holds neither.
    if (!file && file.error() == EWOULDBLOCK) return refused(EWOULDBLOCK);
    // Any other failure of the file leaves the folder's own lock to keep this build's starts
    // out.
    return FolderLock(std::move(*held), file ? std::move(*file) : HeldLock());
}

}  // namespace persistence
