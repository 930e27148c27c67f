/*
 * Runs the category create, update, delete and list calls against a migrated database and checks
 * the rows, the error texts and the log lines they leave. Writes take a caller from the fixture:
 * owner and clerk may change categories, while cashier lacks the catalog screen and is refused.
 * Listing takes no caller, so the tests use it to see the result of a write.
 */
#include <gtest/gtest.h>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/categories.hpp"

namespace {

using namespace catalog;
using catalog_test::error_text;

class Categories : public catalog_test::CatalogDb {};

TEST_F(Categories, CreateWithOnlyANameIsActiveOnlineAndFirstInOrder) {
    // The name is trimmed before it is stored, returned and logged, so the later checks expect it
    // without the outer spaces.
    const auto c = create_category(*conn, {.name = "  مشروبات ساخنة  "}, owner);
    EXPECT_GT(c.id, 0);
    EXPECT_EQ(c.name, "مشروبات ساخنة");
    EXPECT_EQ(c.sort_order, 0);
    EXPECT_TRUE(c.is_active);
    EXPECT_TRUE(c.is_available_online);
    const auto all = list_categories(*conn, false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "مشروبات ساخنة");
    EXPECT_EQ(log_summary(), (std::vector<std::vector<std::string>>{
                                 {"INFO", "CategoryService", "create",
                                  fmt::format("Created category: مشروبات ساخنة (ID {})", c.id)}}));
}

TEST_F(Categories, CreateKeepsGivenOrderAndOnlineFlag) {
    // A negative sort order is kept as given, and a cashier who holds the CATALOG screen may
    // create.
    const auto c = create_category(
        *conn, {.name = "Desserts", .sort_order = -3, .is_available_online = false}, clerk);
    EXPECT_EQ(c.sort_order, -3);
    EXPECT_FALSE(c.is_available_online);
    // The query selects the flag of the only row, so the 0 here is the stored flag and not a
    // number of rows.
    EXPECT_EQ(count("SELECT is_available_online FROM categories"), 0);
}

TEST_F(Categories, WritesAreRefusedWithExactTexts) {
    // This row gives the duplicate case something to collide with.
    create_category(*conn, {.name = "Tea"}, owner);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    // " Tea " collides only because trimming comes before the insert, and a no-break space counts
    // as blank. The last case shows that an update checks the name before it looks for the id.
    const std::vector<Case> cases = {
        {"blank name", [&] { create_category(*conn, {.name = " \t\u00a0"}, owner); },
         "Database error: Category name cannot be empty"},
        {"duplicate name", [&] { create_category(*conn, {.name = " Tea "}, owner); },
         "Database error: UNIQUE constraint failed: categories.name"},
        {"no screen, create", [&] { create_category(*conn, {.name = "X"}, cashier); },
         catalog_test::kScreenDenied},
        {"no screen, update", [&] { update_category(*conn, {.id = 1, .name = "X"}, cashier); },
         catalog_test::kScreenDenied},
        {"no screen, delete", [&] { delete_category(*conn, 1, cashier); },
         catalog_test::kScreenDenied},
        {"unknown id", [&] { update_category(*conn, {.id = 999, .name = "X"}, owner); },
         "Database error: Category not found"},
        {"blank name beats unknown id",
         [&] { update_category(*conn, {.id = 999, .name = "  "}, owner); },
         "Database error: Category name cannot be empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.call), c.text) << c.what;
    // None of the refused calls may add or remove a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 1);
    EXPECT_EQ(log_lines().size(), 1u);  // only the one successful create
}

TEST_F(Categories, NamesDifferingInCaseAreDistinctAndRenameToOwnNameWorks) {
    const auto a = create_category(*conn, {.name = "Tea"}, owner);
    // SQLite compares text byte by byte by default, so "Tea" and "tea" do not break the UNIQUE
    // constraint.
    const auto b = create_category(*conn, {.name = "tea"}, owner);
    EXPECT_NE(a.id, b.id);
    // Keeping the same name is no conflict, because the only row that holds it is the one being
    // updated.
    update_category(*conn, {.id = a.id, .name = "Tea", .sort_order = 2}, owner);
    EXPECT_EQ(error_text([&] { update_category(*conn, {.id = b.id, .name = "Tea"}, owner); }),
              "Database error: UNIQUE constraint failed: categories.name");
}

TEST_F(Categories, UpdateReplacesEveryColumnAndListingHonoursActiveOnlyAndOrder) {
    const auto a = create_category(*conn, {.name = "A", .sort_order = 5}, owner);
    const auto b = create_category(*conn, {.name = "B", .sort_order = 1}, owner);
    const auto c = create_category(*conn, {.name = "C", .sort_order = 1}, owner);
    update_category(*conn,
                    {.id = c.id,
                     .name = " C2 ",
                     .sort_order = 1,
                     .is_active = false,
                     .is_available_online = false},
                    owner);
    // Inactive categories are included here. The order is sort value and then id: B (1), C (1), A
    // (5).
    const auto all = list_categories(*conn, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, b.id);  // same sort order: ascending id
    EXPECT_EQ(all[1].id, c.id);
    EXPECT_EQ(all[1].name, "C2");
    EXPECT_FALSE(all[1].is_active);
    EXPECT_FALSE(all[1].is_available_online);
    EXPECT_EQ(all[2].id, a.id);
    // The active-only listing drops C and keeps the order of the other two.
    const auto active = list_categories(*conn, true);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].id, b.id);
    EXPECT_EQ(active[1].id, a.id);
    // The same values again still count as an update.
    update_category(*conn,
                    {.id = c.id,
                     .name = "C2",
                     .sort_order = 1,
                     .is_active = false,
                     .is_available_online = false},
                    owner);
    EXPECT_EQ(log_summary().back(),
              (std::vector<std::string>{"INFO", "CategoryService", "update",
                                        fmt::format("Updated category ID {}", c.id)}));
}

TEST_F(Categories, DeleteRemovesEmptyCategoryAndSwitchesOffOneWithProducts) {
    const auto empty = create_category(*conn, {.name = "Empty"}, owner);
    const auto used = create_category(*conn, {.name = "Used"}, owner);
    // The product is itself inactive, yet it still counts as content and keeps the category from
    // being deleted.
    db::run(
        *conn,
        "INSERT INTO products (category_id, name, selling_price_cents, is_active, search_token) "
        "VALUES (?1, 'p', 100, 0, 'p')",
        used.id);
    delete_category(*conn, empty.id, owner);
    delete_category(*conn, used.id, clerk);
    delete_category(*conn, 4242, owner);  // no such row: still a success
    const auto all = list_categories(*conn, false);
    // The empty category is gone, while the used one stays as a switched-off row that its product
    // can still refer to.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, used.id);
    EXPECT_FALSE(all[0].is_active);
    const auto lines = log_summary();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2][3], fmt::format("Deleted category ID {}", empty.id));
    EXPECT_EQ(lines[3][3],
              fmt::format("Soft-disabled category ID {} (contains products)", used.id));
    EXPECT_EQ(lines[4][3], "Deleted category ID 4242");
}

TEST_F(Categories, DeleteOfCategoryNamedByAPromotionFailsOnTheForeignKey) {
    const auto c = create_category(*conn, {.name = "Promo"}, owner);
    // A promotion is not a product, so the category is not switched off instead. The real delete
    // is tried and the foreign key refuses it.
    db::run(*conn,
            "INSERT INTO promotions (name, kind, percent, category_id, created_at, updated_at) "
            "VALUES ('p', 'PERCENT', 10, ?1, datetime('now'), datetime('now'))",
            c.id);
    EXPECT_EQ(error_text([&] { delete_category(*conn, c.id, owner); }),
              "Database error: FOREIGN KEY constraint failed");
    // The category is still in the active-only list, so the failed delete neither removed it nor
    // switched it off.
    EXPECT_EQ(list_categories(*conn, true).size(), 1u);
}

TEST_F(Categories, UnreadableRowFailsTheWholeListAndOtherFlagsReadFalse) {
    create_category(*conn, {.name = "A"}, owner);
    // Only a stored 1 can read as true; 2 and -1 both read as false without an error.
    db::run(*conn, "UPDATE categories SET is_active = 2, is_available_online = -1");
    const auto all = list_categories(*conn, false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].is_active);
    EXPECT_FALSE(all[0].is_available_online);
    // 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits. The listing must
    // fail instead of returning that wrong order.
    db::run(*conn, "UPDATE categories SET sort_order = 4294967296");
    EXPECT_TRUE(error_text([&] { list_categories(*conn, false); }).starts_with("Database error: "));
    // SQLite keeps text that it cannot convert even in an integer column, so the bad value reaches
    // the reader. One such row fails the whole list and is not skipped.
    db::run(*conn, "UPDATE categories SET sort_order = 'third'");
    EXPECT_TRUE(error_text([&] { list_categories(*conn, false); }).starts_with("Database error: "));
}

}  // namespace
