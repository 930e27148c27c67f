// The role screen matrix: its defaults, the owner opening and closing screens, the refusals,
// and the screens a caller is told about.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/permissions.hpp"
#include "application/auth/sessions.hpp"
#include "support/fixture.hpp"

namespace {

using permissions::RolePermissionRowDto;
using test_support::thrown;

// Takes a pointer to member, so one helper reads the manager, cashier, owner_only and sensitive
// columns alike. The row order is kept, so comparing its result with a list checks the order of
// the tabs as well as their presence.
std::vector<std::string> tabs_where(const std::vector<RolePermissionRowDto>& rows,
                                    bool RolePermissionRowDto::*flag) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.*flag) out.push_back(r.tab);
    return out;
}

// Every case starts with one OWNER account and a caller built from it. Changes go through the
// service on the fixture's connection, so the tests see its checks, its stored rows and its audit
// rows together.
class RolePermissions : public test_support::MigratedFile {
protected:
    RolePermissions() {
        owner_id = add_user("boss", "OWNER", "1234");
        owner = caller(owner_id);
    }
    // Hands back the rows the service returns after the change, so a test can look at the new
    // matrix without a second read. Role and tab are passed on as given; a bad one has to be
    // refused by the service itself.
    std::vector<RolePermissionRowDto> set(const std::string& role, const std::string& tab,
                                          bool allowed, const auth::SessionUser& as) {
        return permissions::set_role_permission(*conn, {role, tab, allowed}, as);
    }

    // Kept beside the caller because the audit rows and updated_by are compared with the account's
    // id.
    std::int64_t owner_id = 0;
    auth::SessionUser owner;
};

TEST_F(RolePermissions, TheDefaultMatrixInScreenKeyOrder) {
    const auto rows = permissions::list_role_permissions(*conn, owner);
    // Asserted rather than expected, since rows[10] below would read past the end of a shorter
    // list.
    ASSERT_EQ(rows.size(), 24u);
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.tab);
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "POS",        "BAR",       "INBOX",     "TABLES",        "RETURNS", "CUSTOMERS",
                  "PROMOTIONS", "REPORTS",   "EXPENSES",  "CATALOG",       "USERS",   "HR",
                  "INVENTORY",  "STOCKTAKE", "MOVEMENTS", "RAW_MATERIALS", "RECIPES", "SUPPLIERS",
                  "PURCHASES",  "STORE",     "PRINTERS",  "APPEARANCE",    "ONLINE",  "BACKUP"}));
    // Eighteen of the 24 tabs. REPORTS and HR are closed here although they are not owner-only, so
    // a stored row can still open them.
    EXPECT_EQ(tabs_where(rows, &RolePermissionRowDto::manager),
              (std::vector<std::string>{"POS", "BAR", "INBOX", "TABLES", "RETURNS", "CUSTOMERS",
                                        "PROMOTIONS", "EXPENSES", "CATALOG", "INVENTORY",
                                        "STOCKTAKE", "MOVEMENTS", "RAW_MATERIALS", "RECIPES",
                                        "SUPPLIERS", "PURCHASES", "PRINTERS", "APPEARANCE"}));
    EXPECT_EQ(tabs_where(rows, &RolePermissionRowDto::cashier),
              (std::vector<std::string>{"POS", "BAR", "INBOX", "TABLES", "RETURNS", "EXPENSES"}));
    // These four are absent from both role lists above.
    EXPECT_EQ(tabs_where(rows, &RolePermissionRowDto::owner_only),
              (std::vector<std::string>{"USERS", "STORE", "ONLINE", "BACKUP"}));
    // The sensitive flag is independent of the defaults: EXPENSES carries it and is open to both
    // roles, PURCHASES to the manager alone, REPORTS and HR to neither.
    EXPECT_EQ(tabs_where(rows, &RolePermissionRowDto::sensitive),
              (std::vector<std::string>{"REPORTS", "EXPENSES", "HR", "PURCHASES"}));

    // Index 10 is USERS, the eleventh key. ordered_json keeps insertion order, so the dump pins
    // the order of the fields and the spelling ownerOnly as well as the values.
    const nlohmann::ordered_json first = rows[10];
    EXPECT_EQ(
        first.dump(),
        R"({"tab":"USERS","manager":false,"cashier":false,"ownerOnly":true,"sensitive":false})");
}

TEST_F(RolePermissions, AManagerIsGrantedAndRefusedAScreenFromTheNextCommand) {
    // The token is kept instead of a session user, because a session user holds the screens
    // computed when it was built and would not show a later change.
    const auto manager_token = open_session(add_user("omar", "MANAGER", "2222"));
    // Validates the session again on each call, which is what makes a grant or a refusal visible
    // without a new login.
    auto can_open_reports = [&] {
        return permissions::can_open_screen(auth::validate_session(*conn, manager_token),
                                            "REPORTS");
    };
    ASSERT_FALSE(can_open_reports());

    // REPORTS is the eighth key, hence rows[7]. The cashier column is checked too, as a grant to
    // one role must not reach the other.
    auto rows = set("MANAGER", "REPORTS", true, owner);
    EXPECT_TRUE(rows[7].manager);
    EXPECT_FALSE(rows[7].cashier);
    EXPECT_TRUE(can_open_reports());

    rows = set("MANAGER", "REPORTS", false, owner);
    EXPECT_FALSE(rows[7].manager);
    EXPECT_FALSE(can_open_reports());

    // Same value twice: one row, an audit row per call.
    set("MANAGER", "REPORTS", false, owner);
    // Three calls for the same role and tab have been made by now: open, close, close again. They
    // must share a single row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions"), 1);
    EXPECT_EQ(
        count("SELECT allowed FROM role_permissions WHERE role = 'MANAGER' AND tab = 'REPORTS'"),
        0);
    const auto rowsa = audits();
    // One audit row per call, including the repeat that changed no value. The size is asserted
    // because indexes 0 and 2 are read next.
    ASSERT_EQ(rowsa.size(), 3u);
    EXPECT_EQ(rowsa[0],
              (test_support::AuditRow{owner_id, "ROLE_PERMISSION_CHANGED", "role_permissions",
                                      "MANAGER:REPORTS",
                                      R"({"allowed":true,"role":"MANAGER","tab":"REPORTS"})"}));
    EXPECT_EQ(rowsa[2].details, R"({"allowed":false,"role":"MANAGER","tab":"REPORTS"})");
    // The newest audit row and the permission row must carry the same time text, so a repeated
    // call has to refresh updated_at along with writing its audit row.
    EXPECT_EQ(
        db::query_value<std::string>(*conn, "SELECT created_at FROM audit_logs ORDER BY id DESC"),
        db::query_value<std::string>(*conn, "SELECT updated_at FROM role_permissions"));
    EXPECT_EQ(count("SELECT updated_by FROM role_permissions"), owner_id);
}

TEST_F(RolePermissions, RefusedChangesWriteNothing) {
    const auto manager = caller(add_user("omar", "MANAGER", "2222"));
    constexpr std::string_view kRole = "الصلاحيات بتتحدد للمدير أو الكاشير بس.";
    constexpr std::string_view kOwnerOnly = "الشاشة دي للمالك بس ومينفعش تتفتح لحد تاني.";
    // Each row is one refused call with the exact message expected. Lower-case role and tab names
    // and a tab with a leading space are refused, so nothing is folded or trimmed. Where two
    // things are wrong, as with "owner" and "nope", the message shows which check comes first.
    const struct {
        const char* role;
        const char* tab;
        bool allowed;
        bool as_owner;
        std::string_view message;
    } cases[] = {
        {"MANAGER", "REPORTS", true, false,
         "Access denied: Owner privilege required for this operation"},
        {"manager", "REPORTS", true, true, kRole},
        {"OWNER", "REPORTS", true, true, kRole},
        {"owner", "nope", true, true, kRole},  // the role is checked first
        {"CASHIER", "pos", true, true, "الشاشة دي مش موجودة."},
        {"CASHIER", " POS", true, true, "الشاشة دي مش موجودة."},
        {"CASHIER", "POS", false, true, "نقطة البيع لازم تفضل مفتوحة: من غيرها محدش يقدر يبيع."},
        {"MANAGER", "USERS", true, true, kOwnerOnly},
        {"MANAGER", "STORE", true, true, kOwnerOnly},
        {"CASHIER", "ONLINE", true, true, kOwnerOnly},
        {"CASHIER", "BACKUP", true, true, kOwnerOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            thrown([&] { set(c.role, c.tab, c.allowed, c.as_owner ? owner : manager); }).fmt(),
            c.message)
            << c.role << " / " << c.tab;
    }
    // Reading the matrix needs the owner as well, not just changing it.
    EXPECT_EQ(thrown([&] { permissions::list_role_permissions(*conn, manager); }).fmt(),
              "Access denied: Owner privilege required for this operation");
    // Counted once after all the refusals, so a single call that wrote before it threw would show
    // here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions"), 0);
    EXPECT_TRUE(audits().empty());
}

TEST_F(RolePermissions, OwnerOnlyScreensStayClosedWhateverIsStored) {
    // Closing one is accepted and stored; opening one is never possible, not even by a row
    // written behind the service's back.
    auto rows = set("MANAGER", "USERS", false, owner);
    EXPECT_FALSE(rows[10].manager);
    // Written with plain SQL because the service refuses to open an owner-only tab; this is the
    // only way to get such a row in place.
    db::run(*conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('CASHIER', 'BACKUP', 1, '2024-01-01 00:00:00')");
    rows = permissions::list_role_permissions(*conn, owner);
    // BACKUP is the last of the 24 keys, index 23. The stored 1 must not show in the matrix.
    EXPECT_FALSE(rows[23].cashier);
    const auto cashier = caller(add_user("cash", "CASHIER", "1111"));
    // Still the six default tabs, sorted by name and not in matrix order.
    EXPECT_EQ(permissions::caller_tabs(cashier),
              (std::vector<std::string>{"BAR", "EXPENSES", "INBOX", "POS", "RETURNS", "TABLES"}));
    EXPECT_FALSE(permissions::can_open_screen(cashier, "BACKUP"));
}

TEST_F(RolePermissions, CallerTabsComeInTheirOrder) {
    set("MANAGER", "CATALOG", false, owner);  // an owner's screens ignore the stored rows
    const auto owner_tabs = permissions::caller_tabs(owner);
    ASSERT_EQ(owner_tabs.size(), 24u);
    // An owner's tabs come in matrix order, beginning with POS and ending with BACKUP, unlike the
    // sorted lists of the other roles below.
    EXPECT_EQ((std::vector<std::string>(owner_tabs.begin(), owner_tabs.begin() + 3)),
              (std::vector<std::string>{"POS", "BAR", "INBOX"}));
    EXPECT_EQ(owner_tabs.back(), "BACKUP");

    set("CASHIER", "REPORTS", true, owner);
    EXPECT_EQ(permissions::caller_tabs(caller(add_user("cash", "CASHIER", "1111"))),
              (std::vector<std::string>{"BAR", "EXPENSES", "INBOX", "POS", "REPORTS", "RETURNS",
                                        "TABLES"}));
    const auto manager_tabs = permissions::caller_tabs(caller(add_user("omar", "MANAGER", "2222")));
    // Seventeen tabs: the eighteen defaults less CATALOG, closed at the top of this case. REPORTS
    // is missing because it was opened for the cashier only.
    EXPECT_EQ(manager_tabs,
              (std::vector<std::string>{"APPEARANCE", "BAR", "CUSTOMERS", "EXPENSES", "INBOX",
                                        "INVENTORY", "MOVEMENTS", "POS", "PRINTERS", "PROMOTIONS",
                                        "PURCHASES", "RAW_MATERIALS", "RECIPES", "RETURNS",
                                        "STOCKTAKE", "SUPPLIERS", "TABLES"}));
}

}  // namespace
