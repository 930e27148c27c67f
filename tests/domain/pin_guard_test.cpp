/*
 * Drives the PIN lockout through time by hand: failures are registered under a name, the test's
 * clock is moved, and the refusal text shows whether the name is locked and for how long. A fifth
 * failure locks for five minutes, and the count outlives the lock until a clear. Names are
 * compared by a folded key, so spelling variants add to one count.
 */
#include "domain/pin_guard.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/held.hpp"

namespace {

using namespace std::chrono_literals;
using pin_guard::MonotonicClock;

// A guard whose clock only moves when the test moves it.
struct ManualGuard {
    MonotonicClock::time_point now = MonotonicClock::time_point{} + 1000h;
    // The clock lambda holds this, so a ManualGuard must stay where it was built; a copy's guard
    // would go on reading the first one's time.
    pin_guard::Guard guard{[this] { return now; }};

    // The lockout text, or "" when the name is not locked.
    std::string lock_text(std::string_view name) {
        try {
            guard.check_locked(name);
            return "";
        } catch (const core::AppError& e) {
            EXPECT_TRUE(e.is(core::AppError::Kind::Validation));
            return e.fmt();
        }
    }
    void fail(std::string_view name, int times) {
        for (int i = 0; i < times; ++i) guard.register_failure(name);
    }
};

const std::string kLockedFive = "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.";

TEST(PinGuard, FourFailuresDoNotLockAndAClearForgetsThem) {
    ManualGuard g;
    g.fail("sara", 4);
    EXPECT_EQ(g.lock_text("sara"), "");
    g.guard.clear("sara");
    EXPECT_FALSE(g.guard.state("sara"));
    g.fail("sara", 4);
    EXPECT_EQ(g.lock_text("sara"), "") << "the count started again from zero";
}

TEST(PinGuard, FifthFailureLocksForFiveMinutes) {
    ManualGuard g;
    g.fail("sara", 5);
    EXPECT_EQ(g.lock_text("sara"), kLockedFive);
    // One second of the 300 is left, which still reads as a whole minute.
    g.now += 299s;
    EXPECT_EQ(g.lock_text("sara"), "محاولات كتير بـ PIN غلط. جرّب تاني بعد 1 دقيقة.");
    g.now += 1s;  // exactly the end of the lock
    EXPECT_EQ(g.lock_text("sara"), "");
    ASSERT_TRUE(g.guard.state("sara"));
    EXPECT_EQ(test_support::held(g.guard.state("sara")).failures, 5u)
        << "an expired lock keeps its count";
}

// The expired lock leaves the count at 5, so one more failure makes 6 and locks again without four
// free tries.
TEST(PinGuard, FailureAfterExpiredLockRelocksAtOnce) {
    ManualGuard g;
    g.fail("sara", 5);
    g.now += 301s;
    EXPECT_EQ(g.lock_text("sara"), "");
    g.fail("sara", 1);
    EXPECT_EQ(g.lock_text("sara"), kLockedFive);
    EXPECT_EQ(test_support::held(g.guard.state("sara")).failures, 6u);
}

// Three spellings give 2 + 2 + 1 = 5 failures, enough to lock only if they share a key.
TEST(PinGuard, CaseAndSurroundingSpacesShareOneKey) {
    ManualGuard g;
    g.fail("Sara", 2);
    g.fail("  SARA\t", 2);
    g.fail("sara\u3000", 1);  // ideographic space: Unicode white space
    EXPECT_EQ(g.lock_text("sArA"), kLockedFive);
    EXPECT_EQ(g.lock_text("sara x"), "") << "inner spaces are part of the name";
    g.guard.clear(" SARA ");
    EXPECT_EQ(g.lock_text("sara"), "");
}

TEST(PinGuard, KeysFoldNonAsciiCase) {
    EXPECT_EQ(pin_guard::guard_key(" ÉLODIE "), "élodie");
    EXPECT_EQ(pin_guard::guard_key("ΣΟΦΙΑ"), pin_guard::guard_key("σοφια"));
    EXPECT_EQ(pin_guard::guard_key("محمد"), "محمد");
}

// Time left is cut to whole seconds, then rounded up to minutes: 61 s gives 2, while 999 ms is 0 s
// and gives 0.
TEST(PinGuard, LockoutMinutesRoundUpWholeSecondsLeft) {
    struct Case {
        MonotonicClock::duration left;
        int minutes;
    };
    const Case cases[] = {
        {300s, 5}, {299s + 999ms, 5}, {241s, 5}, {240s, 4},  {120s, 2},
        {61s, 2},  {60s, 1},          {1s, 1},   {999ms, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pin_guard::lockout_refusal(c.left).message(),
                  "محاولات كتير بـ PIN غلط. جرّب تاني بعد " + std::to_string(c.minutes) + " دقيقة.")
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.left).count() << " ms";
    }
}

TEST(PinGuard, ANewGuardKnowsNoLock) {
    ManualGuard g;
    g.fail("sara", 7);
    ManualGuard restarted;
    EXPECT_EQ(restarted.lock_text("sara"), "");
}

}  // namespace
