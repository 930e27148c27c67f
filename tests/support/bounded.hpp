#pragma once
// Waiting for another thread with a bound, so that a thread that never gets there fails its
// test instead of hanging it. The bounds are far above what a loaded two-core machine takes:
// only a thread that does not move at all reaches one.

#include <chrono>
#include <functional>
#include <future>
#include <thread>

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

// Whether `call` (a stop that joins a thread, say) returns within `bound`. When it does not,
// this still waits for it before returning false: the test fails, and later than the bound.
inline bool finishes_within(const std::function<void()>& call,
                            std::chrono::steady_clock::duration bound = kThreadBound) {
    auto done = std::async(std::launch::async, call);
    const bool in_time = done.wait_for(bound) == std::future_status::ready;
    done.get();
    return in_time;
}

}  // namespace test_support
