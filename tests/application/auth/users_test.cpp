// The owner's account administration: creation and its checks, changes of name and role,
// deactivation with its revocations, reactivation, the profile read, and the rules that keep
// an active owner.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/screens.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/users.hpp"
#include "domain/pin_guard.hpp"
#include "support/fixture.hpp"

namespace {

using test_support::AuditRow;
using test_support::thrown;

// Drives account administration as different callers and checks the returned account, the exact
// refusal text, the audit rows and the effect on open sessions. The constructor seeds one active
// owner and signs it in, so each case starts with that account and an empty audit log. Other
// callers are made through the real session check, which means that an account must be active and
// hold the wanted role before it is turned into a caller. Refusal cases also check that nothing
// was written, since a message alone would not show a partial write.
class UsersAdmin : public test_support::MigratedFile {
protected:
    UsersAdmin() {
        owner_id = add_user("boss", "OWNER", "1234");
        // This is a snapshot of the signed-in owner, and later changes to the account do not alter
        // it. A case that changes roles needs a new caller to act with the new ones.
        owner = caller(owner_id);
    }

    auth::UserDto create(const std::string& username, const std::string& full_name,
                         const std::string& role, const std::string& pin,
                         const auth::SessionUser& as) {
        return auth::create_user_from_dto(*conn, {username, full_name, role, pin}, as,
                                          test_support::kTestCost);
    }
    auth::UserDto update(std::int64_t id, const std::string& full_name, const std::string& role,
                         const auth::SessionUser& as) {
        // The id is passed both as the target and inside the request, so the two agree in each of
        // these cases.
        return auth::update_user(*conn, id, {id, full_name, role}, as);
    }
    // Audit rows keep the entity id as text, while accounts carry it as a number.
    std::string entity(std::int64_t id) { return std::to_string(id); }

    std::int64_t owner_id = 0;
    auth::SessionUser owner;
};

TEST_F(UsersAdmin, CreateStoresTrimmedNamesAndWritesItsAuditDetailsInOrder) {
    // Only the outer spaces go. The inner quotes and the trailing backslash stay in the name,
    // which makes the audit text below prove its JSON escaping.
    const auto u = create("  sara_1 ", " Sara \"S\" \\ ", "CASHIER", "2468", owner);

    EXPECT_EQ(u.username, "sara_1");
    EXPECT_EQ(u.full_name, "Sara \"S\" \\");
    EXPECT_EQ(u.role, "CASHIER");
    EXPECT_TRUE(u.is_active);
    // Only the shape of the time is checked, as in 2024-05-15 08:30:00, because the value depends
    // on the running clock.
    EXPECT_TRUE(std::regex_match(u.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << u.created_at;
    // The details are compared as text, so a changed key order or added whitespace fails here even
    // if the JSON means the same. The first id is the acting owner's, the entity id the new
    // account's.
    EXPECT_EQ(audits(),
              (std::vector<AuditRow>{
                  {owner_id, "USER_CREATED", "user", entity(u.id),
                   R"({"userId":)" + entity(u.id) +
                       R"(,"username":"sara_1","fullName":"Sara \"S\" \\","role":"CASHIER"})"}}));

    // The PIN as sent is the one that logs in.
    pin_guard::Guard guard;
    EXPECT_EQ(auth::login(*conn, "sara_1", "2468", guard, auth::SystemClock::now()).user_id, u.id);
    // And the same digits typed on an Arabic keyboard.
    EXPECT_EQ(auth::login(*conn, "sara_1", "٢٤٦٨", guard, auth::SystemClock::now()).user_id, u.id);
    // These are the Persian digit forms, separate code points from the Arabic ones above, and they
    // must match the same stored PIN.
    EXPECT_EQ(auth::login(*conn, "sara_1", "۲۴۶۸", guard, auth::SystemClock::now()).user_id, u.id);
}

TEST_F(UsersAdmin, CreateRefusesInTheOrderOfItsChecksAndLeavesNoAccount) {
    const auto cashier = caller(add_user("cash", "CASHIER", "1111"));
    constexpr std::string_view kName =
        "Invalid username: Username must be at least 3 characters and contain only alphanumeric "
        "characters or underscores";
    constexpr std::string_view kPin = "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.";
    constexpr std::string_view kBlank = "Invalid username, PIN, or password";
    // Each row is valid up to the check it targets, so its message shows which check answers
    // first. A PIN of three spaces counts as blank, not malformed, and " 2468" is refused because
    // the PIN is not trimmed. Names clash regardless of letter case: "BOSS" meets the seeded
    // "boss". The clash message repeats the name as typed but trimmed, so " Cash " is reported as
    // 'Cash'.
    const struct {
        const char* username;
        const char* role;
        const char* pin;
        bool as_owner;
        std::string_view message;
    } cases[] = {
        // The role text is read before the caller's role.
        {"sara", "owner", "2468", false, "Database error: Unknown user role: owner"},
        {"sara", "CASHIER ", "2468", true, "Database error: Unknown user role: CASHIER "},
        {"sara", "CASHIER", "2468", false,
         "Access denied: Owner privilege required for this operation"},
        {"   ", "CASHIER", "2468", true, kBlank},
        {"sara", "CASHIER", "   ", true, kBlank},
        {"ab", "CASHIER", "2468", true, kName},
        {"a-b", "CASHIER", "2468", true, kName},
        {"a b", "CASHIER", "2468", true, kName},
        {"سارة", "CASHIER", "2468", true, kName},
        {"sara", "CASHIER", " 2468", true, kPin},
        {"sara", "CASHIER", "246", true, kPin},
        {"BOSS", "CASHIER", "2468", true, "Username 'BOSS' already exists"},
        {" Cash ", "MANAGER", "2468", true, "Username 'Cash' already exists"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] {
                      create(c.username, "Sara", c.role, c.pin, c.as_owner ? owner : cashier);
                  }).fmt(),
                  c.message)
            << c.username << " / " << c.role << " / " << c.pin;
    }
    // The two accounts are the seeded owner and the cashier used as a caller.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
    EXPECT_TRUE(audits().empty());
}

TEST_F(UsersAdmin, CreateAcceptsShortLegalNames) {
    // Three characters is the shortest length allowed, and an underscore or a digit counts towards
    // it; "ab" is refused above.
    EXPECT_EQ(create("ab_", "Ab", "MANAGER", "1234", owner).username, "ab_");
    EXPECT_EQ(create("a1b", "A1b", "OWNER", "12345678", owner).role, "OWNER");
}

TEST_F(UsersAdmin, CreateRefusesABlankFullNameWithTheEditsText) {
    const auto id = add_user("mona", "CASHIER", "1111");
    // The last value is a no-break space and a tab, so blankness covers more than ASCII spaces.
    for (const char* blank : {"", "   ", "\u00a0\t"}) {
        EXPECT_EQ(thrown([&] { create("sara", blank, "CASHIER", "2468", owner); }).fmt(),
                  "Database error: Full name cannot be empty")
            << "create with '" << blank << "'";
        EXPECT_EQ(thrown([&] { update(id, blank, "CASHIER", owner); }).fmt(),
                  "Database error: Full name cannot be empty")
            << "edit with '" << blank << "'";
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE username = 'sara'"), 0);
    EXPECT_TRUE(audits().empty());
}

TEST_F(UsersAdmin, UpdateChangesNameAndRoleAndTheOpenSessionFollowsTheNewRole) {
    const auto id = add_user("mona", "CASHIER", "1111");
    // The session is opened before the role changes, so the check further down has to read the
    // current role from the account rather than one fixed at login.
    const auto token = open_session(id);

    const auto u = update(id, "  Mona \"M\" ", "MANAGER", owner);
    EXPECT_EQ(u.full_name, "Mona \"M\"");
    EXPECT_EQ(u.role, "MANAGER");
    EXPECT_EQ(audits(),
              (std::vector<AuditRow>{{owner_id, "USER_UPDATED", "user", entity(id),
                                      R"({"userId":)" + entity(id) +
                                          R"(,"fullName":"Mona \"M\"","role":"MANAGER"})"}}));

    const auto again = auth::validate_session(*conn, token);
    EXPECT_EQ(again.role, auth::Role::Manager);
    EXPECT_TRUE(again.screens.contains("CATALOG"));
}

TEST_F(UsersAdmin, UpdateRefusals) {
    const auto id = add_user("mona", "CASHIER", "1111");
    const auto cashier = caller(id);
    EXPECT_EQ(thrown([&] { update(id, "Mona", "MANAGER", cashier); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    EXPECT_EQ(thrown([&] { update(id, "  ", "MANAGER", owner); }).fmt(),
              "Database error: Full name cannot be empty");
    EXPECT_EQ(thrown([&] { update(id, "Mona", "Manager", owner); }).fmt(),
              "Database error: Unknown user role: Manager");
    // The name and role are valid here, which leaves the unknown id as the only ground for
    // refusal.
    EXPECT_EQ(thrown([&] { update(99, "Mona", "MANAGER", owner); }).fmt(),
              "Database error: User ID 99 not found");
    EXPECT_TRUE(audits().empty());
}

TEST_F(UsersAdmin, DeactivationRevokesEveryTokenAndReactivationRestoresNone) {
    const auto id = add_user("mona", "CASHIER", "1111");
    // Two sessions of the same account show that revocation is not limited to the latest one; the
    // session of another account must survive it.
    const std::string tokens[] = {open_session(id), open_session(id)};
    const auto other = open_session(add_user("omar", "CASHIER", "2222"));

    EXPECT_FALSE(auth::deactivate_user(*conn, id, owner).is_active);
    for (const auto& t : tokens) EXPECT_EQ(session_state(t), "User account is deactivated");
    EXPECT_EQ(session_state(other), "valid");
    pin_guard::Guard guard;
    // A deactivated account gets the same login message as wrong credentials, although the session
    // check above names the deactivation.
    EXPECT_EQ(
        thrown([&] { auth::login(*conn, "mona", "1111", guard, auth::SystemClock::now()); }).fmt(),
        "Invalid username, PIN, or password");

    EXPECT_TRUE(auth::reactivate_user(*conn, id, owner).is_active);
    // The revocation becomes visible only now: while the account was inactive, the check reported
    // that instead for the same tokens.
    for (const auto& t : tokens)
        EXPECT_EQ(session_state(t), "Session is invalid or has been revoked");
    // The PIN survives deactivation, so the account holder can return by logging in again.
    const auto fresh = auth::login(*conn, "mona", "1111", guard, auth::SystemClock::now());
    EXPECT_EQ(session_state(fresh.session_token), "valid");

    EXPECT_EQ(audits(),
              (std::vector<AuditRow>{{owner_id, "USER_DEACTIVATED", "user", entity(id), "{}"},
                                     {owner_id, "USER_REACTIVATED", "user", entity(id), "{}"}}));
}

TEST_F(UsersAdmin, DeactivateAndReactivateRepeatAndRefuseUnknownIds) {
    const auto id = add_user("mona", "CASHIER", "1111", /*active=*/false);
    EXPECT_FALSE(auth::deactivate_user(*conn, id, owner).is_active);
    EXPECT_TRUE(auth::reactivate_user(*conn, id, owner).is_active);
    EXPECT_TRUE(auth::reactivate_user(*conn, id, owner).is_active);
    // A repeat that changes nothing is still recorded: one deactivation of an already inactive
    // account and two reactivations make three rows.
    EXPECT_EQ(audits().size(), 3u);

    EXPECT_EQ(thrown([&] { auth::deactivate_user(*conn, 99, owner); }).fmt(),
              "Database error: User ID 99 not found");
    EXPECT_EQ(thrown([&] { auth::reactivate_user(*conn, 99, owner); }).fmt(),
              "Database error: User ID 99 not found");
    // The account has to be active by this point, or the session check would throw instead of
    // returning a caller.
    const auto cashier = caller(id);
    // The target is the last active owner, yet the caller's missing privilege is what gets
    // reported.
    EXPECT_EQ(thrown([&] { auth::deactivate_user(*conn, owner_id, cashier); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    EXPECT_EQ(thrown([&] { auth::reactivate_user(*conn, id, cashier); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    EXPECT_EQ(audits().size(), 3u);
}

TEST_F(UsersAdmin, TheLastActiveOwnerIsNeitherDeactivatedNorDemoted) {
    constexpr std::string_view kDemote = "Cannot downgrade the last active owner to cashier";
    constexpr std::string_view kDeactivate = "Cannot deactivate the last active owner";

    EXPECT_EQ(thrown([&] { update(owner_id, "Boss", "MANAGER", owner); }).fmt(), kDemote);
    EXPECT_EQ(thrown([&] { update(owner_id, "Boss", "CASHIER", owner); }).fmt(), kDemote);
    // The caller is both the target and the last active owner; the own-account refusal is the one
    // that answers.
    EXPECT_EQ(thrown([&] { auth::deactivate_user(*conn, owner_id, owner); }).fmt(),
              "Cannot deactivate your own account");

    // An inactive owner account does not count: the caller is still the only active owner.
    const auto retired = add_user("old_boss", "OWNER", "3333", /*active=*/false);
    EXPECT_EQ(thrown([&] { update(retired, "Old", "CASHIER", owner); }).fmt(), kDemote);
    // The target is not the caller, so the count of active owners decides. It is one, and the
    // refusal holds even though this account is already inactive.
    EXPECT_EQ(thrown([&] { auth::deactivate_user(*conn, retired, owner); }).fmt(), kDeactivate);
    EXPECT_TRUE(audits().empty());

    // Promotion needs no count; with a second active owner the first may be demoted.
    const auto partner = add_user("partner", "CASHIER", "4444");
    EXPECT_EQ(update(partner, "Partner", "OWNER", owner).role, "OWNER");
    // Opened while the account is still an owner, so the later check shows a demotion reaching a
    // session already in use.
    const auto token = open_session(owner_id);
    // The partner is signed in only after the promotion, since a caller made earlier would still
    // carry the cashier role.
    EXPECT_EQ(update(owner_id, "Boss", "MANAGER", caller(partner)).role, "MANAGER");
    const auto demoted = auth::validate_session(*conn, token);
    EXPECT_EQ(demoted.role, auth::Role::Manager);
    // The screens shrink with the role as well; keeping the owner's set would leave access that
    // the new role lacks.
    EXPECT_EQ(demoted.screens, permissions::default_screens(auth::Role::Manager));

    // Self-deactivation is refused even with another active owner.
    EXPECT_EQ(thrown([&] { auth::deactivate_user(*conn, partner, caller(partner)); }).fmt(),
              "Cannot deactivate your own account");
}

TEST_F(UsersAdmin, ListAndProfileReads) {
    const auto mona = add_user("mona", "CASHIER", "1111", /*active=*/false);
    const auto omar = add_user("omar", "MANAGER", "2222");

    const auto all = auth::list_users(*conn, owner);
    // Stops the case on a wrong size, because the lines below index into the list. Inactive
    // accounts are listed too.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, owner_id);
    EXPECT_EQ(all[1].id, mona);
    EXPECT_FALSE(all[1].is_active);
    EXPECT_EQ(all[2].id, omar);

    const auto manager = caller(omar);
    EXPECT_EQ(thrown([&] { auth::list_users(*conn, manager); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    // A manager may read its own profile, but the next call shows that the role gives no access to
    // another account's.
    EXPECT_EQ(auth::get_user_profile(*conn, omar, manager).username, "omar");
    EXPECT_EQ(thrown([&] { auth::get_user_profile(*conn, mona, manager); }).fmt(),
              "Access denied: Only owner or account holder can view user profile");
    EXPECT_EQ(auth::get_user_profile(*conn, mona, owner).username, "mona");
    // The owner passes the access rule for any id, so a missing account is reported as not found.
    EXPECT_EQ(thrown([&] { auth::get_user_profile(*conn, 99, owner); }).fmt(),
              "Database error: User ID 99 not found");
}

}  // namespace
