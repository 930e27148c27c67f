#pragma once
// The asynchronous task runtime and its blocking pool. Every call of the page becomes one task;
// command bodies that touch the database run as jobs on the blocking pool, so that the task
// threads stay free while a job waits for the database lock.

#include <cstddef>
#include <functional>
#include <memory>

namespace app {

class Runtime {
public:
    using Work = std::move_only_function<void()>;

    // 0 chooses the default sizes.
    explicit Runtime(std::size_t task_threads = 0, std::size_t blocking_threads = 0);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Waits until every call started so far has been answered (a job counts as work of the
    // task pool until it has run, so the task pool is only drained after the blocking pool).
    ~Runtime();

    // Runs `work` as a task. Exceptions must not leave it.
    void spawn(Work work);
    // Runs `work` on the blocking pool. Exceptions must not leave it.
    void spawn_blocking(Work work);
    // Runs `work` on a new thread of its own, for work that waits long on something outside
    // (the network, a person). Counted like a blocking job, so the runtime waits for it.
    // Exceptions must not leave it.
    void spawn_thread(Work work);

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

}  // namespace app
