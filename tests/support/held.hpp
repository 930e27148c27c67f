#pragma once
// What an answer that may be empty (an optional, an expected, a pointer) holds, for a test to
// look into. An empty one throws, and GoogleTest fails the running case under its name saying
// what was empty; looking into it instead is undefined, and may end the whole test process
// without naming any case.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace test_support {

// Taken from a temporary, the reference lives to the end of the statement: copy it into a
// local (`const auto x = held(...)`) to keep it longer.
template <class Maybe>
decltype(auto) held(Maybe&& maybe, std::string_view what = "the answer") {
    if (!maybe) throw std::logic_error(std::string(what) + " is empty");
    return *std::forward<Maybe>(maybe);
}

}  // namespace test_support
