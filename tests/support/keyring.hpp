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

// What a case that needs a vault with no Secret Service learns from on_bare_bus().
struct BareBusRun {
    bool here = false;                   // this process is the child: the case itself runs now
    std::optional<std::string> missing;  // a program the bare bus needs is not installed
    std::optional<std::string> failure;  // why the child's run did not pass
};

// False `here` in the test process itself, which runs the current case again, alone, in a child
// of this program on a bus of the same kind with no Secret Service on it (only a fresh process
// can use another bus, see above), and answers how that went; true `here` in that child.
BareBusRun on_bare_bus();

}  // namespace test_support

// In a test's set-up: the keyring, else the test skips when a program it needs is missing (see
// missing_program.hpp) and fails when the keyring was there but did not start.
#define TALVIK_REQUIRE_KEYRING()                                                              \
    do {                                                                                      \
        const auto keyring_ = ::test_support::keyring_state();                                \
        if (keyring_.error && keyring_.missing) TALVIK_SKIP_MISSING_PROGRAM(*keyring_.error); \
        if (keyring_.error) GTEST_FAIL() << *keyring_.error;                                  \
    } while (false)

// At the top of a case that needs a vault with no Secret Service: in the test process it
// ends the case with the child's outcome (a skip when a program is missing, see
// missing_program.hpp); in the child it goes on to the case itself.
#define TALVIK_ON_BARE_BUS()                                                \
    do {                                                                    \
        const auto bare_ = ::test_support::on_bare_bus();                   \
        if (!bare_.here) {                                                  \
            if (bare_.missing) TALVIK_SKIP_MISSING_PROGRAM(*bare_.missing); \
            if (bare_.failure) GTEST_FAIL() << *bare_.failure;              \
            return;                                                         \
        }                                                                   \
    } while (false)
