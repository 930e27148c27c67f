/*
 * Feeds texts to the recipes file parser and compares the exact message of each refusal, or "no
 * error" for an accepted file. Small builders assemble the JSON, and no database is involved. One
 * test walks through malformed JSON, wrong types, the format tag and the rules on rows; the other
 * checks the limit on the number of rows.
 */
#include "application/recipe_import/file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/bounds.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

// Drops the parsed result; a text that parses gives "no error", which lets accepted and refused
// files share one table.
std::string rejection(const std::string& text) {
    return test_support::error_text([&] { recipe_import::parse_recipes_file(text); });
}

// Writes compact JSON whose keys nlohmann's default object type keeps sorted, so "format" precedes
// the lists. The column numbers expected below depend on that layout; indenting or keeping
// insertion order would shift them.
std::string file(json body) {
    body["format"] = "talvik-recipes/v1";
    return body.dump();
}

// Keys in extra are merged over the first two, so a case can add a price or replace the unit.
json material(const char* name, const char* unit, json extra = json::object()) {
    json m{{"name", name}, {"unit", unit}};
    m.update(extra);
    return m;
}

json recipe(const char* product, json items) { return {{"product", product}, {"items", items}}; }

struct Case {
    const char* what;
    std::string text;
    std::string message;
};

// Reading faults carry a line and column, then come the format tag, an empty file and the rules on
// rows. Where two rows are wrong, the earlier one is reported: Milk's price is named and Beans'
// unit is not.
TEST(RecipesFile, ReadingFaultsAndChecksInOrder) {
    // One character over the bound, so the length rule is what refuses it.
    const std::string kLongName(bounds::kName.max + 1, 'n');
    // Opens the messages for faults found while reading. Their column is the first character of
    // the offending part: for null recipes, 30 characters run up to the comma after the format and
    // 10 more make up the key and colon, so null starts at 41.
    const std::string lead = "الملف مش مظبوط: ";
    const json milk_line = {{"rawMaterial", "Milk"}, {"quantity", 200}};
    // Units match in either case but are not trimmed, so "ml" passes and " ML" does not. A null
    // price is accepted, a null replacePrice is not. A product recipe needs lines with quantities
    // above zero, whereas an option recipe may be empty or hold a zero. The rows with a long name
    // expect their position counted from 1 within their own list.
    const std::vector<Case> cases{
        {"an empty text", "", lead + "EOF while parsing a value at line 1 column 1"},
        {"recipes twice", R"({"format":"talvik-recipes/v1","recipes":[],"recipes":[]})",
         lead + "duplicate field `recipes` at line 1 column 44"},
        {"null recipes", R"({"format":"talvik-recipes/v1","recipes":null})",
         lead + "invalid type: null, expected a sequence at line 1 column 41"},
        {"null replacePrice",
         file({{"rawMaterials", {material("Milk", "ML", {{"replacePrice", nullptr}})}}}),
         lead + "invalid type: null, expected a boolean at line 1 column 77"},
        {"a quantity as a string",
         file({{"recipes", {recipe("Latte", {{{"rawMaterial", "Milk"}, {"quantity", "2"}}})}}}),
         lead + "invalid type: string \"2\", expected f64 at line 1 column 64"},
        {"a name as a number", file({{"rawMaterials", {{{"name", 5}, {"unit", "G"}}}}}),
         lead + "invalid type: integer `5`, expected a string at line 1 column 55"},
        {"format in upper case", json{{"format", "TALVIK-RECIPES/V1"}}.dump(),
         "نوع الملف لازم يكون talvik-recipes/v1."},
        {"only the format", file(json::object()), "الملف فاضي."},
        {"three empty lists",
         file({{"rawMaterials", json::array()},
               {"recipes", json::array()},
               {"optionRecipes", json::array()}}),
         "الملف فاضي."},
        {"only option recipes with an empty one and a zero line",
         file({{"optionRecipes",
                {{{"option", "Large"}, {"items", json::array()}},
                 {{"option", "Extra"}, {"items", {{{"rawMaterial", "M"}, {"quantity", 0}}}}}}}}),
         "no error"},
        {"units ml and Pcs, a null price, price 0 and unlisted keys",
         file({{"rawMaterials",
                {material("Milk", "ml", {{"pricePerUnitEgp", nullptr}, {"notes", 1}}),
                 material("Cup", "Pcs", {{"pricePerUnitEgp", 0}})}}}),
         "no error"},
        {"a unit with a leading blank", file({{"rawMaterials", {material("Milk", " ML")}}}),
         "وحدة «Milk» لازم تكون G أو ML أو PCS."},
        {"KG", file({{"rawMaterials", {material("Beans", "KG")}}}),
         "وحدة «Beans» لازم تكون G أو ML أو PCS."},
        {"a bad price before a bad unit",
         file({{"rawMaterials",
                {material("Milk", "ML", {{"pricePerUnitEgp", -5}}), material("Beans", "KG")}}}),
         "سعر «Milk» مش مظبوط."},
        {"a recipe without lines", file({{"recipes", {recipe("Latte", json::array())}}}),
         "وصفة «Latte» من غير مكونات."},
        {"a zero quantity",
         file({{"recipes",
                {recipe("Latte", {milk_line, {{"rawMaterial", "Sugar"}, {"quantity", 0}}})}}}),
         "كمية «Sugar» في «Latte» لازم تكون أكبر من صفر."},
        {"0.0004 passes here",
         file({{"recipes", {recipe("Latte", {{{"rawMaterial", "Sugar"}, {"quantity", 0.0004}}})}}}),
         "no error"},
        // A bound's words after the row that holds the value, named by its list.
        {"a long name of the second material",
         file({{"rawMaterials", {material("Milk", "ML"), material(kLongName.c_str(), "G")}}}),
         "الخامة رقم 2 في الملف: " + std::string(bounds::kName.text)},
        {"a long product of the second recipe",
         file(
             {{"recipes", {recipe("Latte", {milk_line}), recipe(kLongName.c_str(), {milk_line})}}}),
         "الوصفة رقم 2 في الملف: " + std::string(bounds::kName.text)},
        {"a long option of the second option recipe",
         file({{"optionRecipes",
                {{{"option", "Large"}, {"items", {milk_line}}},
                 {{"option", kLongName}, {"items", {milk_line}}}}}}),
         "وصفة الإضافة رقم 2 في الملف: " + std::string(bounds::kName.text)},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.text), c.message) << c.what;
}

// Every row counts toward the bound: materials, recipes, option recipes and their lines.
TEST(RecipesFile, AtMostTheBoundOfRows) {
    const json line = {{"rawMaterial", "Milk"}, {"quantity", 200}};
    // 2 materials + 1 recipe with 2 lines + 1 option recipe with 1 line: 7 rows.
    const std::string text =
        file({{"rawMaterials", {material("Milk", "ML"), material("Cup", "PCS")}},
              {"recipes", {recipe("Latte", {line, line})}},
              {"optionRecipes", {{{"option", "Large"}, {"items", {line}}}}}});
    // The limit is inclusive: 7 rows pass a bound of 7. With 6 the file is refused, and the
    // message quotes the bound, not the number of rows found.
    for (const auto& [bound, message] : std::vector<std::pair<std::size_t, std::string>>{
             {7, "no error"}, {6, "الملف كبير أوي (أكتر من 6 سطر)."}}) {
        EXPECT_EQ(test_support::error_text([&] { recipe_import::parse_recipes_file(text, bound); }),
                  message)
            << bound;
    }
    // Pins the constant itself, which the small bounds passed above do not exercise.
    EXPECT_EQ(recipe_import::kMaxRows, 2000u);
}

}  // namespace
