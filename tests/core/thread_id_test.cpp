#include "core/thread_id.hpp"

#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
