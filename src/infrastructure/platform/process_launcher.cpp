#include "infrastructure/platform/process_launcher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/background.hpp"

extern char** environ;

namespace platform {

namespace {

// posix_spawn's file actions (the standard output and error to /dev/null, every other descriptor
// closed), released on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    bool ok = false;
    int error = 0;  // what failed when not ok
    SpawnSetup() {
        error = posix_spawn_file_actions_init(&actions);
        if (error == 0)
            error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (error == 0)
            error = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Nothing of the till beyond the three standard streams reaches the handler: not the
        // pooled connection to the platform, the bridge's sockets or an open database file,
        // whether or not whoever opened them asked for close-on-exec.
        if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        ok = error == 0;
    }
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ProcessLauncher::ProcessLauncher(std::string program) : program_(std::move(program)) {}

std::expected<void, std::string> ProcessLauncher::open(const std::string& target) {
    SpawnSetup setup;
    if (!setup.ok) return std::unexpected(std::system_category().message(setup.error));
    std::string program = program_;
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp answers the error itself (errno is left alone): ENOENT for a handler that
    // is not installed.
    if (const int error =
            posix_spawnp(&pid, program.c_str(), &setup.actions, nullptr, argv, environ);
        error != 0) {
        return std::unexpected(std::system_category().message(error));
    }
    {
        std::lock_guard g(children_->mutex);
        ++children_->running;
    }
    // The handler may live as long as the browser it started; a thread of its own waits for
    // it so that no zombie is left and the caller is not held up.
    try {
        core::background_thread("Browser reaper failed", [pid, children = children_] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard g(children->mutex);
            --children->running;
            children->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the reaper: wait here rather than leave a zombie.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard g(children_->mutex);
        --children_->running;
    }
    return {};
}

void ProcessLauncher::wait_for_children() {
    std::unique_lock g(children_->mutex);
    children_->ended.wait(g, [this] { return children_->running == 0; });
}

}  // namespace platform
