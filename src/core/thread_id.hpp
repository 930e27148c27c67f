#pragma once
// A small process-wide number per thread, shown as "ThreadId(n)" in the structured log and the
// thread diagnostics. It only tells threads apart; it is not the operating system's id.

#include <cstdint>
#include <string>

namespace thread_id {

// Positive, fixed for the calling thread, different for every thread of the process.
std::uint64_t current_number() noexcept;

// "ThreadId(" + current_number() + ")".
std::string current_text();

}  // namespace thread_id
