#pragma once
// A small process-wide number per thread, shown as "ThreadId(n)" in the structured log and the
// thread diagnostics. It only tells threads apart; it is not the operating system's id.

#include <string>

namespace thread_id {

// "ThreadId(n)" with n positive, fixed for the calling thread and different for every thread
// of the process.
std::string current_text();

}  // namespace thread_id
