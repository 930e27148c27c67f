/*
 * Imports recipe files into a migrated database and checks the answer, the stored rows and the
 * audit log. Most tests send JSON through the real parser and then the importer, so both sets of
 * rules apply, and a snapshot of counts shows whether a failed or dry run left traces. Dry runs
 * are compared with real ones field by field. The last test reads the stored materials before the
 * transaction while other writes land, and expects the same answer as a read made inside it.
 */
#include "application/recipe_import/import.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/recipe_import/file.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/fixture.hpp"
#include "support/read_ahead.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;
using recipe_import::RecipesImportResultDto;
using test_support::error_text;

json material(const char* name, const char* unit, json extra = json::object()) {
    json m{{"name", name}, {"unit", unit}};
    m.update(extra);
    return m;
}

// Quantities are in the material's base unit and may be fractions; the database keeps them in
// thousandths.
json line(const char* material, double quantity) {
    return {{"rawMaterial", material}, {"quantity", quantity}};
}

class RecipesImport : public test_support::MigratedFile {
protected:
    std::int64_t owner_id = add_user("boss", "OWNER");
    auth::SessionUser owner = caller(owner_id);
    std::int64_t drinks = test_support::seed_category(*conn, "Drinks");

    // A category of 0 means none was given and falls back to the fixture's drinks.
    std::int64_t product(const char* name, std::int64_t price, std::int64_t category = 0) {
        return test_support::seed_product(*conn, category ? category : drinks,
                                          {.name = name, .selling_price_cents = price});
    }
    // Serialises and parses the body first, so a case meant for the importer has to get past the
    // parser's checks. Writes for real unless dry_run is set.
    RecipesImportResultDto run(json body, bool dry_run = false) {
        body["format"] = "talvik-recipes/v1";
        const auto file = recipe_import::parse_recipes_file(body.dump());
        return recipe_import::import_recipes(*conn, file, dry_run, owner);
    }
    // Row counts alone would miss a changed price or a used-up id, so the sum of the costs and the
    // id counter are added. Two equal snapshots mean no net change in these figures.
    std::vector<std::int64_t> footprint() {
        std::vector<std::int64_t> out;
        for (const auto* t : {"raw_materials", "product_recipes", "product_recipe_items",
                              "modifier_option_recipes", "audit_logs"}) {
            out.push_back(count(t));
        }
        // SUM over an empty table is NULL, so COALESCE makes it 0 and the snapshot works before
        // the first material exists.
        out.push_back(
            value("SELECT COALESCE(SUM(cost_per_base_unit_milli_cents), 0) FROM raw_materials"));
        // SQLite's AUTOINCREMENT counter. Inserting and then deleting a material would leave it
        // raised, while a rollback restores it, so it tells the two apart. Before the first insert
        // there is no row, hence the COALESCE.
        out.push_back(value(
            "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'raw_materials'"));
        return out;
    }
};

// A price of 20 is stored as 2000 thousandths of a cent, or 2 cents per ML, and Sugar's 10 as 1
// cent per gram. Latte costs 150 × 2 + 10 × 1 = 310 cents, a margin of 190 / 500 = 38 %. Mocha
// costs 350 × 2 = 700 against a price of 500, hence -40 % and the warning; its unpriced Cup adds
// nothing and is listed instead.
TEST_F(RecipesImport, CostsMarginsAndTheCostWarning) {
    product("Latte", 500);
    product("Mocha", 500);
    const auto r =
        run({{"rawMaterials",
              {material("Milk", "ML", {{"pricePerUnitEgp", 20}}),
               material("Sugar", "g", {{"pricePerUnitEgp", 10}}), material("Cup", "PCS")}},
             {"recipes",
              {{{"product", "latte "},
                {"items", {line("Milk", 100), line("Sugar", 10), line("milk", 50)}}},
               {{"product", "Mocha"}, {"items", {line("Milk", 350), line("Cup", 1)}}},
               {{"product", "Ghost"}, {"items", {line("Nothing", 1)}}}}}});
    EXPECT_EQ(r.raw_materials_created, 3u);
    EXPECT_EQ(r.prices_set, 2u);
    // Product names match despite case and a trailing blank. Ghost is not counted and is only
    // reported as missing; its unknown material raises no error.
    EXPECT_EQ(r.recipes_set, 2u);
    EXPECT_EQ(json(r.costs), json::parse(R"([
        {"product":"Latte","priceCents":500,"costCents":310,"marginPercent":38.0,"unpriced":[]},
        {"product":"Mocha","priceCents":500,"costCents":700,"marginPercent":-40.0,"unpriced":["Cup"]}])"));
    EXPECT_EQ(r.missing_products, std::vector<std::string>{"Ghost"});
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "«Mocha»: التكلفة 7.00 أكبر من السعر 5.00. راجع الكميات والأسعار."});
    // Two lines name the same material in different case: 100 + 50 = 150, stored as 150000
    // thousandths. Recipe 1 is Latte's, the first one written.
    EXPECT_EQ(value("SELECT quantity_milli FROM product_recipe_items i JOIN raw_materials m ON "
                    "m.id = i.raw_material_id WHERE m.name = 'Milk' AND i.recipe_id = 1"),
              150000)
        << "repeated lines are stored once with their sum";
    EXPECT_EQ(value("SELECT cost_per_base_unit_milli_cents FROM raw_materials WHERE name = 'Milk'"),
              2000);
    // Sugar is the second material created, which gives the code its number.
    EXPECT_EQ(text("SELECT category || ' ' || sku FROM raw_materials WHERE name = 'Sugar'"),
              "CONSUMABLES RM-0002");
    const auto rows = audits();
    // The whole run leaves a single audit row with totals, not one per material or recipe.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              (test_support::AuditRow{owner_id, "RECIPES_IMPORTED", "product_recipes", "",
                                      R"({"materials":3,"options":0,"prices":2,"recipes":2})"}));
}

TEST(RecipeMargins, OneDecimalHalvesAwayAndNothingWithoutAPrice) {
    EXPECT_EQ(recipe_import::margin_percent(500, 310), 38.0);
    EXPECT_EQ(recipe_import::margin_percent(500, 700), -40.0);
    EXPECT_EQ(recipe_import::margin_percent(1000, 0), 100.0);
    // 1 / 2000 is 0.05 %, exactly halfway between 0.0 and 0.1.
    EXPECT_EQ(recipe_import::margin_percent(2000, 1999), 0.1) << "0.05 % rounds up";
    // A price of zero or less answers 0.0, so nothing is divided by zero and a free product shows
    // no margin.
    EXPECT_EQ(recipe_import::margin_percent(0, 300), 0.0);
    EXPECT_EQ(recipe_import::margin_percent(-5, 300), 0.0);
}

// The stored Milk keeps its unit, because its quantities are in ML. The file's Milk in grams
// becomes a second material with the unit added to its name, and the recipe line that says "Milk"
// points to that one.
TEST_F(RecipesImport, AStoredMaterialOfAnotherUnitGivesTheFileItsOwn) {
    test_support::seed_material(*conn, {.sku = "RM-1", .name = "Milk", .base_unit = "ML"});
    product("Cake", 1000);
    const auto r = run({{"rawMaterials", {material("Milk", "G", {{"pricePerUnitEgp", 80}})}},
                        {"recipes", {{{"product", "Cake"}, {"items", {line("Milk", 20)}}}}}});
    EXPECT_EQ(r.warnings.at(0),
              "«Milk» متسجلة في البرنامج بوحدة ML: الوصفات هتستخدم «Milk (بالجرام)». اشتريها بعد "
              "كده بالوحدة دي.");
    EXPECT_EQ(text("SELECT base_unit || ' ' || cost_per_base_unit_milli_cents FROM raw_materials "
                   "WHERE name = 'Milk (بالجرام)'"),
              "G 8000");
    EXPECT_EQ(text("SELECT m.name FROM product_recipe_items i JOIN raw_materials m ON m.id = "
                   "i.raw_material_id"),
              "Milk (بالجرام)");
    test_support::seed_material(*conn, {.sku = "RM-3", .name = "Cream", .base_unit = "ML"});
    // Occupies the very name the importer would fall back to, in yet another unit. No name is left
    // for the file's Cream in pieces, so the import is refused.
    test_support::seed_material(*conn,
                                {.sku = "RM-4", .name = "Cream (بالقطعة)", .base_unit = "G"});
    EXPECT_EQ(error_text([&] {
                  run({{"rawMaterials", {material("Cream", "PCS")}}});
              }),
              "«Cream (بالقطعة)» متسجلة بوحدة G والملف بيقول PCS.");
}

// The three runs each add a version of the Latte recipe, and the price moves only in the last one:
// 20 stays when the file says 30, until replacePrice is set.
TEST_F(RecipesImport, EachRunIsANewVersionAndPricesAreReplacedOnlyWhenAsked) {
    const auto latte = product("Latte", 500);
    const json body{{"rawMaterials", {material("Milk", "ML", {{"pricePerUnitEgp", 20}})}},
                    {"recipes", {{{"product", "Latte"}, {"items", {line("Milk", 100)}}}}}};
    run(body);
    auto second = body;
    second["rawMaterials"][0]["pricePerUnitEgp"] = 30;
    EXPECT_EQ(run(second).prices_set, 0u) << "a stored price stays without replacePrice";
    second["rawMaterials"][0]["replacePrice"] = true;
    EXPECT_EQ(run(second).prices_set, 1u);
    EXPECT_EQ(value("SELECT cost_per_base_unit_milli_cents FROM raw_materials"), 3000);
    // Each entry reads version, active flag, and 1 if superseded_at is empty. "1:0:0" is therefore
    // an old version that is inactive and has an end time, and only the third is current.
    EXPECT_EQ(text("SELECT group_concat(version || ':' || is_active || ':' || (superseded_at IS "
                   "NULL), ',') FROM product_recipes WHERE product_id = " +
                   std::to_string(latte)),
              "1:0:0,2:0:0,3:1:1");
}

TEST_F(RecipesImport, TooSmallOrTooLargeQuantitiesFailWithNothingWritten) {
    product("Latte", 500);
    const auto before = footprint();
    // 0.0004 is above zero, so the parser accepts it, but it is less than one thousandth, the
    // smallest step quantity_milli can hold. The failure surfaces as a Database error, and the
    // snapshot shows that the new Salt was not kept either.
    EXPECT_EQ(test_support::error_kind([&] {
                  run({{"rawMaterials", {material("Salt", "G", {{"pricePerUnitEgp", 1}})}},
                       {"recipes", {{{"product", "Latte"}, {"items", {line("Salt", 0.0004)}}}}}});
              }),
              core::AppError::Kind::Database);
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(
        error_text([&] {
            // Both lines are the same material, so their sum counts: 1e16 units are 1e19
            // thousandths, beyond the 64-bit limit of about 9.2e18, although either line alone
            // would fit at 5e18. The message gives the recipe's position.
            run({{"rawMaterials", {material("Salt", "G")}},
                 {"recipes",
                  {{{"product", "Latte"}, {"items", {line("Salt", 5e15), line("salt", 5e15)}}}}}});
        }),
        "الوصفة رقم 1 في الملف: " + std::string(bounds::kImportUnits.text));
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(error_text([&] {
                  // An unknown material in a recipe of a known product stops the import, unlike an
                  // unknown product, which is merely listed.
                  run({{"recipes", {{{"product", "Latte"}, {"items", {line("Nope", 1)}}}}}});
              }),
              "الخامة «Nope» مش موجودة. ضيفها في rawMaterials.");
}

TEST_F(RecipesImport, ADryRunAnswersTheRealRunAndLeavesNoRowAuditOrCode) {
    product("Latte", 500);
    const auto large = test_support::seed_option(*conn, "Large");
    db::run(*conn, "INSERT INTO modifier_groups (name) VALUES ('Juices')");
    // last_insert_rowid is read before this insert runs, so it is the id of the group just added.
    // The option differs from "Large" only in case and group.
    db::run(*conn, "INSERT INTO modifier_options (group_id, name) VALUES (?1, 'large')",
            conn->last_insert_rowid());
    const json body{{"rawMaterials", {material("Milk", "ML", {{"pricePerUnitEgp", 20}})}},
                    {"recipes", {{{"product", "Latte"}, {"items", {line("Milk", 100)}}}}},
                    {"optionRecipes",
                     {{{"option", "Large"}, {"items", {line("Milk", 50), line("Milk", 60)}}},
                      {{"option", "Large"}, {"group", "Juices"}, {"items", json::array()}},
                      {{"option", "Tiny"}, {"items", json::array()}}}}};
    const auto before = footprint();
    auto dry = run(body, true);
    // A second dry run would answer differently if the first had left a material or a price
    // behind.
    auto again = run(body, true);
    EXPECT_EQ(footprint(), before);
    auto real = run(body);
    EXPECT_TRUE(dry.dry_run);
    // The flag is the one field that may differ, so it is levelled before the results are compared
    // whole.
    dry.dry_run = again.dry_run = false;
    EXPECT_EQ(json(dry), json(real));
    EXPECT_EQ(json(again), json(real));
    // The entry for Large without a group covers both options of that name, and the one for Juices
    // counts once more: 2 + 1 = 3. Tiny matches nothing and is reported.
    EXPECT_EQ(real.option_recipes_set, 3u);
    EXPECT_EQ(real.missing_options, std::vector<std::string>{"Tiny"});
    // Unlike product recipes, repeated lines are not added up here: 50 and 60 give 60000, not
    // 110000.
    EXPECT_EQ(text("SELECT quantity_milli || ':' || is_active FROM modifier_option_recipes WHERE "
                   "modifier_option_id = " +
                   std::to_string(large)),
              "60000:1")
        << "the later line of one material wins";
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    // From here on, text is this local copy and hides the fixture's query helper of the same name.
    auto text = body;
    text["format"] = "talvik-recipes/v1";
    const auto file = recipe_import::parse_recipes_file(text.dump());
    // A dry run writes nothing, yet it asks for the same rights as a real one.
    EXPECT_EQ(test_support::error_kind(
                  [&] { recipe_import::import_recipes(*conn, file, true, cashier); }),
              core::AppError::Kind::AccessDenied);
}

// The stored materials read ahead of the transaction in pieces, with writes falling between the
// pieces and after the last (a rename, a deactivation, a unit and a cost changed, a material
// added and one removed): the import answers as a read inside its transaction would, the dry
// run and the real one alike.
TEST_F(RecipesImport, MaterialsReadAheadAnswerAsAReadInsideTheTransaction) {
    std::vector<std::int64_t> stored;
    {
        // One transaction spares 1200 separate commits. The braces end it before the import, which
        // needs a transaction of its own.
        db::Transaction tx(*conn);
        for (int i = 0; i < 1200; ++i) {
            // The index equals the number in the name, so stored[10] is the id of "Stored 10".
            stored.push_back(
                test_support::seed_material(*conn, {.sku = "ST-" + std::to_string(i),
                                                    .name = "Stored " + std::to_string(i),
                                                    .base_unit = "G",
                                                    .cost_milli_cents = 1000}));
        }
        tx.commit();
    }
    product("Latte", 5000);
    const auto change = [&](const std::string& sql, std::int64_t id) { db::run(*conn, sql, id); };
    // Each write makes an earlier read outdated in its own way. A stale cost for Stored 40, for
    // example, would price its 3 units at 3 cents where 3 × 7000 thousandths make 21.
    const auto between_pieces = [&] {
        change("UPDATE raw_materials SET name = 'Renamed' WHERE id = ?1", stored[10]);
        change("UPDATE raw_materials SET is_active = 0 WHERE id = ?1", stored[20]);
        change("UPDATE raw_materials SET base_unit = 'ML' WHERE id = ?1", stored[30]);
        change("UPDATE raw_materials SET cost_per_base_unit_milli_cents = 7000 WHERE id = ?1",
               stored[40]);
        change("DELETE FROM raw_materials WHERE id = ?1", stored[50]);
        test_support::seed_material(*conn, {.sku = "NEW", .name = "Fresh", .base_unit = "G"});
    };
    // Comes after the last piece, so reading further pieces cannot pick it up; the import still
    // has to find "Late name".
    const auto after_the_last = [&] {
        change("UPDATE raw_materials SET name = 'Late name' WHERE id = ?1", stored[1100]);
    };
    json body{{"format", "talvik-recipes/v1"},
              {"rawMaterials",
               {material("Renamed", "G"), material("Stored 20", "G"), material("Stored 30", "G"),
                material("Fresh", "G"), material("Stored 50", "G"), material("Late name", "G"),
                material("Stored 10", "G")}},
              {"recipes",
               {{{"product", "Latte"},
                 {"items",
                  {line("Renamed", 1), line("Stored 30", 2), line("Stored 40", 3), line("Fresh", 4),
                   line("Late name", 5), line("Stored 1199", 6)}}}}}};
    const auto text = body.dump();

    // Performs the writes on every call, so the rows must be put back before it is called again.
    const auto read_ahead = [&](bool dry_run) {
        auto prepared = test_support::read_ahead_with_writes(
            *conn,
            [&](const db::WithDb& with_db) {
                return recipe_import::prepare_recipes(text, with_db);
            },
            between_pieces, after_the_last);
        return recipe_import::import_recipes(*conn, prepared, dry_run, owner);
    };
    const auto dry = read_ahead(true);
    const auto file = recipe_import::parse_recipes_file(text);
    // Runs after the first read_ahead because it needs the rows as those writes left them; the dry
    // run itself changed nothing.
    const auto inside = recipe_import::import_recipes(*conn, file, true, owner);
    EXPECT_EQ(json(dry), json(inside));
    // Stored 20 is inactive, Stored 30 now has another unit, and Stored 50 and Stored 10 no longer
    // exist under those names. Renamed, Fresh and Late name are found as stored.
    EXPECT_EQ(dry.raw_materials_created, 4u) << json(dry).dump();

    // Put back, then the same for real.
    change("UPDATE raw_materials SET name = 'Stored 10' WHERE id = ?1", stored[10]);
    change("UPDATE raw_materials SET is_active = 1 WHERE id = ?1", stored[20]);
    change("UPDATE raw_materials SET base_unit = 'G' WHERE id = ?1", stored[30]);
    change("UPDATE raw_materials SET name = 'Stored 1100' WHERE id = ?1", stored[1100]);
    // Without this the second round would seed Fresh twice. Stored 40 and Stored 50 need no
    // repair: setting the same cost again or deleting a row already gone ends in the same state.
    db::run(*conn, "DELETE FROM raw_materials WHERE sku = 'NEW'");
    auto real = read_ahead(false);
    // Levels the flag so that the real run can be compared whole with the dry answer.
    real.dry_run = true;
    EXPECT_EQ(json(real), json(inside));
}

}  // namespace
