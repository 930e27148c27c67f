#pragma once
// The launcher of the desktop: runs a handler program ("xdg-open") with the target as its one
// argument, from an argument vector and never through a shell, so a target cannot become a
// command. The child is reaped in the background; its output goes to /dev/null.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "infrastructure/platform/launcher.hpp"

namespace platform {

class ProcessLauncher : public Launcher {
public:
    // `program` is looked up on PATH when it holds no "/".
    explicit ProcessLauncher(std::string program = "xdg-open");

    std::expected<void, std::string> open(const std::string& target) override;

    // Blocks until every child started so far has ended and been reaped.
    void wait_for_children();

private:
    struct Children {
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t running = 0;
    };
    std::string program_;
    std::shared_ptr<Children> children_ = std::make_shared<Children>();
};

}  // namespace platform
