#include "application/common/durable.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/test_hook.hpp"

namespace durable {

namespace {

core::TestHook<std::string_view, const std::filesystem::path&>& notify() {
    static core::TestHook<std::string_view, const std::filesystem::path&> hook;
    return hook;
}

std::optional<std::string> sync_path(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return std::system_category().message(errno);
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) return std::system_category().message(saved);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sync_file(const std::filesystem::path& file) {
    notify()("sync_file", file);
    return sync_path(file, O_RDONLY);
}

std::optional<std::string> sync_folder(const std::filesystem::path& folder) {
    notify()("sync_folder", folder);
    return sync_path(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
}

std::optional<std::string> make_folders(const std::filesystem::path& folder, unsigned mode) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        struct stat st {};
        if (::lstat(built.c_str(), &st) == 0) {
            // A level that stands already must be a folder (or lead to one).
            if (::stat(built.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return std::system_category().message(ENOTDIR);
            continue;
        }
        if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0) {
            if (errno == EEXIST) continue;
            return std::system_category().message(errno);
        }
        if (auto why = sync_folder(built.parent_path())) return why;
    }
    return std::nullopt;
}

std::optional<std::string> rename(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
    notify()("rename", to);
    if (std::rename(from.c_str(), to.c_str()) != 0) return std::system_category().message(errno);
    return sync_folder(to.parent_path());
}

std::optional<std::string> rename_new(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    notify()("rename", to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot rename so: a new link fails as well where a name stands.
        if (errno != EINVAL || ::link(from.c_str(), to.c_str()) != 0)
            return std::system_category().message(errno);
        ::unlink(from.c_str());
    }
    return sync_folder(to.parent_path());
}

FolderHold hold_folder(const std::filesystem::path& folder) {
    // A folder that cannot be opened or locked (a file system without locks) holds nothing.
    return std::move(persistence::lock_path(folder, O_RDONLY | O_DIRECTORY, LOCK_SH))
        .value_or(FolderHold());
}

void remove_unfinished(const std::filesystem::path& folder,
                       const std::function<bool(std::string_view name)>& unfinished) {
    // Another holder is writing there now (or nobody can tell): what a dead one left waits for
    // a later start.
    const auto swept = persistence::lock_path(folder, O_RDONLY | O_DIRECTORY, LOCK_EX | LOCK_NB);
    if (!swept) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<std::filesystem::path> left;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // A link or a folder under such a name is nobody's unfinished write.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        if (unfinished(it->path().filename().string())) left.push_back(it->path());
    }
    for (const auto& path : left) std::filesystem::remove(path, ec);
}

void observe(Observer o) { notify().set(std::move(o)); }

}  // namespace durable
