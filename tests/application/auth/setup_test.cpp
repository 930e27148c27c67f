// First run: the store's first owner is created once, signed in at once, and the setup closes.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/setup.hpp"
#include "support/fixture.hpp"

namespace {

using test_support::thrown;

// Exercises the creation of the first owner through one helper that fills in the test hashing
// cost. Each case calls it on its own migrated database, then reads the returned session, the
// stored rows and the session check against each other. Setup stays open while no active owner
// exists, so the order of calls within a case matters: a successful call closes it for the next
// one.
class FirstRun : public test_support::MigratedFile {
protected:
    auth::SessionDto setup(std::string username, std::string full_name, std::string pin) {
        return auth::setup_initial_admin(
            *conn, {std::move(username), std::move(full_name), std::move(pin)},
            test_support::kTestCost);
    }
};

TEST_F(FirstRun, CreatesTheOwnerOnceAndAnswersAWorkingSessionWithTheStoredNames) {
    ASSERT_FALSE(auth::admin_exists(*conn));
    const auto before = auth::SystemClock::now();

    const auto s = setup("  owner  ", " المالك ", "12345678");

    // The answer names the account as stored, the way a later login names it.
    EXPECT_EQ(s.username, "owner");
    EXPECT_EQ(s.full_name, "المالك");
    EXPECT_EQ(s.role, "OWNER");
    EXPECT_TRUE(auth::admin_exists(*conn));
    EXPECT_EQ(db::query_value<std::string>(*conn,
                                           "SELECT username || '|' || full_name || '|' || "
                                           "role || '|' || is_active FROM users WHERE id = ?1",
                                           s.user_id),
              "owner|المالك|OWNER|1");

    const auto user = auth::validate_session(*conn, s.session_token);
    EXPECT_EQ(user.user_id, s.user_id);
    EXPECT_EQ(user.role, auth::Role::Owner);
    EXPECT_EQ(user.screens.size(), 24u);

    // The stored expiry must lie between two clock readings taken around the call. An expiry cut
    // to whole seconds could fall below the lower bound.
    const auto expiry = auth::parse_session_expiry(*db::query_value<std::string>(
        *conn, "SELECT expires_at FROM user_sessions WHERE user_id = ?1", s.user_id));
    ASSERT_TRUE(expiry);
    EXPECT_GE(*expiry, before + auth::kSessionLifetime);
    EXPECT_LE(*expiry, auth::SystemClock::now() + auth::kSessionLifetime);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);

    // The second name and PIN are valid in themselves, so the refusal can only come from the
    // existing owner.
    const auto again = thrown([&] { setup("second", "Second", "1234"); });
    EXPECT_EQ(again.fmt(), "Access denied: Initial admin owner already configured");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 1);
}

TEST_F(FirstRun, RefusesBlankOrMalformedInputAndWritesNothing) {
    constexpr std::string_view kBadPin = "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.";
    // Blankness is checked before the PIN's form: four spaces give the credentials message, not
    // the PIN one. The PIN is not trimmed, so " 1234" is refused although its digits alone would
    // pass; 3 and 9 digits lie just outside the range.
    const struct {
        const char* username;
        const char* pin;
        std::string_view message;
    } cases[] = {
        {"", "1234", "Invalid username, PIN, or password"},
        {" \t ", "1234", "Invalid username, PIN, or password"},
        {"owner", "    ", "Invalid username, PIN, or password"},
        {"owner", "abcd", kBadPin},
        {"owner", "123", kBadPin},
        {"owner", "123456789", kBadPin},
        {"owner", " 1234", kBadPin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] { setup(c.username, "Owner", c.pin); }).fmt(), c.message)
            << c.username << " / " << c.pin;
    }
    // All cases share one database, so a row left by any of them would show here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST_F(FirstRun, AcceptsAnEmptyFullNameAndFourDigits) {
    const auto s = setup("boss", "", "0000");
    EXPECT_EQ(s.full_name, "");
    EXPECT_EQ(db::query_value<std::string>(*conn, "SELECT full_name FROM users"), "");
}

TEST_F(FirstRun, OnlyAnInactiveOwnerReopensSetupButItsNameStaysTaken) {
    add_user("owner", "OWNER", "1234", /*active=*/false);
    EXPECT_FALSE(auth::admin_exists(*conn));

    // The inactive owner lets the call past the owner check, and the insert then fails on the
    // taken name. No session remains from the attempt.
    const auto e = thrown([&] { setup("owner", "New", "5678"); });
    EXPECT_EQ(e.fmt(), "Database error: UNIQUE constraint failed: users.username");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);

    EXPECT_NO_THROW(setup("owner2", "New", "5678"));
}

}  // namespace
