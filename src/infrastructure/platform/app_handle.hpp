#pragma once
// What start-up's setup step and the commands get of the running application, whether it runs
// as the desktop window or as the loopback bridge: events to every page and the window work that
// the features need. Every operation may be called from any thread; window work is carried out
// on the window's main loop.

#include <string>

#include "infrastructure/platform/invoke.hpp"

namespace platform {

class AppHandle : public EventSink {
public:
    // Sets the title of the window with this label; does nothing when there is no such window
    // (always so for the bridge).
    virtual void set_window_title(const std::string& label, const std::string& title) = 0;
};

}  // namespace platform
