/*
 * Checks how modifier groups and their options are created, changed and deleted, including the
 * texts of refused calls. The fixture creates one group that the option tests share. Helpers write
 * order lines and recipe lines straight into the tables, because deletion depends on both: a sold
 * option must stay, and an unsold one must take its recipe lines with it. Creating groups and
 * options is logged, but updating an option is not, which the tests check by comparing log sizes.
 */
#include <functional>

#include <gtest/gtest.h>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/modifier_links.hpp"
#include "application/catalog/modifiers.hpp"

namespace {

using namespace catalog;
using catalog_test::error_text;

class Modifiers : public catalog_test::CatalogDb {
protected:
    Modifiers() { group = create_modifier_group(*conn, {.name = "Size"}, owner); }

    std::string option_name(std::int64_t id) {
        // The marker stands for a missing row. An option stored with an empty name gives ""
        // instead, so the two cases stay apart.
        return db::query_value<std::string>(*conn,
                                            "SELECT name FROM modifier_options WHERE id = ?1", id)
            .value_or("<none>");
    }

    // An order line that chose the option; the order itself does not matter to the check.
    void sell(std::int64_t option_id) {
        conn->exec("PRAGMA foreign_keys = OFF");
        db::run(
            *conn,
            "INSERT INTO order_item_modifiers (order_item_id, modifier_option_id) VALUES (1, ?1)",
            option_id);
        conn->exec("PRAGMA foreign_keys = ON");
    }

    std::int64_t add_recipe_line(std::int64_t option_id, bool active) {
        // The sku is built from the option id and the flag, so an active and an inactive line for
        // the same option get different ones: for option 7, "SKU-7-true" and "SKU-7-false".
        db::run(*conn,
                "INSERT INTO raw_materials (sku, name, category, base_unit, search_token) "
                "VALUES (?1, 'milk', 'DAIRY', 'ML', 'milk')",
                fmt::format("SKU-{}-{}", option_id, active));
        // Must be read before the next insert, which would replace it with the id of the recipe
        // line.
        const auto rm = conn->last_insert_rowid();
        db::run(*conn,
                "INSERT INTO modifier_option_recipes (modifier_option_id, raw_material_id, "
                "quantity_milli, is_active) VALUES (?1, ?2, 100, ?3)",
                option_id, rm, active);
        return rm;
    }

    std::int64_t group = 0;
};

TEST_F(Modifiers, GroupsStoreTrimmedNamesAndFlagsAndLogTheirIds) {
    const auto g = create_modifier_group(
        *conn, {.name = "  Milk  ", .is_required = true, .allow_multiple = true}, clerk);
    // A blank group name is accepted and stored as an empty string.
    const auto blank = create_modifier_group(*conn, {.name = "   "}, owner);
    // Ascending ids also fix the row order of the query below: the first row is the "Milk" group,
    // the second the blank one.
    EXPECT_GT(blank, g);
    auto st = conn->prepare(
        "SELECT name, is_required, allow_multiple FROM modifier_groups WHERE id IN (?1, ?2) ORDER BY id");
    st.bind_all(g, blank);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_text(0), "Milk");
    EXPECT_EQ(st.get_int(1), 1);
    EXPECT_EQ(st.get_int(2), 1);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_text(0), "");
    EXPECT_EQ(st.get_int(1), 0);
    const auto lines = log_summary();
    EXPECT_EQ(lines.back(),
              (std::vector<std::string>{"INFO", "ModifierService", "create_group",
                                        fmt::format("Created modifier group ID {}", blank)}));
}

TEST_F(Modifiers, OptionPriceRuleAtAndAboveTheCap) {
    // The cap of 100'000'000 is itself allowed. The first refused value is 100'000'001, used in
    // the cases below.
    const auto at_cap = create_modifier_option(
        *conn, {.group_id = group, .name = " Large ", .price_delta_cents = 100'000'000}, owner);
    const auto free = create_modifier_option(
        *conn, {.group_id = group, .name = "", .price_delta_cents = 0}, owner);
    EXPECT_EQ(option_name(at_cap), "Large");
    // Creating an option with an empty name works, whereas renaming one to a blank name is refused
    // below.
    EXPECT_EQ(option_name(free), "");
    EXPECT_EQ(log_summary().back()[3],
              fmt::format("Created option ID {} in group {}", free, group));
    const auto logged = log_lines().size();

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    // Several update cases break two rules at once to pin the order of the checks: price first,
    // then the name, then whether the option exists. A blank name with price -1 therefore reports
    // the price, and a blank name on id 999 reports the name.
    const std::vector<Case> cases = {
        {"create above cap",
         [&] {
             create_modifier_option(*conn, {group, "X", 100'000'001}, owner);
         },
         catalog_test::kPriceTooHigh},
        {"create negative",
         [&] {
             create_modifier_option(*conn, {group, "X", -1}, owner);
         },
         "Financial amount cannot be negative"},
        {"create unknown group",
         [&] {
             create_modifier_option(*conn, {999, "X", 5}, owner);
         },
         "Database error: FOREIGN KEY constraint failed"},
        {"create without screen",
         [&] {
             create_modifier_option(*conn, {group, "X", 5}, cashier);
         },
         catalog_test::kScreenDenied},
        {"group without screen",
         [&] {
             create_modifier_group(*conn, {"X", false, false}, cashier);
         },
         catalog_test::kScreenDenied},
        {"update above cap",
         [&] { update_modifier_option(*conn, at_cap, "L", 100'000'001, owner); },
         catalog_test::kPriceTooHigh},
        {"update negative beats blank name",
         [&] { update_modifier_option(*conn, at_cap, "  ", -1, owner); },
         "Financial amount cannot be negative"},
        {"update blank name beats unknown id",
         [&] { update_modifier_option(*conn, 999, " ", 1, owner); }, "اكتب اسم الاختيار."},
        {"update unknown id", [&] { update_modifier_option(*conn, 999, "L", 1, owner); },
         "الاختيار غير موجود."},
        {"update without screen", [&] { update_modifier_option(*conn, at_cap, "L", 1, cashier); },
         catalog_test::kScreenDenied},
        {"delete without screen", [&] { delete_modifier_option(*conn, at_cap, cashier); },
         catalog_test::kScreenDenied},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.call), c.text) << c.what;
    // The two rows are the options created at the top, so none of the refused calls added or
    // removed one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_options"), 2);
    EXPECT_EQ(option_name(at_cap), "Large");
    EXPECT_EQ(log_lines().size(), logged);
}

TEST_F(Modifiers, UpdateRenamesAndRepricesWithoutALogLine) {
    const auto o = create_modifier_option(*conn, {group, "Small", 0}, owner);
    create_modifier_option(*conn, {group, "Medium", 0}, owner);
    const auto logged = log_lines().size();
    update_modifier_option(*conn, o, "  Medium ", 100'000'000, clerk);  // same name as a sibling
    EXPECT_EQ(option_name(o), "Medium");
    // Both options are now called "Medium". Sorting by id picks the renamed one, which was created
    // first; its sibling still has price 0.
    EXPECT_EQ(
        count(
            "SELECT price_delta_cents FROM modifier_options WHERE name = 'Medium' ORDER BY id LIMIT 1"),
        100'000'000);
    EXPECT_EQ(log_lines().size(), logged);
}

TEST_F(Modifiers, DeleteRemovesUnsoldOptionWithAllItsRecipeLines) {
    const auto o = create_modifier_option(*conn, {group, "Oat", 500}, owner);
    // One active and one inactive line, so a delete that only looked at active lines would leave a
    // row behind.
    add_recipe_line(o, true);
    add_recipe_line(o, false);
    delete_modifier_option(*conn, o, clerk);
    EXPECT_EQ(option_name(o), "<none>");
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_option_recipes"), 0);
    delete_modifier_option(*conn, o, clerk);  // again: nothing to do, still fine
}

TEST_F(Modifiers, SoldOptionCannotBeDeletedAndKeepsItsRecipe) {
    const auto o = create_modifier_option(*conn, {group, "Oat", 500}, owner);
    add_recipe_line(o, true);
    sell(o);
    EXPECT_EQ(
        error_text([&] { delete_modifier_option(*conn, o, owner); }),
        "الاختيار ده اتباع قبل كده فمينفعش يتمسح. غيّر اسمه أو سعره، أو شيل المجموعة من الصنف.");
    EXPECT_EQ(option_name(o), "Oat");
    // The recipe line must survive the refusal, so a delete that removed the lines first and kept
    // that change after failing would show up here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_option_recipes"), 1);
    update_modifier_option(*conn, o, "Oat milk", 600, owner);  // rename and re-price still work
    EXPECT_EQ(option_name(o), "Oat milk");
}

}  // namespace
