#pragma once
// A test that needs a program the machine may lack (a display server, D-Bus, gnome-keyring,
// cupsd, tesseract) finds it here, and skips without it, except under CI=true: the CI script
// installs every one of them, so a missing one there is a fault of the run, not a reason to pass.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace test_support {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// The program's path in the first folder of PATH that holds it as an executable, else nothing.
inline std::optional<std::string> find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string_view dir = dirs.substr(start, end - start);
        const std::string candidate =
            std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// What a test says when `program` is not on PATH: the program and the package that brings it.
inline std::string not_installed(std::string_view program, std::string_view packages) {
    return std::string(program) + " is not installed (Debian " + std::string(packages) + ")";
}

}  // namespace test_support

// Ends the test: skipped with `why`, or failed with it under CI=true.
#define TALVIK_SKIP_MISSING_PROGRAM(why)                       \
    do {                                                       \
        if (::test_support::under_ci()) GTEST_FAIL() << (why); \
        GTEST_SKIP() << (why);                                 \
    } while (false)
