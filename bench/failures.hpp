#pragma once
// Which failed runs fail the benchmarks' program (main.cpp): every run that ended in an error
// (a check of its own, or what guarded() caught), but a skip for a program that is not
// installed, outside CI=true.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "support/keyring.hpp"
#include "support/missing_program.hpp"

namespace bench {

// The start of the error of a run skipped for a program that is not installed.
inline constexpr std::string_view kMissingProgram = "skipped, a program is missing: ";

// Whether a run's error is such a skip outside CI=true, which leaves the exit status alone;
// under CI=true, which installs every program, it fails the run like any other error.
inline bool tolerated_skip(std::string_view error) {
    return error.starts_with(kMissingProgram) && !test_support::under_ci();
}

// Whether the keyring the run needs is there; when it is not, the run ends: skipped when a
// program it needs is not installed, failed when it was there and did not start.
inline bool keyring_ready(benchmark::State& state) {
    const auto keyring = test_support::keyring_state();
    if (!keyring.error) return true;
    const std::string why =
        keyring.missing ? std::string(kMissingProgram) + *keyring.error : *keyring.error;
    state.SkipWithError(why.c_str());
    return false;
}

}  // namespace bench
