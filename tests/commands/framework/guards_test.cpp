// The caller checks of guarded handlers: session and screen, the display token, the owner.

#include "commands/framework/guards.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/auth/token.hpp"
#include "support/router_harness.hpp"

namespace {

using namespace std::chrono_literals;

// In session_error these three texts all come with the code AUTH_ERROR, so only the wording tells
// an unknown or expired token from a revoked session or a deactivated user.
const std::string kExpired = "Session is invalid or has expired";
const std::string kRevoked = "Session is invalid or has been revoked";
const std::string kDeactivated = "User account is deactivated";
const std::string kScreenRefused =
    "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";

// Puts sessions, users and screen permissions into the state a guard is to judge by writing
// straight to the tables. Each helper's lock ends with the helper, so the guard called next can
// take it.
class Guards : public ::testing::Test {
protected:
    // The row is found by the token's digest; the raw token would match nothing, and the session
    // would stay valid.
    void revoke(const std::string& token) {
        auto conn = h.state.db.lock();
        db::run(*conn, "UPDATE user_sessions SET is_revoked = 1 WHERE token = ?1",
                auth::token_digest(token));
    }
    // Without a WHERE clause this reaches every user, so no session opened earlier in the test can
    // pass afterwards, although the session rows themselves are untouched.
    void deactivate_all() {
        auto conn = h.state.db.lock();
        db::run(*conn, "UPDATE users SET is_active = 0");
    }
    // Writes allowed as 0, so one row closes one screen to one role.
    void deny_screen(std::string_view role, std::string_view screen) {
        auto conn = h.state.db.lock();
        db::run(
            *conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) VALUES (?1, ?2, 0, '2024-01-01 00:00:00')",
            role, screen);
    }
    // Folds both outcomes into one text for the tables below: a pass gives "<passed CASHIER>", a
    // refusal its code, a blank and its message. The role in a pass also shows whose session was
    // found.
    std::string session_error(const std::string& token,
                              std::optional<std::string_view> screen = std::nullopt) {
        auto r = commands::require_session(h.state, token, screen);
        if (r) return "<passed " + std::string(r->role.text()) + ">";
        return r.error().code() + " " + r.error().message();
    }

    test_support::RouterHarness h;
};

TEST_F(Guards, SessionGuardChecksTheSessionThenTheScreen) {
    const std::string cashier = h.session("CASHIER");
    const std::string owner = h.session("OWNER");
    // One second past the 24 hours a session lasts, so the refusal rests on the limit itself and
    // not on a wide margin.
    const std::string expired = h.session("MANAGER", 24h + 1s);
    const std::string revoked = h.session("MANAGER");
    revoke(revoked);

    struct Case {
        std::string token;
        std::optional<std::string_view> screen;
        std::string expected;
    };
    // With no screen asked for, a valid session is enough. No permission row is written here, so
    // the cashier's POS pass and its REPORTS and STORE refusals show the defaults of the role.
    const std::vector<Case> cases{
        {"", std::nullopt, "AUTH_ERROR " + kExpired},
        {"   ", std::nullopt, "AUTH_ERROR " + kExpired},
        {"no-such-token", "REPORTS", "AUTH_ERROR " + kExpired},   // session before screen
        {" " + cashier, std::nullopt, "AUTH_ERROR " + kExpired},  // looked up as received
        {expired, std::nullopt, "AUTH_ERROR " + kExpired},
        {revoked, std::nullopt, "AUTH_ERROR " + kRevoked},
        {cashier, std::nullopt, "<passed CASHIER>"},
        {cashier, "POS", "<passed CASHIER>"},
        {cashier, "REPORTS", "AUTH_FORBIDDEN " + kScreenRefused},
        {cashier, "STORE", "AUTH_FORBIDDEN " + kScreenRefused},
        {owner, "BACKUP", "<passed OWNER>"},
        {owner, "REPORTS", "<passed OWNER>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_error(c.token, c.screen), c.expected) << "[" << c.token << "]";
    }

    // Comes last because it also shuts out the owner, whose session passes in the table above.
    deactivate_all();
    EXPECT_EQ(session_error(owner), "AUTH_ERROR " + kDeactivated);
}

TEST_F(Guards, DisplayCheckTakesTheDisplayTokenOrASessionWithTheBarScreen) {
    const auto display_error = [&](const std::string& token) {
        auto r = commands::authorize_display(h.state, h.display, token);
        return r ? std::string("<passed>") : r.error().code() + " " + r.error().message();
    };
    const std::string cashier = h.session("CASHIER");
    const std::string manager = h.session("MANAGER");
    // The manager's session stays valid and only its role loses BAR, so the refusal below is about
    // the screen; the cashier has no such row and passes.
    deny_screen("MANAGER", "BAR");

    // Before any display window exists only sessions pass.
    EXPECT_EQ(display_error("3f2b8c1e-0000-4000-8000-000000000001"), "AUTH_ERROR " + kExpired);
    EXPECT_EQ(display_error(cashier), "<passed>");
    EXPECT_EQ(display_error(manager), "AUTH_FORBIDDEN " + kScreenRefused);

    const std::string display_token = "3f2b8c1e-0000-4000-8000-00000000abcd";
    h.display.set_token(display_token);
    EXPECT_EQ(display_error(display_token), "<passed>");  // no user logged in at all
    // The display token is compared byte for byte. In capitals, or with a blank after it, it is no
    // longer the display token and fails as an unknown session would, hence the session wording.
    EXPECT_EQ(display_error("3F2B8C1E-0000-4000-8000-00000000ABCD"), "AUTH_ERROR " + kExpired);
    EXPECT_EQ(display_error(display_token + " "), "AUTH_ERROR " + kExpired);
    EXPECT_EQ(display_error(""), "AUTH_ERROR " + kExpired);
    EXPECT_EQ(display_error(cashier), "<passed>");
}

TEST_F(Guards, OwnerGuardPassesOnlyAnOwnersSession) {
    const std::string owner = h.session("OWNER");
    const std::string manager = h.session("MANAGER");
    const std::string expired = h.session("OWNER", 48h);
    // Compares the whole text from fmt(), which carries no code but keeps the "Access denied: "
    // prefix of a refused role.
    const auto owner_error = [&](const std::string& token) {
        auto r = commands::require_owner(h.state.db, token);
        return r ? std::string("<passed>") : r.error().fmt();
    };
    EXPECT_EQ(owner_error(owner), "<passed>");
    EXPECT_EQ(owner_error(manager), "Access denied: Owner privilege required for this operation");
    EXPECT_EQ(owner_error(expired), kExpired);
    EXPECT_EQ(owner_error(""), kExpired);
}

TEST_F(Guards, RefusalLeavesTheDatabaseLockFree) {
    EXPECT_FALSE(commands::require_session(h.state, "nope", "POS").has_value());
    EXPECT_FALSE(commands::require_owner(h.state.db, "nope").has_value());
    auto conn = h.state.db.lock();  // would deadlock if a guard kept the lock
    // This test opens no session, so the count is 0; reading it also shows that the connection
    // still works after two refusals.
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM user_sessions"), 0);
}

}  // namespace
