#pragma once
// A process-wide hook that tests set to step into long work (between a copy's steps, before a
// chunk is read, at each flush); empty in the program, where calling it does nothing.

#include <functional>
#include <mutex>
#include <utility>

namespace core {

template <class... Args>
class TestHook {
public:
    void set(std::function<void(Args...)> hook) {
        std::lock_guard g(mutex_);
        hook_ = std::move(hook);
    }

    // Runs outside the lock, so a hook may block or set another hook.
    void operator()(Args... args) const {
        std::function<void(Args...)> hook;
        {
            std::lock_guard g(mutex_);
            hook = hook_;
        }
        if (hook) hook(args...);
    }

private:
    mutable std::mutex mutex_;
    std::function<void(Args...)> hook_;
};

}  // namespace core
