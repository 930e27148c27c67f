/*
 * Checks how a session token is turned into a caller. The token is looked up by its digest, the
 * account, the revocation and the expiry are checked in a fixed order, and the caller is then
 * built with a role and screens read afresh. Most cases pass a fixed present, so the edges of the
 * expiry can be tested exactly. The last test covers the reading of the expiry text alone, which
 * takes RFC 3339 or the SQL form.
 */
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/sessions.hpp"
#include "application/auth/token.hpp"
#include "support/fixture.hpp"

namespace {

using namespace std::chrono;
using test_support::thrown;
using Kind = core::AppError::Kind;

// The present of every case: 2030-05-01 12:00:00.25 UTC.
const auth::SystemClock::time_point kNow = sys_days{year{2030} / May / 1} + 12h + 250ms;

// Holds three accounts: an active cashier, a deactivated manager and one whose role the program
// does not know.
class ValidateSession : public test_support::MigratedFile {
protected:
    ValidateSession() {
        cashier = add_user("mona", "CASHIER", "1234");
        gone = add_user("gone", "MANAGER", "1234", false);
        // The role WAITER breaks a check constraint of the table, so the checks are put aside for
        // this one insert and restored at once for the rest of the test.
        db::run(*conn, "PRAGMA ignore_check_constraints = ON");
        odd = add_user("odd", "WAITER", "1234");
        db::run(*conn, "PRAGMA ignore_check_constraints = OFF");
    }
    std::int64_t cashier = 0, gone = 0, odd = 0;
};

TEST_F(ValidateSession, FailureOrder) {
    const std::string later = "2030-05-02T12:00:00+00:00";
    const std::string past = "2030-04-30T12:00:00+00:00";
    struct Case {
        std::string label;
        // A function and not a ready token, so the session row is made only when its case runs,
        // under that case's trace label.
        std::function<std::string()> token;  // makes the rows, answers the token to present
        std::optional<Kind> error;           // nothing: the session is valid
        std::string text;
    };
    // Several cases have more than one thing wrong, and the error shows which check wins:
    // deactivated, then revoked, then expired, then the unknown role. The present is 12:00:00.25,
    // so an expiry at that instant is still valid and .249999999 is not. 13:59:59+02:00 is
    // 11:59:59 UTC and therefore past. An expiry that cannot be read counts as expired, and the
    // SQL form is taken as UTC.
    const Case cases[] = {
        {"empty", [] { return std::string(); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"blank", [] { return std::string(" \t\n "); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"unknown", [] { return auth::new_session_token(); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"padded", [&] { return " " + add_session(cashier, later); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"deactivated, also revoked and expired", [&] { return add_session(gone, past, true); },
         Kind::UserDeactivated, "User account is deactivated"},
        {"revoked, also expired", [&] { return add_session(cashier, past, true); },
         Kind::SessionRevoked, "Session is invalid or has been revoked"},
        {"at the expiry instant",
         [&] { return add_session(cashier, "2030-05-01T12:00:00.25+00:00"); }, std::nullopt, ""},
        {"one nanosecond after",
         [&] { return add_session(cashier, "2030-05-01T12:00:00.249999999+00:00"); },
         Kind::SessionExpired, "Session is invalid or has expired"},
        {"after, written with another offset",
         [&] { return add_session(cashier, "2030-05-01T13:59:59+02:00"); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"expiry is no time", [&] { return add_session(cashier, "tomorrow"); },
         Kind::SessionExpired, "Session is invalid or has expired"},
        {"expiry in SQL form", [&] { return add_session(cashier, "2030-05-01 12:00:01"); },
         std::nullopt, ""},
        {"unknown role, expired", [&] { return add_session(odd, past); }, Kind::SessionExpired,
         "Session is invalid or has expired"},
        {"unknown role", [&] { return add_session(odd, later); }, Kind::Database,
         "Database error: Unknown user role: WAITER"},
    };
    for (const auto& c : cases) {
        // Names the case in the output of any check that fails inside the loop.
        SCOPED_TRACE(c.label);
        const std::string token = c.token();
        if (!c.error) {
            const auto user = auth::validate_session(*conn, token, kNow);
            EXPECT_EQ(user.user_id, cashier);
            // The caller carries the token as presented, not the digest it was found by.
            EXPECT_EQ(user.token, token);
            continue;
        }
        const auto e = thrown([&] { auth::validate_session(*conn, token, kNow); });
        EXPECT_EQ(e.kind(), *c.error) << e.fmt();
        EXPECT_EQ(e.fmt(), c.text);
    }
}

TEST_F(ValidateSession, BuildsTheCallerWithScreensComputedAtEveryCheck) {
    const auto token = add_session(cashier, "2030-05-02T12:00:00+00:00");
    auto user = auth::validate_session(*conn, token, kNow);
    EXPECT_EQ(user.username, "mona");
    EXPECT_EQ(user.full_name, "Full mona");
    EXPECT_EQ(user.role, auth::Role::Cashier);
    // The six default screens of a cashier.
    EXPECT_EQ(user.screens.size(), 6u);

    db::run(*conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('CASHIER', 'CATALOG', 1, datetime('now'))");
    // The same token shows the new screen at once, so the screens are not stored with the session.
    EXPECT_TRUE(auth::validate_session(*conn, token, kNow).screens.contains("CATALOG"));

    // The role is read anew as well: the session opened as a cashier now belongs to an owner with
    // all 24 screens.
    db::run(*conn, "UPDATE users SET role = 'OWNER' WHERE id = ?1", cashier);
    user = auth::validate_session(*conn, token, kNow);
    EXPECT_EQ(user.role, auth::Role::Owner);
    EXPECT_EQ(user.screens.size(), 24u);
}

TEST_F(ValidateSession, LooksUpTheDigestNeverTheTokenAndChangesNothing) {
    const auto token = add_session(cashier, "2030-05-02T12:00:00+00:00");
    // A row keyed by the token in clear (as a leaked or forged file might hold) opens nothing.
    const std::string clear = auth::new_session_token();
    // Puts the clear token where the digest belongs. Presenting it makes the lookup search for its
    // digest, which no row has, so it is answered like an unknown token.
    db::run(*conn, "INSERT INTO user_sessions (token, user_id, expires_at) VALUES (?1, ?2, ?3)",
            clear, cashier, "2030-05-02T12:00:00+00:00");
    EXPECT_TRUE(
        thrown([&] { auth::validate_session(*conn, clear, kNow); }).is(Kind::SessionExpired));

    // Joins the three columns into one text to compare before and after. The IFNULL matters: in
    // SQL, joining with NULL gives NULL, and revoked_at may be empty for an open session.
    const auto before = db::query_value<std::string>(
        *conn,
        "SELECT expires_at || is_revoked || IFNULL(revoked_at, '-') FROM user_sessions "
        "WHERE token = ?1",
        auth::token_digest(token));
    // Called only for its effect on the row, of which there must be none: a check neither extends
    // nor revokes the session.
    auth::validate_session(*conn, token, kNow);
    const auto after = db::query_value<std::string>(
        *conn,
        "SELECT expires_at || is_revoked || IFNULL(revoked_at, '-') FROM user_sessions "
        "WHERE token = ?1",
        auth::token_digest(token));
    EXPECT_EQ(before, after);
}

TEST(SessionExpiry, ReadsRfc3339ThenSqlText) {
    const auto base = sys_days{year{2030} / May / 1} + 12h;
    struct Case {
        std::string text;
        std::optional<auth::SystemClock::time_point> at;
    };
    // Offsets are subtracted to reach UTC: 14:30 at +02:30 and 07:00 at -05:00 are both 12:00. A
    // tenth decimal is cut off, as the clock counts nanoseconds. The year 9999 is beyond the range
    // of such a clock and becomes its largest value, so a far expiry stays in the future and does
    // not wrap round. Days and hours that do not exist, trailing spaces, unpadded months and an
    // offset without its colon give nothing.
    const Case cases[] = {
        {"2030-05-01T12:00:00+00:00", base},
        {"2030-05-01t12:00:00Z", base},
        {"2030-05-01 12:00:00z", base},
        {"2030-05-01T14:30:00+02:30", base},
        {"2030-05-01T07:00:00-05:00", base},
        {"2030-05-01T12:00:00.5+00:00", base + 500ms},
        {"2030-05-01T12:00:00.123456789+00:00", base + 123456789ns},
        {"2030-05-01T12:00:00.1234567891+00:00", base + 123456789ns},
        {"2030-05-01 12:00:00", base},
        {"9999-12-31T23:59:59+00:00", auth::SystemClock::time_point::max()},
        {"2030-05-01T12:00:00", std::nullopt},  // RFC 3339 needs its offset
        {"2030-05-01T12:00:00.+00:00", std::nullopt},
        {"2030-02-30 12:00:00", std::nullopt},
        {"2030-05-01 24:00:00", std::nullopt},
        {"2030-05-01 12:00:00 ", std::nullopt},
        {"2030-5-01 12:00:00", std::nullopt},
        {"2030-05-01T12:00:00+0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares optionals, so one line covers both a wrong time and a text that should have
        // been refused.
        EXPECT_EQ(auth::parse_session_expiry(c.text), c.at) << c.text;
    }
}

}  // namespace
