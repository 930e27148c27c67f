// Changing one's own PIN under the lockout guard, and the owner's reset of any account's PIN;
// both end every open session of the account.

#include <string>

#include <gtest/gtest.h>

#include "application/auth/pin_change.hpp"
#include "application/auth/sessions.hpp"
#include "support/fixture.hpp"
#include "support/held.hpp"

namespace {

using test_support::AuditRow;
using test_support::thrown;

// Shared by the cases for changing and for resetting, since both must refuse a malformed new PIN
// with the same text.
constexpr std::string_view kBadPin = "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.";

// Gives every case an owner, a cashier and one lockout guard. The guard is shared by change and
// logs_in, so wrong PINs from either count against the same name, while reset takes no guard at
// all.
class PinChange : public test_support::MigratedFile {
protected:
    PinChange() {
        owner_id = add_user("boss", "OWNER", "1234");
        mona_id = add_user("mona", "CASHIER", "1111");
    }
    void change(const auth::SessionUser& as, const std::string& old_pin,
                const std::string& new_pin) {
        auth::change_pin(*conn, {old_pin, new_pin}, as, guard, test_support::kTestCost);
    }
    void reset(const auth::SessionUser& as, std::int64_t id, const std::string& new_pin) {
        auth::reset_user_pin(*conn, id, new_pin, as, test_support::kTestCost);
    }
    // Turns a refused login into false. Any AppError counts, a lockout included, so false alone
    // does not tell why; a case that cares about the reason has to check the message itself.
    bool logs_in(const std::string& name, const std::string& pin) {
        try {
            auth::login(*conn, name, pin, guard, auth::SystemClock::now());
            return true;
        } catch (const core::AppError&) {
            return false;
        }
    }

    pin_guard::Guard guard;
    std::int64_t owner_id = 0;
    std::int64_t mona_id = 0;
};

TEST_F(PinChange, TheRightOldPinReplacesItAndEndsEverySessionOfTheCaller) {
    // Two sessions of the same account and one of another: the first two must end together, and
    // the third shows that the ending is limited to the account.
    const auto token = open_session(mona_id);
    const auto other_device = open_session(mona_id);
    const auto someone_else = open_session(owner_id);

    // The caller comes from the first token, so the very session that makes the change is among
    // those it ends.
    change(auth::validate_session(*conn, token), "1111", "24680");

    EXPECT_EQ(session_state(token), "Session is invalid or has been revoked");
    EXPECT_EQ(session_state(other_device), "Session is invalid or has been revoked");
    EXPECT_EQ(session_state(someone_else), "valid");
    // The caller is both actor and target, and the details stay an empty object, so neither PIN
    // reaches the audit log.
    EXPECT_EQ(
        audits(),
        (std::vector<AuditRow>{{mona_id, "PIN_CHANGED", "user", std::to_string(mona_id), "{}"}}));
    EXPECT_FALSE(logs_in("mona", "1111"));
    EXPECT_TRUE(logs_in("mona", "24680"));
}

TEST_F(PinChange, AWrongOldPinChangesNothing) {
    const auto token = open_session(mona_id);
    const auto mona = auth::validate_session(*conn, token);
    // A wrong old PIN is reported under the same "Invalid PIN format" prefix as a malformed one;
    // only the rest of the text tells them apart.
    EXPECT_EQ(thrown([&] { change(mona, "1112", "2222"); }).fmt(),
              "Invalid PIN format: Incorrect old PIN");
    EXPECT_EQ(session_state(token), "valid");
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(logs_in("mona", "1111"));
}

TEST_F(PinChange, FiveWrongOldPinsLockTheNameForLoginToo) {
    const auto mona = caller(mona_id);
    // The fifth wrong PIN still gets the ordinary message. The lock shows from the sixth try on.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(thrown([&] { change(mona, "0000", "2222"); }).fmt(),
                  "Invalid PIN format: Incorrect old PIN");
    }
    const std::string locked = "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.";
    // The old PIN is right this time and is refused all the same, so the lock is checked ahead of
    // the PIN.
    EXPECT_EQ(thrown([&] { change(mona, "1111", "2222"); }).fmt(), locked);
    // Login shares the guard and the name, so wrong tries made while changing a PIN also close the
    // login.
    EXPECT_EQ(
        thrown([&] { auth::login(*conn, "mona", "1111", guard, auth::SystemClock::now()); }).fmt(),
        locked);
    EXPECT_TRUE(audits().empty());
}

TEST_F(PinChange, ARightOldPinWithABadNewOneClearsTheCountAndKeepsTheSession) {
    const auto token = open_session(mona_id);
    const auto mona = auth::validate_session(*conn, token);
    // Four failures, one short of the five that lock the name.
    for (int i = 0; i < 4; ++i) EXPECT_ANY_THROW(change(mona, "0000", "2222"));
    // "246" has only three digits. Getting the format message here, and an empty guard state next,
    // shows that the old PIN is accepted and the count cleared even though the change is then
    // refused.
    EXPECT_EQ(thrown([&] { change(mona, "1111", "246"); }).fmt(), kBadPin);
    EXPECT_FALSE(guard.state("mona"));
    EXPECT_EQ(session_state(token), "valid");
    EXPECT_TRUE(audits().empty());
}

TEST_F(PinChange, AnAccountSwitchedOffSinceTheSessionCheckIsRefused) {
    const auto mona = caller(mona_id);
    // The caller was built while the account was active, so the refusal can only come from reading
    // the account again during the change.
    db::run(*conn, "UPDATE users SET is_active = 0 WHERE id = ?1", mona_id);
    EXPECT_EQ(thrown([&] { change(mona, "1111", "2222"); }).fmt(), "User account is deactivated");
}

TEST_F(PinChange, TheOwnerResetsAnyAccountAndItsSessionsEnd) {
    const auto owner_token = open_session(owner_id);
    const auto owner = auth::validate_session(*conn, owner_token);
    const auto mona_token = open_session(mona_id);
    // Leaves one failure on the name, so that a reset touching the guard would be noticed.
    guard.register_failure("mona");

    reset(owner, mona_id, "8642");
    EXPECT_EQ(session_state(mona_token), "Session is invalid or has been revoked");
    EXPECT_EQ(session_state(owner_token), "valid");
    // Read before the login below, which uses the same guard and could alter the count.
    EXPECT_EQ(test_support::held(guard.state("mona")).failures,
              1u);  // the reset leaves the guard alone
    EXPECT_TRUE(logs_in("mona", "8642"));

    // A switched-off account may be reset and stays switched off; an owner resetting his own
    // PIN ends his own session.
    const auto retired = add_user("old", "CASHIER", "5555", /*active=*/false);
    reset(owner, retired, "9999");
    EXPECT_EQ(count("SELECT is_active FROM users WHERE username = 'old'"), 0);
    // Comes last because it ends the session that the owner's caller was built from.
    reset(owner, owner_id, "4321");
    EXPECT_EQ(session_state(owner_token), "Session is invalid or has been revoked");

    // The actor is the owner in each row and the target changes: mona, the switched-off account,
    // then the owner himself.
    EXPECT_EQ(audits(),
              (std::vector<AuditRow>{
                  {owner_id, "PIN_RESET_BY_ADMIN", "user", std::to_string(mona_id), "{}"},
                  {owner_id, "PIN_RESET_BY_ADMIN", "user", std::to_string(retired), "{}"},
                  {owner_id, "PIN_RESET_BY_ADMIN", "user", std::to_string(owner_id), "{}"}}));
}

TEST_F(PinChange, ResetRefusalsComeInTheirOrder) {
    const auto owner = caller(owner_id);
    const auto mona = caller(mona_id);
    // The caller's role before the PIN, the PIN before the account.
    EXPECT_EQ(thrown([&] { reset(mona, mona_id, "12"); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    // Account 99 does not exist and "12" is too short; the PIN message wins. With a well-formed
    // PIN the next call gets as far as the missing account.
    EXPECT_EQ(thrown([&] { reset(owner, 99, "12"); }).fmt(), kBadPin);
    EXPECT_EQ(thrown([&] { reset(owner, 99, "1234"); }).fmt(),
              "Database error: User ID 99 not found");
    EXPECT_TRUE(audits().empty());
}

}  // namespace
