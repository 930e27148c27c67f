/*
 * Pins how the text of a menu file is either read into menu data or refused with one exact
 * message. Small builders put products into categories and dump the whole as text, which goes
 * through parse_menu_file; the error text, or "no error", is then compared with a table of cases.
 * The first test covers text that cannot be read as the expected structure, where messages end
 * with a line and column. The other two cover rules on the content, their order, and the limit on
 * products.
 */
#include "application/menu_import/file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/bounds.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;

// Gives the message of the error thrown by the parser, or "no error" when the text is accepted, so
// accepted and refused texts fit in the same table.
std::string rejection(const std::string& text) {
    return test_support::error_text([&] { menu_import::parse_menu_file(text); });
}

// nlohmann::json keeps object keys sorted, so the dumped text starts with "categories" and ends
// with "format". The columns expected for texts built here count on that order.
std::string menu(json categories) {
    return json{{"format", "talvik-menu/v1"}, {"categories", std::move(categories)}}.dump();
}

// An extra key replaces a default of the same name: {{"priceCents", 0}} turns the valid 3500 into
// 0, so a case states just the part that differs.
json product(const char* name, json extra = json::object()) {
    json p{{"name", name}, {"priceCents", 3500}};
    p.update(extra);
    return p;
}

json category(const char* name, json products = json::array()) {
    return {{"name", name}, {"products", std::move(products)}};
}

struct Case {
    const char* what;
    std::string text;
    std::string message;
};

// "integer" is a JSON number without fraction or exponent within the signed 64-bit range.
TEST(MenuFile, ReadingFaultsNameKeysAndKindsWithTheirPlace) {
    const std::string lead = "ملف المنيو غير صالح: ";
    // The number is spliced in as raw text, since a json value would write 1e2 back as 100.0 and
    // lose the spelling that the message must quote. The text before it is 90 characters long, so
    // the literal starts at column 91.
    const auto price = [&](const char* literal) {
        return std::string(
                   R"({"format":"talvik-menu/v1","categories":[{"name":"A","products":[{"name":"P","priceCents":)") +
               literal + "}]}]}";
    };
    // Columns count from 1 and point at the first character of the wrong value: 77 characters
    // precede the null of the sizes case, which gives column 78. A repeated key is reported where
    // its second copy starts, a missing one at the closing brace of its object, and a text that
    // ends too early one place past its last character.
    const std::vector<Case> cases{
        {"an empty text", "", lead + "EOF while parsing a value at line 1 column 1"},
        {"white space only", " \n ", lead + "EOF while parsing a value at line 2 column 2"},
        {"no categories", R"({"format":"talvik-menu/v1"})",
         lead + "missing field `categories` at line 1 column 27"},
        {"a price as a string", price("\"35\""),
         lead + "invalid type: string \"35\", expected i64 at line 1 column 91"},
        {"35.5", price("35.5"),
         lead + "invalid type: floating point `35.5`, expected i64 at line 1 column 91"},
        {"1e2", price("1e2"),
         lead + "invalid type: floating point `1e2`, expected i64 at line 1 column 91"},
        {"2^63", price("9223372036854775808"),
         lead + "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 91"},
        {"the name twice in a product",
         R"({"format":"talvik-menu/v1","categories":[{"name":"A","products":[{"name":"P","name":"Q","priceCents":1}]}]})",
         lead + "duplicate field `name` at line 1 column 78"},
        {"null sizes", menu({category("A", {product("P", {{"sizes", nullptr}})})}),
         lead + "invalid type: null, expected a sequence at line 1 column 78"},
        {"null availableOnline",
         menu({category("A", {product("P", {{"availableOnline", nullptr}})})}),
         lead + "invalid type: null, expected a boolean at line 1 column 59"},
        {"categories as an object", R"({"format":"talvik-menu/v1","categories":{}})",
         lead + "invalid type: map, expected a sequence at line 1 column 41"},
        {"a category as a list", R"({"format":"talvik-menu/v1","categories":[[]]})",
         lead + "invalid type: sequence, expected struct MenuImportCategory at line 1 column 42"},
        {"trailing text", menu({category("A")}) + " }",
         lead + "trailing characters at line 1 column 71"},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.text), c.message) << c.what;

    // A null trackInventory reads as no value, while a null availableOnline was refused above;
    // that key has to be left out to get its default.
    const auto read = menu_import::parse_menu_file(menu({category(
        "A", {product("P", {{"trackInventory", nullptr}, {"notes", {1, 2}}, {"notes", 3}})})}));
    EXPECT_TRUE(read.categories[0].products[0].available_online) << "left out means true";
    EXPECT_FALSE(read.categories[0].products[0].track_inventory.has_value());
}

TEST(MenuFile, ChecksInOrderWithTheirMessages) {
    const json sized =
        json::array({{{"name", "S"}, {"priceCents", 3000}}, {{"name", "L"}, {"priceCents", 4500}}});
    // Names are compared and quoted without their outer blanks, so " Hot\t" repeats "Hot", and the
    // ideographic space U+3000 counts as blank. Product names must be unique within their category
    // only, and case matters. An empty sizes array counts as no sizes, so the product then needs
    // its own price. Breaches of the shared bounds give the place by position, counted from 1. The
    // last case shows that the products of one category are checked before the name of the next.
    const std::vector<Case> cases{
        {"format with a trailing blank",
         json{{"format", "talvik-menu/v1 "}, {"categories", {category("A")}}}.dump(),
         "صيغة الملف يجب أن تكون talvik-menu/v1."},
        {"format in upper case",
         json{{"format", "TALVIK-MENU/V1"}, {"categories", json::array()}}.dump(),
         "صيغة الملف يجب أن تكون talvik-menu/v1."},
        {"no category", menu(json::array()), "الملف لا يحتوي على أي قسم."},
        {"a category without products key or with none", menu({{{"name", "A"}}, category("B")}),
         "no error"},
        {"a blank category", menu({category("\u3000")}), "يوجد قسم بدون اسم."},
        {"categories differing by blanks", menu({category("Hot"), category(" Hot\t")}),
         "القسم «Hot» مكرر."},
        {"a product without name", menu({category("Hot", {product(" ")})}),
         "يوجد صنف بدون اسم في قسم «Hot»."},
        {"products differing by blanks", menu({category("Hot", {product("Tea"), product("Tea ")})}),
         "الصنف «Tea» مكرر في قسم «Hot»."},
        {"products differing in case, and one name in two categories",
         menu({category("Hot", {product("Tea"), product("TEA")}),
               category("Cold", {product("Tea")})}),
         "no error"},
        {"sizes and no own price",
         menu({category("Hot", {{{"name", "Latte"}, {"sizes", sized}, {"priceCents", -1}}})}),
         "no error"},
        {"sizes as an empty array without price",
         menu({category("Hot", {{{"name", "Latte"}, {"sizes", json::array()}}})}),
         "الصنف «Latte» ليس له سعر."},
        {"a size priced 0",
         menu({category(
             "Hot", {{{"name", "Latte"}, {"sizes", {{{"name", " Big "}, {"priceCents", 0}}}}}})}),
         "سعر الحجم «Big» للصنف «Latte» غير صحيح."},
        {"sizes differing by a trailing blank",
         menu({category("Hot", {{{"name", "Latte"},
                                 {"sizes",
                                  {{{"name", "S"}, {"priceCents", 1}},
                                   {{"name", "S "}, {"priceCents", 2}}}}}})}),
         "أحجام الصنف «Latte» غير صحيحة (اسم فارغ أو مكرر)."},
        {"a product priced 0", menu({category("Hot", {product("Tea", {{"priceCents", 0}})})}),
         "الصنف «Tea» ليس له سعر."},
        {"a picture link that is not secure",
         menu({category("Hot", {product("Tea", {{"imageUrl", "http://img.example/tea.png"}})})}),
         "صورة الصنف «Tea»: رابط الصورة يجب أن يبدأ بـ https://"},
        {"a secure picture link, and a blank one",
         menu({category("Hot", {product("Tea", {{"imageUrl", "HTTPS://img.example/tea.png"}}),
                                product("Cake", {{"imageUrl", " "}})})}),
         "no error"},
        {"a price past the catalog's cap, in the second product of the second category",
         menu(
             {category("Hot", {product("Tea")}),
              category("Cold", {product("Juice"), product("Shake", {{"priceCents", 100000001}})})}),
         "الصنف رقم 2 في القسم رقم 2: " + std::string(bounds::kPriceCents.text)},
        {"a category name of 101 letters",
         menu({category("Hot"), category(std::string(101, 'c').c_str())}),
         "القسم رقم 2 في الملف: " + std::string(bounds::kName.text)},
        {"a priceless product before a nameless category",
         menu({category("Hot", {product("Tea", {{"priceCents", nullptr}})}), category("")}),
         "الصنف «Tea» ليس له سعر."},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.text), c.message) << c.what;
}

TEST(MenuFile, AtMostTwoThousandProductsCheckedAfterEverythingElse) {
    // The same names P0 to P999 go into both categories, which is allowed, so 1000 + 1000 = 2000
    // products reach the limit without breaking another rule.
    json first = json::array(), second = json::array();
    for (int i = 0; i < 1000; ++i) {
        first.push_back(product(("P" + std::to_string(i)).c_str()));
        second.push_back(product(("P" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(rejection(menu({category("A", first), category("B", second)})), "no error");
    // One more makes 2001, the first count that is refused.
    second.push_back(product("extra"));
    EXPECT_EQ(rejection(menu({category("A", first), category("B", second)})),
              "عدد الأصناف أكبر من الحد المسموح (2000).");
    // There are still 2001 products, yet the nameless category is what gets reported, since the
    // total is judged last.
    EXPECT_EQ(rejection(menu({category("A", first), category("B", second), category("")})),
              "يوجد قسم بدون اسم.");
}

}  // namespace
