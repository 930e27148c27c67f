/*
 * Checks how a role's screens are worked out and then applied to a caller. The defaults of a role
 * are combined with its rows in role_permissions, the result is loaded into a session user, and
 * the screen checks read it from there. Owner-only keys are held back both when the rows are
 * loaded and when a screen is asked for, and an owner has all screens whatever is stored. Cases
 * with the fixture read a migrated database; the others build their callers in memory.
 */
#include "application/auth/screens.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixture.hpp"

namespace {

using auth::Role;
using auth::ScreenSet;
using test_support::thrown;

// Copies the set in its own order, which is by name, so the expected lists in this file are
// sorted.
std::vector<std::string> listed(const ScreenSet& s) { return {s.begin(), s.end()}; }

class RoleScreens : public test_support::MigratedFile {
protected:
    // Inserts straight into the table, so a case can store keys the service would refuse, such as
    // owner-only or unknown ones.
    void store(const std::string& role, const std::string& tab, int allowed) {
        db::run(*conn,
                "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
                "VALUES (?1, ?2, ?3, datetime('now'))",
                role, tab, allowed);
    }
};

TEST(RoleText, ParsesTheThreeTextFormsExactly) {
    EXPECT_EQ(Role::parse("OWNER"), Role::Owner);
    EXPECT_EQ(Role::parse("MANAGER"), Role::Manager);
    EXPECT_EQ(Role::parse("CASHIER"), Role::Cashier);
    // Case and surrounding spaces count, and the message repeats the text exactly as given, spaces
    // included. An empty text is an unknown role too, not a default one.
    for (const std::string text : {"Owner", "owner", " OWNER", "CASHIER ", "WAITER", ""}) {
        const auto e = thrown([&] { Role::parse(text); });
        EXPECT_TRUE(e.is(core::AppError::Kind::Database));
        EXPECT_EQ(e.fmt(), "Database error: Unknown user role: " + text);
    }
}

TEST_F(RoleScreens, WithoutStoredRowsEachRoleHasItsDefaults) {
    EXPECT_EQ(permissions::load_role_screens(*conn, Role::Owner).size(), 24u);
    EXPECT_EQ(permissions::load_role_screens(*conn, Role::Manager).size(), 18u);
    EXPECT_EQ(listed(permissions::load_role_screens(*conn, Role::Cashier)),
              (std::vector<std::string>{"BAR", "EXPENSES", "INBOX", "POS", "RETURNS", "TABLES"}));
    const auto manager = permissions::load_role_screens(*conn, Role::Manager);
    // The six keys that separate the manager's 18 screens from the owner's 24.
    for (const auto* absent : {"REPORTS", "USERS", "HR", "STORE", "ONLINE", "BACKUP"}) {
        EXPECT_FALSE(manager.contains(absent)) << absent;
    }
}

TEST_F(RoleScreens, StoredRowsOpenAndCloseButNeverGrantOwnerOnlyOrUnknownKeys) {
    store("CASHIER", "REPORTS", 1);
    store("CASHIER", "BACKUP", 1);
    store("CASHIER", "reports", 1);
    store("CASHIER", "NOT_A_SCREEN", 1);
    store("MANAGER", "EXPENSES", 0);
    store("MANAGER", "USERS", 1);
    store("MANAGER", "HR", 0);  // closing an absent key does nothing

    // Of the four cashier rows only REPORTS takes effect: BACKUP is owner-only, "reports" has the
    // wrong case and NOT_A_SCREEN is no key. Six defaults and one opened screen make seven.
    const auto cashier = permissions::load_role_screens(*conn, Role::Cashier);
    EXPECT_EQ(listed(cashier), (std::vector<std::string>{"BAR", "EXPENSES", "INBOX", "POS",
                                                         "REPORTS", "RETURNS", "TABLES"}));
    const auto manager = permissions::load_role_screens(*conn, Role::Manager);
    // 18 defaults less EXPENSES. The USERS row adds nothing and the HR row removes nothing.
    EXPECT_EQ(manager.size(), 17u);
    EXPECT_FALSE(manager.contains("EXPENSES"));
    EXPECT_FALSE(manager.contains("USERS"));
    EXPECT_EQ(permissions::load_role_screens(*conn, Role::Owner).size(), 24u);
}

TEST_F(RoleScreens, AnUnreadableRowFailsTheWholeRead) {
    // The tab is stored as a blob, not as text, so reading it as a string fails. The error must
    // come out; skipping the row would quietly leave the cashier with the defaults.
    db::run(*conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('CASHIER', X'504F53', 1, datetime('now'))");
    const auto e = thrown([&] { permissions::load_role_screens(*conn, Role::Cashier); });
    EXPECT_TRUE(e.is(core::AppError::Kind::Database));
    EXPECT_NE(e.fmt().find("Invalid column type"), std::string::npos) << e.fmt();
}

TEST(ScreenCheck, FollowsRoleOwnerOnlyKeysAndTheCallersScreens) {
    auto owner = permissions::build_session_user(1, "o", "O", Role::Owner, "t");
    auto manager = permissions::build_session_user(2, "m", "M", Role::Manager, "t");
    // Placed in the set by hand, which shows that the check tests for owner-only keys itself and
    // does not rely on the set having been filtered.
    manager.screens.insert("STORE");  // even when present, an owner-only key is refused
    const auto cashier = permissions::build_session_user(3, "c", "C", Role::Cashier, "t");

    struct Case {
        const auth::SessionUser* user;
        std::string screen;
        bool open;
    };
    // An owner is let through even for "anything", which is no screen key, so the check does not
    // tell whether a screen exists. For the others the key must match exactly: "pos" is refused
    // where "POS" is open.
    const Case cases[] = {
        {&owner, "USERS", true},     {&owner, "anything", true},   {&manager, "STORE", false},
        {&manager, "CATALOG", true}, {&manager, "REPORTS", false}, {&cashier, "POS", true},
        {&cashier, "pos", false},    {&cashier, "CATALOG", false}, {&cashier, "BACKUP", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permissions::can_open_screen(*c.user, c.screen), c.open)
            << c.user->username << " " << c.screen;
        // require_screen must agree with can_open_screen in every case, differing only in that it
        // throws.
        if (c.open) {
            EXPECT_NO_THROW(permissions::require_screen(*c.user, c.screen));
        } else {
            const auto e = thrown([&] { permissions::require_screen(*c.user, c.screen); });
            EXPECT_TRUE(e.is(core::AppError::Kind::AccessDenied));
            EXPECT_EQ(e.fmt(),
                      "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من "
                      "«المستخدمين ← الصلاحيات».");
        }
    }
}

TEST(ScreenCheck, AnOwnerKeepsAllScreensWhateverIsLoaded) {
    // The set with only POS is offered to the owner and ignored; the same set replaces the
    // cashier's six defaults further down.
    auto owner = permissions::apply_role_screens(
        permissions::build_session_user(1, "o", "O", Role::Owner, " tok "), ScreenSet{"POS"});
    // Asserted because the first element is read below, which an empty set does not have.
    ASSERT_EQ(owner.screens.size(), 24u);
    // The token is carried along untouched, its spaces included.
    EXPECT_EQ(owner.token, " tok ");
    EXPECT_EQ(*owner.screens.begin(), "APPEARANCE");
    auto cashier = permissions::apply_role_screens(
        permissions::build_session_user(3, "c", "C", Role::Cashier, "t"), ScreenSet{"POS"});
    EXPECT_EQ(listed(cashier.screens), std::vector<std::string>{"POS"});
}

TEST_F(RoleScreens, PermissionRowsOfTheMatrix) {
    const auto manager = permissions::load_role_screens(*conn, Role::Manager);
    const auto cashier = permissions::load_role_screens(*conn, Role::Cashier);
    // Both columns come from the loaded sets, while ownerOnly and sensitive depend on the key
    // alone.
    nlohmann::ordered_json users = permissions::permission_row("USERS", manager, cashier);
    EXPECT_EQ(
        users.dump(),
        R"({"tab":"USERS","manager":false,"cashier":false,"ownerOnly":true,"sensitive":false})");
    nlohmann::ordered_json expenses = permissions::permission_row("EXPENSES", manager, cashier);
    EXPECT_EQ(
        expenses.dump(),
        R"({"tab":"EXPENSES","manager":true,"cashier":true,"ownerOnly":false,"sensitive":true})");
}

}  // namespace
