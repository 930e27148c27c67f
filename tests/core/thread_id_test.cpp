#include "core/thread_id.hpp"

#include <iostream>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "core/background.hpp"
#include "support/source_tree.hpp"
#include "support/texts.hpp"

namespace {

TEST(ThreadId, StableWithinAThreadAndDistinctAcrossThreads) {
    const auto mine = thread_id::current_text();
    EXPECT_THAT(mine, ::testing::MatchesRegex(R"(ThreadId\([1-9][0-9]*\))"));
    EXPECT_EQ(thread_id::current_text(), mine);

    std::string first, second;
    std::thread a([&] { first = thread_id::current_text(); });
    a.join();
    std::thread b([&] { second = thread_id::current_text(); });
    b.join();
    EXPECT_NE(first, mine);
    EXPECT_NE(second, mine);
    // Joined threads may share an OS id; their numbers are still different.
    EXPECT_NE(first, second);
}

// Standard error, read back, for the length of one case.
class CapturedErrors {
public:
    CapturedErrors() : before_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(before_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* before_;
};

// Whatever a background thread lets out is its one line; the program is still here to read it.
TEST(BackgroundThread, AnyFailureIsItsLineAndTheProgramGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> work;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"an error of ours",
         [] { throw core::AppError::Validation(core::texts::testing::kAnyWords, "no"); },
         "Worker failed: no\n"},
        {"a thread the system would not make",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again), "spawn");
         },
         "Worker failed: spawn: Resource temporarily unavailable\n"},
        {"no memory", [] { throw std::bad_alloc(); }, "Worker failed: std::bad_alloc\n"},
        {"not an exception at all", [] { throw 7; }, "Worker failed: unknown failure\n"},
        {"no failure", [] {}, ""},
    };
    for (const auto& c : cases) {
        const CapturedErrors err;
        bool ended = false;  // what another thread waits to see, failure or not
        std::thread t = core::background_thread("Worker failed", c.work, [&] { ended = true; });
        t.join();
        EXPECT_TRUE(ended) << c.what;
        auto jt = core::background_thread<std::jthread>("Worker failed", c.work);
        jt.join();
        EXPECT_EQ(err.text(), c.line + c.line) << c.what;
    }
}

// Every thread the program starts is a background thread, but the helpers whose caller waits
// for them and takes their failure back.
TEST(BackgroundThread, EveryThreadOfTheProgramStartsThroughIt) {
    const auto files = test_support::source_files("src");
    ASSERT_FALSE(files.empty()) << test_support::source_root();
    const std::regex started(R"(std::j?thread\s*[({])");
    const std::regex pooled(R"(std::vector<std::j?thread>)");
    for (const auto& f : files) {
        if (f.path == "src/core/background.hpp") continue;
        EXPECT_FALSE(std::regex_search(f.text, started)) << f.path;
        if (std::regex_search(f.text, pooled)) {
            const bool forwards = f.text.find("std::current_exception()") != std::string::npos;
            const bool guarded = f.text.find("core::background_thread(") != std::string::npos;
            EXPECT_TRUE(forwards || guarded) << f.path;
        }
    }
}

}  // namespace
