// The bounds of the lockout table: names forgotten after a quiet day, and a fixed size that a
// flood of wrong names cannot pass, without giving a locked name back its guesses.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "domain/pin_guard.hpp"
#include "support/held.hpp"

namespace {

using namespace std::chrono_literals;
using pin_guard::MonotonicClock;

// The bound is the guard's parameter: a small table fills with the same rules as the process's
// kMaxEntries one, at a fraction of the names.
constexpr std::size_t kBound = 64;

struct ManualClockGuard {
    MonotonicClock::time_point now = MonotonicClock::time_point{} + 1000h;
    pin_guard::Guard guard{[this] { return now; }, kBound};

    bool locked(std::string_view name) {
        try {
            guard.check_locked(name);
            return false;
        } catch (const core::AppError&) {
            return true;
        }
    }
    void fail(std::string_view name, int times) {
        for (int i = 0; i < times; ++i) guard.register_failure(name);
    }
};

TEST(PinGuardBounds, ManyDistinctNamesNeverGrowTheTablePastItsSize) {
    ManualClockGuard g;
    const std::size_t extra = kBound / 4;
    const std::size_t names = kBound + extra;
    for (std::size_t i = 0; i < names; ++i) {
        g.fail("name" + std::to_string(i), 1);
        g.now += 1ms;
        ASSERT_LE(g.guard.size(), kBound) << "after " << i + 1 << " names";
    }
    EXPECT_EQ(g.guard.size(), kBound);
    EXPECT_FALSE(g.guard.state("name0")) << "the oldest wrong PIN goes first";
    EXPECT_FALSE(g.guard.state("name" + std::to_string(extra - 1)));
    ASSERT_TRUE(g.guard.state("name" + std::to_string(extra)));
    ASSERT_TRUE(g.guard.state("name" + std::to_string(names - 1)));
}

TEST(PinGuardBounds, AFloodOfWrongNamesDoesNotUnlockALockedName) {
    ManualClockGuard g;
    g.fail("sara", 5);
    for (std::size_t i = 0; i < 3 * kBound; ++i) {
        g.now += 1ms;
        g.fail("flood" + std::to_string(i), 1);
    }
    EXPECT_LE(g.guard.size(), kBound);
    EXPECT_TRUE(g.locked("sara"));
    ASSERT_TRUE(g.guard.state("sara"));
    EXPECT_EQ(test_support::held(g.guard.state("sara")).failures, 5u);
}

TEST(PinGuardBounds, ANameIsForgottenADayAfterItsLastWrongPin) {
    ManualClockGuard g;
    g.fail("omar", 3);
    g.fail("sara", 6);  // locked, and the lock has long run out a day later
    g.now += pin_guard::kIdleExpiry - 1s;
    ASSERT_TRUE(g.guard.state("omar"));
    EXPECT_EQ(test_support::held(g.guard.state("omar")).failures, 3u)
        << "still counted just before the day is up";

    g.now += 1s;
    EXPECT_FALSE(g.guard.state("omar"));
    EXPECT_FALSE(g.guard.state("sara"));
    EXPECT_FALSE(g.locked("sara"));
    g.fail("sara", 1);
    EXPECT_FALSE(g.locked("sara")) << "a forgotten name counts from one again";
    EXPECT_EQ(test_support::held(g.guard.state("sara")).failures, 1u);
    g.fail("ali", 1);
    EXPECT_EQ(g.guard.size(), 2u) << "adding a name dropped the forgotten omar";
}

TEST(PinGuardBounds, WithinADayARunOutLockStillRelocksAtOnce) {
    ManualClockGuard g;
    g.fail("sara", 5);
    g.now += 23h;
    EXPECT_FALSE(g.locked("sara"));
    g.fail("sara", 1);
    EXPECT_TRUE(g.locked("sara"));
    EXPECT_EQ(test_support::held(g.guard.state("sara")).failures, 6u);
}

}  // namespace
