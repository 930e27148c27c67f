#pragma once
// A test that needs a program the machine may lack (a display server, D-Bus, gnome-keyring)
// skips without it, except under CI=true: the CI script installs every one of them, so a
// missing one there is a fault of the run, not a reason to pass.

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace test_support {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace test_support

// Ends the test: skipped with `why`, or failed with it under CI=true.
#define TALVIK_SKIP_MISSING_PROGRAM(why)                       \
    do {                                                       \
        if (::test_support::under_ci()) GTEST_FAIL() << (why); \
        GTEST_SKIP() << (why);                                 \
    } while (false)
