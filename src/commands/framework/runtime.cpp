#include "commands/framework/runtime.hpp"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include <asio/execution.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "core/background.hpp"

namespace app {

namespace {

std::size_t default_task_threads() {
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

// Jobs mostly wait for the one database lock, so more threads than cores do no harm; enough
// that the in-task commands and the guards never queue behind them.
constexpr std::size_t kDefaultBlockingThreads = 32;

}  // namespace

struct Runtime::Pools {
    Pools(std::size_t tasks_n, std::size_t blocking_n) : tasks(tasks_n), blocking(blocking_n) {}
    asio::thread_pool tasks;
    asio::thread_pool blocking;
};

Runtime::Runtime(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(
          std::make_unique<Pools>(task_threads ? task_threads : default_task_threads(),
                                  blocking_threads ? blocking_threads : kDefaultBlockingThreads)) {}

Runtime::~Runtime() {
    pools_->tasks.join();
    pools_->blocking.join();
}

void Runtime::spawn(Work work) { asio::post(pools_->tasks, std::move(work)); }

void Runtime::spawn_blocking(Work work) {
    // The job keeps the task pool busy until it has run, so that the runtime's end, which
    // drains the task pool first, waits for the job and its answer too.
    auto tracked =
        asio::prefer(pools_->tasks.get_executor(), asio::execution::outstanding_work.tracked);
    asio::post(pools_->blocking, [work = std::move(work), tracked]() mutable {
        work();
        (void)tracked;
    });
}

void Runtime::spawn_thread(Work work) {
    auto tracked =
        asio::prefer(pools_->tasks.get_executor(), asio::execution::outstanding_work.tracked);
    // The background thread takes a copyable body: the work is shared into it.
    auto shared = std::make_shared<Work>(std::move(work));
    core::background_thread("Command thread failed", [shared, tracked] {
        (*shared)();
        (void)tracked;
    }).detach();
}

}  // namespace app
