#include "commands/framework/call.hpp"

#include <string_view>

#include <fmt/format.h>

#include "commands/framework/detail.hpp"

namespace app {

namespace {

constexpr std::string_view kCancelled = "task was cancelled";

}  // namespace

std::string detail::worker_failure(const std::exception& e) {
    return fmt::format("Worker task failed: task panicked with message \"{}\"", e.what());
}

std::string detail::worker_failure_unknown() { return "Worker task failed: task panicked"; }

void Reply::finish_unanswered() noexcept {
    if (!done_) return;
    try {
        reject(fmt::format("Worker task failed: {}", kCancelled));
    } catch (...) {
    }
}

}  // namespace app
