#pragma once
// Work run in a forked child, for what only another process can show (a lock, a sweep, the
// mode bits of a folder).

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// Starts `work` in a forked child, which exits with what it answers (125 when it throws), never
// going back into the test runner, and without running the parent's exit handlers.
inline pid_t start_child(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int status = 125;
    try {
        status = work();
    } catch (...) {
    }
    ::_exit(status);
}

// Runs `work` in a forked child and answers the status it exits with (-1 when it did not exit).
inline int exit_status_of_child(const std::function<int()>& work) {
    const pid_t pid = start_child(work);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: gives up root, so that a folder's mode bits bind the process as they bind the
// till's own user (root writes into a folder of mode 0555). True when the process is not root
// afterwards.
inline bool give_up_root() {
    if (::geteuid() != 0) return true;
    constexpr gid_t kNobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace test_support
