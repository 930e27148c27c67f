#pragma once
// How much data the benchmarks seed. By default the full data, which the figures come from: a
// year of a busy café, files the size of a year's backup. With TALVIK_BENCH_SMALL=1 in the
// environment every fixture seeds small data instead, so that a run of every benchmark once
// (CTest's benchmarks_once) shows in a minute or two that each still runs and passes its own
// checks; its figures mean nothing. Every seeding size is written once, as its full and its
// small value, through sized(); the sizes inside SQL text are bound or formatted from it.
// cmake/bench_sizes.cmake fails the tests when one is written as a bare literal beside it.
//
// An environment variable rather than a flag: the benchmarks whose size is their argument
// (a file's MiB, the rows stored) are registered, under that argument's name, before main runs.

#include <cstdlib>
#include <string_view>

namespace bench {

// Whether this run seeds small data.
inline bool small_data() {
    static const bool small = [] {
        const char* value = std::getenv("TALVIK_BENCH_SMALL");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return small;
}

// A seeding size: `full` on the full data, `small` on small data.
template <class T>
T sized(T full, T small) {
    return small_data() ? small : full;
}

}  // namespace bench
