/*
 * Lists and creates expense categories on a freshly migrated database, checking the seeded rows,
 * the normalized names, the audit trail and the refusals. Seeds take ids 1 to 12, so categories
 * made through the service start at 13, and several expectations rest on that number. Changing the
 * seeds in a migration therefore means updating the names, ids and counts here.
 */
#include "application/expenses/categories.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using test_support::error_text;

class ExpenseCategories : public test_support::MigratedFile {
protected:
    // Adding these users must leave the audit log empty, because the create test compares the
    // whole log with a single row.
    std::int64_t owner = add_user("o", "OWNER");
    std::int64_t manager = add_user("m", "MANAGER");
};

TEST_F(ExpenseCategories, AFreshFileHoldsTheTwelveSeedsInOrder) {
    // Passing false asks for inactive rows as well; true would leave them out.
    const auto all = expenses::list_categories(*conn, false);
    std::vector<std::string> names;
    for (const auto& c : all) {
        names.push_back(c.name);
        EXPECT_TRUE(c.is_active) << c.name;
        EXPECT_EQ(c.created_at, c.updated_at) << c.name;
        EXPECT_EQ(c.created_at.size(), 19U) << "the column default's form: " << c.created_at;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"مستلزمات وتشغيل", "فواتير ومرافق", "صيانة وإصلاحات",
                                               "ضيافة وإعاشة", "رسوم وتراخيص", "مصاريف أخرى",
                                               "كهرباء", "مياه", "غاز", "إنترنت وتليفون", "إيجار",
                                               "نظافة ومنظفات"}));
    EXPECT_EQ(all.front().id, 1);
    EXPECT_EQ(all.back().id, 12);
    // Normalized seed names are pinned as stored. Row 3 has its hamza alef folded but keeps ة,
    // while row 12 has ه in its place; names created through the service fold both, as the next
    // test shows.
    EXPECT_EQ(all[2].name_normalized, "صيانة واصلاحات");
    EXPECT_EQ(all[11].name_normalized, "نظافه ومنظفات");
}

TEST_F(ExpenseCategories, TheOwnerAddsATrimmedCategoryWithItsAuditRow) {
    const auto c = expenses::create_category(*conn, caller(owner), {"  Pest Control\u00A0"});
    EXPECT_EQ(c.id, 13);
    EXPECT_EQ(c.name, "Pest Control");
    EXPECT_EQ(c.name_normalized, "pest control");
    EXPECT_TRUE(c.is_active);
    EXPECT_EQ(c.created_at, c.updated_at);
    // Rows written by the service use a "T" and a "+00:00" offset, unlike the seeds' 19-character
    // form. Compared as text, the two forms differ at the separator, where a blank sorts before
    // "T".
    EXPECT_TRUE(c.created_at.find('T') != std::string::npos && c.created_at.ends_with("+00:00"))
        << c.created_at;
    EXPECT_EQ(text("SELECT name || '|' || name_normalized || '|' || created_at || '|' || "
                   "updated_at FROM expense_categories WHERE id = 13"),
              "Pest Control|pest control|" + c.created_at + "|" + c.created_at);
    EXPECT_EQ(audits(), (std::vector<test_support::AuditRow>{
                            {owner, "EXPENSE_CATEGORY_CREATED", "expense_category", "13",
                             R"({"categoryId":13,"name":"Pest Control"})"}}));
    // One timestamp serves the category and its audit row, so the two can be matched exactly.
    EXPECT_EQ(text("SELECT created_at FROM audit_logs"), c.created_at);

    const auto arabic = expenses::create_category(*conn, caller(owner), {"صيانة أجهزة"});
    // Both foldings at once: أ becomes ا, and the final ة of each word becomes ه.
    EXPECT_EQ(arabic.name_normalized, "صيانه اجهزه");
}

TEST_F(ExpenseCategories, RefusesOthersBlankNamesAndCaseOnlyDuplicates) {
    // The manager's case breaks two rules and gets the owner message, so the role is checked
    // before the name. The seed's case shows that trimming comes before the duplicate check, since
    // the message quotes the name without its blanks.
    const struct {
        const char* what;
        std::int64_t user;
        std::string name;
        std::string text;
    } cases[] = {
        {"a manager, even with a blank name", manager, "  ",
         "Access denied: Owner privilege required for this operation"},
        {"a blank name", owner, " \t", "اكتب اسم الفئة."},
        {"a seed's name with blanks around it", owner, " غاز ",
         "Expense category 'غاز' already exists"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { expenses::create_category(*conn, caller(c.user), {c.name}); }),
                  c.text)
            << c.what;
    }
    expenses::create_category(*conn, caller(owner), {"Rent Extra"});
    // The refusal quotes the spelling just typed, not the stored "Rent Extra".
    EXPECT_EQ(error_text([&] { expenses::create_category(*conn, caller(owner), {"rent EXTRA"}); }),
              "Expense category 'rent EXTRA' already exists");
    // NOCASE folds ASCII letters only: hamza forms are different names.
    EXPECT_EQ(expenses::create_category(*conn, caller(owner), {"انترنت وتليفون"}).id, 14);
    // Twelve seeds plus two created; the refused names added no rows.
    EXPECT_EQ(count("expense_categories"), 14);
}

TEST_F(ExpenseCategories, TheActiveListLeavesOutInactiveRows) {
    conn->exec("UPDATE expense_categories SET is_active = 0 WHERE id = 3");
    EXPECT_EQ(expenses::list_categories(*conn, false).size(), 12U);
    const auto active = expenses::list_categories(*conn, true);
    ASSERT_EQ(active.size(), 11U);
    // Position 2 held id 3 before; id 4 moves up, so filtering keeps the order.
    EXPECT_EQ(active[2].id, 4);
}

}  // namespace
