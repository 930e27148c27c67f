#pragma once
// A command's reply as the benchmarks that call through the router or the bridge read it.

#include <benchmark/benchmark.h>

#include <string>

#include "infrastructure/platform/invoke.hpp"

namespace bench {

// Whether the call answered a success; otherwise the run stops with the reply as its error.
inline bool succeeded(benchmark::State& state, const platform::InvokeResult& r) {
    if (!r.rejected && r.body.find("\"success\":true") != std::string::npos) return true;
    state.SkipWithError(r.body.c_str());
    return false;
}

}  // namespace bench
