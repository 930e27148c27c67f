#pragma once
// What the real-window tests share: a display to run on, user folders of the test's own for
// WebKit's storage, a page caller that refuses every command, and running the main loop until
// something holds.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "infrastructure/platform/invoke.hpp"
#include "support/missing_program.hpp"
#include "support/temp_dir.hpp"

namespace window_support {

inline bool has_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// WebKit keeps its storage under the user folders; they must be the test's own.
class UserFolders {
public:
    UserFolders() {
        ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    }

private:
    test_support::TempDir home_;
};

// Refuses every call of the page at once.
class RefusingInvoker : public platform::Invoker {
public:
    void invoke(const std::string& command, nlohmann::json,
                platform::InvokeCallback done) override {
        done({true, "Command " + command + " not found"});
    }
};

// Runs the main loop until `done` holds or the time is up.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace window_support
