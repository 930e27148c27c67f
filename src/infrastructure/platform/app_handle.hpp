#pragma once
// What start-up's setup step and the commands get of the running application, whether it runs
// as the desktop window or as the loopback bridge: events to every page and the window work that
// the features need. Every operation may be called from any thread; window work is carried out
// on the window's main loop.

#include <mutex>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/platform/invoke.hpp"

namespace platform {

class AppHandle : public EventSink {
public:
    // Sets the title of the window with this label; does nothing when there is no such window
    // (always so for the bridge).
    virtual void set_window_title(const std::string& label, const std::string& title) = 0;
};

// Stands in for a shell that may end before the jobs holding its handle do: forwards every
// call while a shell is attached and drops it once detached. detach() waits for a call being
// forwarded, so when it returns the shell may be destroyed. Must itself outlive every holder.
class HandleRelay final : public AppHandle {
public:
    void attach(AppHandle& shell) {
        std::unique_lock lock(mutex_);
        shell_ = &shell;
    }
    void detach() {
        std::unique_lock lock(mutex_);
        shell_ = nullptr;
    }

    void set_window_title(const std::string& label, const std::string& title) override {
        std::shared_lock lock(mutex_);
        if (shell_ != nullptr) shell_->set_window_title(label, title);
    }
    void emit(const std::string& name, const nlohmann::json& payload) override {
        std::shared_lock lock(mutex_);
        if (shell_ != nullptr) shell_->emit(name, payload);
    }

private:
    std::shared_mutex mutex_;
    AppHandle* shell_ = nullptr;
};

}  // namespace platform
