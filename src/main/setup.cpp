#include "main/startup.hpp"

namespace app {

void setup(platform::AppHandle& app, const SetupValues& values) {
    // Lands with the store settings: the main window's title from the business type, then the
    // three background tasks (display auto-open after 2 s, the Google Drive daily upload loop,
    // the connector supervisor) on values.runtime with their handle copies.
    (void)app;
    (void)values;
}

}  // namespace app
