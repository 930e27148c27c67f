#pragma once
// The tests' launcher: remembers what it was asked to open, opens nothing, and answers as it
// is told (a machine without a handler answers the system's "No such file or directory").

#include <mutex>
#include <string>
#include <vector>

#include "infrastructure/platform/launcher.hpp"

namespace platform {

class RecordingLauncher : public Launcher {
public:
    explicit RecordingLauncher(bool starts = true) : starts_(starts) {}

    std::expected<void, std::string> open(const std::string& target) override {
        std::lock_guard g(mutex_);
        opened_.push_back(target);
        if (!starts_) return std::unexpected(std::string("No such file or directory"));
        return {};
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
