#pragma once
// The per-user folders: the one that holds the database file and the structured log, and the
// user's Documents folder that backups and exported reports go to.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace persistence {

// The value of an environment variable naming a folder; a relative one is invalid by the XDG
// rules and counts as unset.
std::optional<std::filesystem::path> absolute_env(const char* name);
// $XDG_DATA_HOME, else ~/.local/share; nothing without either.
std::optional<std::filesystem::path> user_data_home();
// XDG_DOCUMENTS_DIR from the environment, else from user-dirs.dirs ("$HOME/…" or an absolute
// path), else ~/Documents; nothing without a home either. Creates nothing.
std::optional<std::filesystem::path> documents_dir();

// $XDG_DATA_HOME (else ~/.local/share) followed by "TALVIK"/"Devu", created with its parents
// when nothing exists there yet. The error is a plain text for the start-up message.
std::expected<std::filesystem::path, std::string> app_data_dir();

// One process per data folder: an exclusive lock (flock) on "talvik.lock" inside it, held until
// the object ends (with the process). The descriptor is not inherited by programs the process
// starts, so a browser it opened never keeps the folder locked.
class FolderLock {
public:
    explicit FolderLock(int fd) : fd_(fd) {}  // takes the locked descriptor
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

private:
    int fd_;
};

struct FolderLockRefusal {
    bool held_elsewhere = false;  // another process holds it; otherwise the lock could not be made
    std::string text;             // the system's words
};

// Takes the lock without waiting.
std::expected<FolderLock, FolderLockRefusal> lock_folder(const std::filesystem::path& folder);

}  // namespace persistence
