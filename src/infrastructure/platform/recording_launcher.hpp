#pragma once
// The tests' launcher: remembers what it was asked to open, opens nothing, and answers as it
// is told (a machine without a handler answers false).

#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/platform/launcher.hpp"

namespace platform {

class RecordingLauncher : public Launcher {
public:
    explicit RecordingLauncher(bool starts = true) : starts_(starts) {}

    bool open(const std::string& target) override {
        std::lock_guard g(mutex_);
        opened_.push_back(target);
        return starts_;
    }

    std::vector<std::string> opened() const {
        std::lock_guard g(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    bool starts_;
};

}  // namespace platform
