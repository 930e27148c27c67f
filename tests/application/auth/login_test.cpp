/*
 * Checks login, logout and the owner lookup against a migrated database and a real PIN guard. Two
 * clocks are kept apart: the fixed wall time kNow is passed in and decides session expiry, while
 * the steady clock mono drives the guard's lock and moves when a test adds to it. Failed attempts
 * gather in the fixture's guard, so their order within a test matters. Logout tests start from a
 * session row written directly and do not log in.
 */
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/sessions.hpp"
#include "application/auth/token.hpp"
#include "domain/pin_guard.hpp"
#include "support/fixture.hpp"

namespace {

using namespace std::chrono;
using test_support::thrown;
using Kind = core::AppError::Kind;

// The 250 ms make the stored expiry show its fraction, ".250".
const auth::SystemClock::time_point kNow = sys_days{year{2030} / May / 1} + 12h + 250ms;
const std::string kWrong = "Invalid username, PIN, or password";
const std::string kLocked5 = "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.";

class Login : public test_support::MigratedFile {
protected:
    Login() {
        mona = add_user("Mona", "CASHIER", "2468");
        add_user("gone", "CASHIER", "1357", false);
    }

    auth::SessionDto login(const std::string& name, const std::string& pin) {
        return auth::login(*conn, name, pin, guard, kNow);
    }
    // The display text of a failed login, "" for a success.
    std::string attempt(const std::string& name, const std::string& pin) {
        try {
            login(name, pin);
            return "";
        } catch (const core::AppError& e) {
            return e.fmt();
        }
    }
    std::uint32_t failures(const std::string& name) {
        const auto s = guard.state(name);
        return s ? s->failures : 0;
    }

    steady_clock::time_point mono = steady_clock::time_point{} + 1000h;
    // The lambda reads mono on each call, so adding to mono moves the lock time without waiting.
    // mono is declared first and thus has its value before the guard is built.
    pin_guard::Guard guard{[this] { return mono; }};
    std::int64_t mona = 0;
};

TEST_F(Login, OpensASessionTheCheckAccepts) {
    const auto s = login("  Mona\t", "2468");
    EXPECT_EQ(s.user_id, mona);
    EXPECT_EQ(s.username, "Mona");
    EXPECT_EQ(s.full_name, "Full Mona");
    EXPECT_EQ(s.role, "CASHIER");
    EXPECT_EQ(s.session_token.size(), 36u);
    EXPECT_EQ(s.session_token[14], '4') << "version-4 UUID";

    // ordered_json keeps insertion order, so the comparison also fixes the order of the keys.
    nlohmann::ordered_json j = s;
    EXPECT_EQ(j.dump(), R"({"userId":)" + std::to_string(mona) +
                            R"(,"username":"Mona","fullName":"Full Mona","role":"CASHIER",)"
                            R"("sessionToken":")" +
                            s.session_token + R"("})");

    EXPECT_EQ(auth::validate_session(*conn, s.session_token, kNow).user_id, mona);
    // The session lasts 24 hours with the last instant included; one nanosecond later it has
    // expired.
    EXPECT_EQ(auth::validate_session(*conn, s.session_token, kNow + 24h).user_id, mona);
    EXPECT_TRUE(thrown([&] {
                    auth::validate_session(*conn, s.session_token, kNow + 24h + 1ns);
                }).is(Kind::SessionExpired));
}

TEST_F(Login, StoresOnlyTheTokensDigestAndTheExpiryInRfc3339) {
    const auto s = login("Mona", "2468");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 1);
    const auto stored = db::query_value<std::string>(*conn, "SELECT token FROM user_sessions");
    // The 36-character token goes to the client and the table holds its 64-character digest, so a
    // lookup has to hash the token first.
    EXPECT_EQ(stored, auth::token_digest(s.session_token));
    EXPECT_EQ(stored->size(), 64u);
    EXPECT_EQ(db::query_value<std::string>(*conn, "SELECT expires_at FROM user_sessions"),
              "2030-05-02T12:00:00.250+00:00");
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT is_revoked FROM user_sessions"), 0);

    std::ifstream log(home.app_dir() / "devu_forensic.log");
    std::string line, all;
    while (std::getline(log, line)) all += line + "\n";
    EXPECT_NE(all.find(R"("details":"User logged in: Mona")"), std::string::npos) << all;
    EXPECT_EQ(all.find(s.session_token), std::string::npos) << "the log holds no token";
}

TEST_F(Login, TwoLoginsGiveTwoValidSessions) {
    const auto a = login("Mona", "2468");
    const auto b = login("Mona", "2468");
    EXPECT_NE(a.session_token, b.session_token);
    EXPECT_NO_THROW(auth::validate_session(*conn, a.session_token, kNow));
    EXPECT_NO_THROW(auth::validate_session(*conn, b.session_token, kNow));
}

// Empty or blank names, and PINs that are empty or hold a space or letter, are refused before a
// check and cost nothing. The rest are charged one failure, including "mona", as the username is
// case-sensitive, and the all-digit "٢٤٦٩".
TEST_F(Login, RefusalsAreAllTheSameTextAndOnlyPinChecksCount) {
    struct Case {
        std::string name, pin;
        std::uint32_t counted;  // failures charged to the name
    };
    const Case cases[] = {
        {"", "2468", 0},       {"   ", "2468", 0},  {"Mona", "", 0},      {"Mona", " 2468", 0},
        {"Mona", "24a8", 0},   {"Mona", "٢٤a٨", 0}, {"Mona", "1111", 1},  {"mona", "2468", 1},
        {"nobody", "2468", 1}, {"gone", "1357", 1}, {"Mona", "24681", 1}, {"Mona", "٢٤٦٩", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.name + "' / '" + c.pin + "'");
        // "Mona" and "mona" share one guard key, so without clearing, the failures of earlier
        // cases would add up and the expected count of 1 would fail.
        guard.clear(c.name);
        const auto e = thrown([&] { login(c.name, c.pin); });
        EXPECT_TRUE(e.is(Kind::InvalidCredentials));
        EXPECT_EQ(e.fmt(), kWrong);
        EXPECT_EQ(failures(c.name), c.counted);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0) << "a failed login writes nothing";
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
}

// The stored text equals the PIN typed, so a plain comparison would let it in; the refusal is
// charged to the name as well.
TEST_F(Login, AStoredTextThatIsNoBcryptHashFailsLikeAWrongPin) {
    db::run(*conn, "UPDATE users SET pin_hash = '2468' WHERE id = ?1", mona);
    EXPECT_EQ(attempt("Mona", "2468"), kWrong);
    EXPECT_EQ(failures("Mona"), 1u);
}

TEST_F(Login, FiveWrongPinsLockTheNameEvenForTheRightPin) {
    // The fifth failure sets the lock but still answers with the usual text; the lock message
    // starts at the sixth attempt.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(attempt("Mona", "0000"), kWrong) << "attempt " << i;
    EXPECT_EQ(attempt("Mona", "2468"), kLocked5);
    EXPECT_EQ(attempt(" MONA ", "2468"), kLocked5) << "one key for every spelling";
    EXPECT_EQ(failures("Mona"), 5u) << "a refused attempt is not counted";
    // 240 of the 300 seconds have passed, which leaves 60, or 1 minute.
    mono += 240s;
    EXPECT_EQ(attempt("Mona", "2468"), "محاولات كتير بـ PIN غلط. جرّب تاني بعد 1 دقيقة.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST_F(Login, TheLockRunsOutAfterFiveMinutes) {
    for (int i = 0; i < 5; ++i) attempt("Mona", "0000");
    mono += 300s;
    EXPECT_EQ(attempt("Mona", "2468"), "");
    EXPECT_EQ(failures("Mona"), 0u) << "the right PIN clears the name";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt("Mona", "0000"), kWrong);
    EXPECT_EQ(attempt("Mona", "2468"), "") << "four new failures do not lock";
}

// The end of the lock does not reset the count, whereas a right PIN does. One more failure after
// the five therefore locks at once.
TEST_F(Login, AWrongPinAfterTheLockRanOutLocksAgainAtOnce) {
    for (int i = 0; i < 5; ++i) attempt("Mona", "0000");
    mono += 301s;
    EXPECT_EQ(attempt("Mona", "0000"), kWrong);
    EXPECT_EQ(attempt("Mona", "2468"), kLocked5);
}

TEST_F(Login, UnknownNamesAreCountedAndLockedLikeAnyOther) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("ghost", "1234"), kWrong);
    EXPECT_EQ(attempt("ghost", "1234"), kLocked5);
    EXPECT_EQ(attempt("Mona", "2468"), "") << "other names are not affected";
}

TEST_F(Login, ADeactivatedAccountNeverLogsInAndIsCounted) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("gone", "1357"), kWrong);
    EXPECT_EQ(attempt("gone", "1357"), kLocked5);
    // The same PIN works once the account is active, so the earlier refusals came from is_active.
    db::run(*conn, "UPDATE users SET is_active = 1 WHERE username = 'gone'");
    mono += 300s;
    EXPECT_EQ(attempt("gone", "1357"), "");
}

class Logout : public test_support::MigratedFile {
protected:
    Logout() {
        mona = add_user("mona", "CASHIER", "2468");
        // Expires about a day after kNow, so a refusal in these tests comes from the revocation
        // and not from expiry.
        token = add_session(mona, "2030-05-02T12:00:00+00:00");
    }
    std::int64_t mona = 0;
    std::string token;
};

TEST_F(Logout, RevokesTheSessionAndAuditsTheDigest) {
    auth::logout(*conn, token);
    EXPECT_TRUE(
        thrown([&] { auth::validate_session(*conn, token, kNow); }).is(Kind::SessionRevoked));
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM user_sessions WHERE is_revoked = 1 AND revoked_at IS NOT NULL"),
        1);

    auto st =
        conn->prepare("SELECT user_id, action, entity, entity_id, details_json FROM audit_logs");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_int(0), mona);
    EXPECT_EQ(st.get_text(1), "SESSION_LOGOUT");
    EXPECT_EQ(st.get_text(2), "session");
    EXPECT_EQ(st.get_text(3), auth::token_digest(token));
    EXPECT_EQ(st.get_text(4), "{}");
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE entity_id = '" + token + "'"), 0);
}

// A repeated logout writes a second audit row; a token with no session row writes none, so the
// count stays at 2.
TEST_F(Logout, TwiceSucceedsTwiceAndUnknownTokensDoNothing) {
    auth::logout(*conn, token);
    auth::logout(*conn, token);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'SESSION_LOGOUT'"), 2);
    auth::logout(*conn, auth::new_session_token());
    auth::logout(*conn, "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 2);
}

// The trigger makes the audit insert fail; the revocation has to be kept and the error must not
// reach the caller.
TEST_F(Logout, AFailedAuditInsertStillLogsOut) {
    db::run(*conn,
            "CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs "
            "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
    EXPECT_NO_THROW(auth::logout(*conn, token));
    EXPECT_TRUE(
        thrown([&] { auth::validate_session(*conn, token, kNow); }).is(Kind::SessionRevoked));
}

// The role that counts is OWNER: the fixture's active cashier does not, nor does an owner with
// is_active 0.
TEST_F(Logout, AdminExistsSeesOnlyActiveOwners) {
    EXPECT_FALSE(auth::admin_exists(*conn));
    const auto owner = add_user("boss", "OWNER", "9999", false);
    EXPECT_FALSE(auth::admin_exists(*conn));
    db::run(*conn, "UPDATE users SET is_active = 1 WHERE id = ?1", owner);
    EXPECT_TRUE(auth::admin_exists(*conn));
}

}  // namespace
