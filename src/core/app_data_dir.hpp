#pragma once
// The per-user folders: the one that holds the database file and the structured log, and the
// user's Documents folder that backups and exported reports go to.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace persistence {

// The value of an environment variable naming a folder; a relative one is invalid by the XDG
// rules and counts as unset.
std::optional<std::filesystem::path> absolute_env(const char* name);
// $XDG_DATA_HOME, else ~/.local/share; nothing without either.
std::optional<std::filesystem::path> user_data_home();
// XDG_DOCUMENTS_DIR from the environment, else from user-dirs.dirs ("$HOME/…" or an absolute
// path), else ~/Documents; nothing without a home either. Creates nothing.
std::optional<std::filesystem::path> documents_dir();

// $XDG_DATA_HOME (else ~/.local/share) followed by "TALVIK"/"Devu", made by nothing: the name
// of this process's data folder, which tells its entries in what several data folders of one
// user share (the backups folder, the vault) from another's.
std::optional<std::filesystem::path> app_data_path();

// Sixteen hexadecimal digits that name a data folder's path, the same on every start: for
// names of its own in shared places, where the path itself does not fit.
std::string data_folder_tag(const std::filesystem::path& data_folder);

// The same, created with its parents
// when nothing exists there yet. The error is a plain text for the start-up message.
std::expected<std::filesystem::path, std::string> app_data_dir();

// An open descriptor and the flock taken on it, both let go when the object ends (with the
// process at the latest). The descriptor is not inherited by programs the process starts, so a
// browser it opened never keeps the lock.
class HeldLock {
public:
    HeldLock() = default;  // holds nothing
    explicit HeldLock(int fd) : fd_(fd) {}
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();

private:
    int fd_ = -1;
};

// Opens `path` with `open_flags` (O_CLOEXEC added; O_CREAT makes a file of mode 0600) and takes
// the flock `operation` on it (LOCK_SH or LOCK_EX, with LOCK_NB not to wait). The errno of the
// open or of the lock otherwise.
std::expected<HeldLock, int> lock_path(const std::filesystem::path& path, int open_flags,
                                       int operation);

// One process per data folder: an exclusive flock on the folder itself, held until the object
// ends (with the process). A file in the folder would not do alone: deleted (or replaced) while
// its holder runs, it lets the next start lock a new file of the same name. "talvik.lock" in it
// is locked as well, which is all that builds before this one lock.
class FolderLock {
public:
    FolderLock(HeldLock folder, HeldLock file)
        : folder_(std::move(folder)), file_(std::move(file)) {}

private:
    HeldLock folder_;
    HeldLock file_;
};

struct FolderLockRefusal {
    bool held_elsewhere = false;  // another process holds it
    bool read_only = false;       // this process cannot write to the folder
    std::string text;             // the system's words; otherwise the lock could not be made
};

// Takes the lock without waiting; refuses a folder this process cannot write to.
std::expected<FolderLock, FolderLockRefusal> lock_folder(const std::filesystem::path& folder);

}  // namespace persistence
