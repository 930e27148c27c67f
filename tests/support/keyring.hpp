#pragma once
// A private session bus with gnome-keyring's Secret Service on it, started once per test
// process and ended with it, so that vault tests run against the real service without a
// desktop session. The process's DBUS_SESSION_BUS_ADDRESS points at it from the first call on
// (libsecret keeps the first bus it meets for the life of the process).

#include <optional>
#include <string>

#include "support/missing_program.hpp"

namespace test_support {

struct KeyringState {
    std::optional<std::string> error;  // why the keyring cannot be used, when it cannot
    bool missing = false;              // because a program it needs is not installed
};

// Starts the bus and the keyring the first time.
KeyringState keyring_state();
// The error of keyring_state(), for a benchmark, which has no skip that fails.
std::optional<std::string> keyring_unavailable();

// A bus of the same kind with no Secret Service on it; its address, or nothing when the bus
// cannot start. Only a fresh process can use it (see above).
std::optional<std::string> bare_bus_address();

// For a test that needs a vault with no Secret Service: false in the test process itself, which
// then runs `filter` again in a child of this program on a bare bus and returns the child's
// success in `passed`; true in that child, where the case itself runs.
bool on_bare_bus(const std::string& filter, bool& passed);

}  // namespace test_support

// In a test's set-up: the keyring, else the test skips when a program it needs is missing (see
// missing_program.hpp) and fails when the keyring was there but did not start.
#define TALVIK_REQUIRE_KEYRING()                                                              \
    do {                                                                                      \
        const auto keyring_ = ::test_support::keyring_state();                                \
        if (keyring_.error && keyring_.missing) TALVIK_SKIP_MISSING_PROGRAM(*keyring_.error); \
        if (keyring_.error) GTEST_FAIL() << *keyring_.error;                                  \
    } while (false)
