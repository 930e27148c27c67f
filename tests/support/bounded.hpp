#pragma once
// Waiting for another thread with a bound, so that a thread that never gets there fails its
// test instead of hanging it. The bounds are far above what a loaded two-core machine takes:
// only a thread that does not move at all reaches one.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {

inline constexpr std::chrono::seconds kThreadBound{10};

// Whether `state` reads true within `bound`, looked at again and again until then.
inline bool becomes_true(const std::function<bool()>& state,
                         std::chrono::steady_clock::duration bound = kThreadBound) {
    for (const auto end = std::chrono::steady_clock::now() + bound;
         std::chrono::steady_clock::now() < end;) {
        if (state()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return state();
}

// Runs `stop` (a stop that joins a thread) and sees it return within `bound`. When it does not,
// the running case fails naming `what`, and the process ends there: nothing ends a thread from
// outside, and the case's objects that thread still uses would go away beneath it, so neither
// waiting on nor going on without it leaves a case that can end by itself.
inline void stops_within(std::string_view what, const std::function<void()>& stop,
                         std::chrono::steady_clock::duration bound = kThreadBound) {
    auto done = std::async(std::launch::async, stop);
    if (done.wait_for(bound) == std::future_status::ready) {
        done.get();
        return;
    }
    const auto* running = ::testing::UnitTest::GetInstance()->current_test_info();
    ADD_FAILURE() << (running ? std::string(running->test_suite_name()) + "." + running->name()
                              : std::string("a test"))
                  << ": " << what << " did not stop within "
                  << std::chrono::duration_cast<std::chrono::seconds>(bound).count()
                  << " s; the process ends here, as that thread cannot be ended";
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace test_support
