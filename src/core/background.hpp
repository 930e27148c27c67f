#pragma once
// Work beside the program (a worker, a loop, a listener, a reaper): whatever it throws and does
// not catch itself becomes one line on the error stream, and the program goes on. A failure
// escaping a thread of its own would otherwise end the whole program.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace core {

// Runs `work`; a failure it lets out (an AppError, any exception, anything else) is written to
// `err` as the line "{what}: {reason}". Never throws.
void report_failure(std::ostream& err, std::string_view what,
                    const std::function<void()>& work) noexcept;
// The same on standard error.
void report_failure(std::string_view what, const std::function<void()>& work) noexcept;

// `work` on a new thread of the given kind, under report_failure; then `ended`, when given,
// whether the work returned or failed (a loop's end that another thread waits to see). The
// caller joins or detaches the thread; one that cannot be made is std::system_error, as for
// the thread type itself.
template <class Thread = std::thread>
Thread background_thread(std::string what, std::function<void()> work,
                         std::function<void()> ended = {}) {
    return Thread([what = std::move(what), work = std::move(work), ended = std::move(ended)] {
        report_failure(what, work);
        if (ended) report_failure(what, ended);
    });
}

}  // namespace core
