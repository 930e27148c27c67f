/*
 * Checks what importing a parsed menu writes to the database and what it reports. The fixture's
 * run dumps categories to text, parses that text and imports the result as the owner on the test
 * connection; rows and audit log are then read back with SQL. The sizes of a product become
 * options of one modifier group, which is followed over repeated imports. The rest covers
 * archiving, a failing import that must leave nothing, and a caller without the right to import.
 */
#include "application/menu_import/import.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/menu_import/file.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using menu_import::MenuImportResultDto;
using nlohmann::json;

json sizes(std::vector<std::pair<const char*, int>> list) {
    json out = json::array();
    for (const auto& [name, price] : list) out.push_back({{"name", name}, {"priceCents", price}});
    return out;
}

class MenuImport : public test_support::MigratedFile {
protected:
    std::int64_t owner_id = add_user("boss", "OWNER");
    // Members are initialised in the order they are declared, so owner_id has to stay above this
    // line.
    auth::SessionUser owner = caller(owner_id);

    // Going through the text parser, rather than filling the data by hand, applies the same checks
    // and defaults as a real file.
    MenuImportResultDto run(json categories, bool replace = false) {
        const json body{{"format", "talvik-menu/v1"}, {"categories", std::move(categories)}};
        const auto file = menu_import::parse_menu_file(body.dump());
        return menu_import::import_menu(*conn, file, replace, owner);
    }
    // The size options linked to the product: "name:delta" in option order.
    std::string size_options(const std::string& product) {
        return text(
            "SELECT group_concat(s, ',') FROM (SELECT o.name || ':' || o.price_delta_cents AS s "
            "FROM modifier_options o JOIN product_modifier_links l ON l.group_id = o.group_id "
            "JOIN products p ON p.id = l.product_id WHERE p.name = '" +
            product + "' ORDER BY o.id)");
    }
    // Only the sizes of Latte vary between calls. The other parts cover one case each: a product
    // with tracked stock, one kept offline, and a category name with outer blanks.
    json menu(json latte_sizes) {
        return json::array(
            {{{"name", "Hot"},
              {"products",
               {{{"name", "Latte"}, {"sizes", latte_sizes}, {"description", "With milk"}},
                {{"name", "Tea"}, {"priceCents", 1500}, {"trackInventory", true}}}}},
             {{"name", " Cold "},
              {"products",
               {{{"name", "Juice"}, {"priceCents", 2500}, {"availableOnline", false}}}}}});
    }
};

TEST_F(MenuImport, AFirstImportCreatesCategoriesProductsAndASizeGroup) {
    const auto r = run(menu(sizes({{"S", 3000}, {"M", 3500}, {"L", 4500}})));
    EXPECT_EQ(json(r),
              json::parse(R"({"categoriesCreated":2,"categoriesUpdated":0,"categoriesArchived":0,
                                      "productsCreated":3,"productsUpdated":0,"productsArchived":0})"));
    // The lowest size price becomes the product's price and the options hold the difference: 3500
    // - 3000 = 500 for M and 4500 - 3000 = 1500 for L.
    EXPECT_EQ(size_options("Latte"), "S:0,M:500,L:1500");
    EXPECT_EQ(text("SELECT selling_price_cents || ' ' || online_description || ' ' || "
                   "track_inventory FROM products WHERE name = 'Latte'"),
              "3000 With milk 0");
    EXPECT_EQ(text("SELECT g.name || ' ' || g.is_required || ' ' || g.allow_multiple FROM "
                   "modifier_groups g"),
              "الحجم 1 0");
    EXPECT_EQ(text("SELECT track_inventory || ' ' || is_available_online FROM products WHERE name "
                   "= 'Tea'"),
              "1 1");
    EXPECT_EQ(text("SELECT name || ' ' || sort_order FROM categories WHERE name = 'Cold'"),
              "Cold 2");
    EXPECT_EQ(value("SELECT is_available_online FROM products WHERE name = 'Juice'"), 0);
    const auto rows = audits();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(
        rows[0],
        (test_support::AuditRow{
            owner_id, "MENU_IMPORTED", "catalog", "menu",
            R"({"replaceExisting":false,"result":{"categoriesArchived":0,"categoriesCreated":2,"categoriesUpdated":0,"productsArchived":0,"productsCreated":3,"productsUpdated":0}})"}));
}

TEST_F(MenuImport, TheSameFileAgainNewPricesAndARenamedSize) {
    run(menu(sizes({{"S", 3000}, {"M", 3500}, {"L", 4500}})));
    const auto material = test_support::seed_material(*conn, {.sku = "RM-1", .name = "Milk"});
    // After a size is renamed, two groups hold an option called M; the highest id picks the one
    // created last.
    const auto option_of = [&](const char* name) {
        return value("SELECT id FROM modifier_options WHERE name = '" + std::string(name) +
                     "' ORDER BY id DESC LIMIT 1");
    };
    test_support::seed_option_line(*conn, option_of("M"), material, 250);
    test_support::seed_option_line(*conn, option_of("L"), material, 350);

    const auto again = run(menu(sizes({{"S", 3000}, {"M", 3500}, {"L", 4500}})));
    EXPECT_EQ(json(again),
              json::parse(R"({"categoriesCreated":0,"categoriesUpdated":2,"categoriesArchived":0,
                                          "productsCreated":0,"productsUpdated":3,"productsArchived":0})"));
    EXPECT_EQ(count("modifier_groups"), 1);

    const auto m = option_of("M");
    // The set of size names decides whether the group is kept, not their order or prices. The
    // lowest price, 3200, now stands second in the list, and the deltas follow from it: 3900 -
    // 3200 = 700 for M and 5000 - 3200 = 1800 for L.
    run(menu(sizes({{"L", 5000}, {"S", 3200}, {"M", 3900}})));
    EXPECT_EQ(count("modifier_groups"), 1) << "the same sizes keep their group";
    EXPECT_EQ(option_of("M"), m);
    EXPECT_EQ(size_options("Latte"), "S:0,M:700,L:1800");
    EXPECT_EQ(value("SELECT selling_price_cents FROM products WHERE name = 'Latte'"), 3200);

    run(menu(sizes({{"S", 3000}, {"M", 3500}, {"XL", 5000}})));
    EXPECT_EQ(count("modifier_groups"), 2) << "a renamed size gives a new group";
    EXPECT_EQ(size_options("Latte"), "S:0,M:500,XL:2000");
    // option_of now finds the M of the new group, whose 250 was copied from the old M.
    EXPECT_EQ(
        value("SELECT quantity_milli FROM modifier_option_recipes WHERE modifier_option_id = " +
              std::to_string(option_of("M"))),
        250)
        << "the recipe lines of a size that kept its name are carried over";
    // The two seeded lines stay with the old options and the copy for M is the third; XL has no
    // earlier size of its name and starts without lines.
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_option_recipes"), 3);

    run(json::array(
        {{{"name", "Hot"}, {"products", {{{"name", "Latte"}, {"priceCents", 2800}}}}}}));
    EXPECT_EQ(size_options("Latte"), "<none>") << "no sizes: the group is unlinked";
    // The file leaves the description out this time, which clears the stored one instead of
    // keeping it.
    EXPECT_EQ(
        text("SELECT COALESCE(online_description, 'null') FROM products WHERE name = 'Latte'"),
        "null");
}

TEST_F(MenuImport, ReplaceExistingArchivesWhatTheFileDoesNotName) {
    const auto old_category = test_support::seed_category(*conn, "Old");
    test_support::seed_product(*conn, old_category, {.name = "Gone"});
    // Already inactive and, after the update below, offline, so archiving does not count it.
    test_support::seed_product(*conn, old_category, {.name = "Asleep", .is_active = false});
    db::run(*conn, "UPDATE products SET is_available_online = 0 WHERE name = 'Asleep'");
    run(menu(sizes({{"S", 3000}})));
    const auto r = run(
        json::array({{{"name", "Hot"}, {"products", {{{"name", "Tea"}, {"priceCents", 1600}}}}}}),
        true);
    // Archived are the categories Old and Cold, and the products Gone, Latte and Juice.
    EXPECT_EQ(json(r),
              json::parse(R"({"categoriesCreated":0,"categoriesUpdated":1,"categoriesArchived":2,
                                      "productsCreated":0,"productsUpdated":1,"productsArchived":3})"));
    EXPECT_EQ(text("SELECT group_concat(name, ',') FROM products WHERE is_active = 1"), "Tea");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(audits().back().details.rfind(R"({"replaceExisting":true,)", 0), 0u);
}

TEST_F(MenuImport, AFailingLastProductLeavesNothing) {
    conn->exec(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON products WHEN NEW.name = 'Boom' BEGIN SELECT "
        "RAISE(ABORT, 'boom refused'); END");
    auto categories = menu(sizes({{"S", 3000}, {"L", 4000}}));
    // Boom is the last product in the file, so the failure comes late; zero rows in each table
    // below then show that nothing of the import is kept.
    categories[1]["products"].push_back({{"name", "Boom"}, {"priceCents", 100}});
    EXPECT_EQ(test_support::error_text([&] { run(categories); }), "Database error: boom refused");
    for (const auto* t : {"categories", "products", "modifier_groups", "modifier_options",
                          "product_modifier_links", "audit_logs"}) {
        EXPECT_EQ(count(t), 0) << t;
    }
    // The file itself parses, so the refusal comes from import_menu and depends on the caller.
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    const auto file = menu_import::parse_menu_file(
        json{{"format", "talvik-menu/v1"}, {"categories", menu(sizes({{"S", 1}}))}}.dump());
    EXPECT_EQ(
        test_support::error_kind([&] { menu_import::import_menu(*conn, file, false, cashier); }),
        core::AppError::Kind::AccessDenied);
}

}  // namespace
