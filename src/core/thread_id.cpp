#include "core/thread_id.hpp"

#include <atomic>
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace thread_id {

namespace {

std::atomic<std::uint64_t> next_number{1};

std::uint64_t current_number() noexcept {
    // Numbered on first use, so the numbers stay small and are never reused.
    thread_local const std::uint64_t number = next_number.fetch_add(1, std::memory_order_relaxed);
    return number;
}

}  // namespace

std::string current_text() { return fmt::format("ThreadId({})", current_number()); }

}  // namespace thread_id
