#pragma once
// A private session bus with gnome-keyring's Secret Service on it, started once per test
// process and ended with it, so that vault tests run against the real service without a
// desktop session. The process's DBUS_SESSION_BUS_ADDRESS points at it from the first call on
// (libsecret keeps the first bus it meets for the life of the process).

#include <optional>
#include <string>

namespace test_support {

// Starts the bus and the keyring the first time; the error text when either cannot run.
std::optional<std::string> keyring_unavailable();

// A bus of the same kind with no Secret Service on it; its address, or nothing when the bus
// cannot start. Only a fresh process can use it (see above).
std::optional<std::string> bare_bus_address();

// For a test that needs a vault with no Secret Service: false in the test process itself, which
// then runs `filter` again in a child of this program on a bare bus and returns the child's
// success in `passed`; true in that child, where the case itself runs.
bool on_bare_bus(const std::string& filter, bool& passed);

}  // namespace test_support
