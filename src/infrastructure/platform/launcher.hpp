#pragma once
// Hands a link or a folder to the desktop's default handler (a browser, WhatsApp, the file
// manager). An interface, so that the commands that open things can be tested without a
// desktop; the real one is process_launcher.hpp, the tests' one recording_launcher.hpp.

#include <expected>
#include <string>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts the handler for `target` and returns without waiting for it; the system's words
    // for why not when it could not be started. Callers that open something as a convenience
    // ignore the answer.
    virtual std::expected<void, std::string> open(const std::string& target) = 0;
};

}  // namespace platform
