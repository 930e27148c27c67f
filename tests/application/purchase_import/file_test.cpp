/*
 * Checks what parse_purchases_file accepts and refuses, message by message and without a database.
 * Small builders assemble a purchases document as json and dump it to text; the parser reads that
 * text, and the error it raises, or "no error", is compared with the expected wording. Faults in
 * reading the JSON are reported by line and column, faults in its content by the row or name that
 * holds them. Since wording, position and order of checks are compared exactly, changing one of
 * them in the parser means changing the table here. The last test probes the limit on rows for the
 * whole file.
 */
#include "application/purchase_import/file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/bounds.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;
using test_support::error_text;

// The parsed value is thrown away: what counts is the text of the error, or "no error" when the
// parser returns normally, so a passing file can sit in the same table as a refused one.
std::string rejection(const std::string& text) {
    return error_text([&] { purchase_import::parse_purchases_file(text); });
}

// The extra keys are merged last, so they add fields such as ref and also replace the defaults:
// passing {"date", ""} turns the valid date into an empty one while the rest of the invoice stays
// valid.
json invoice(const char* supplier, json items, json extra = json::object()) {
    json out{{"supplier", supplier}, {"date", "2026-11-04"}, {"items", std::move(items)}};
    out.update(extra);
    return out;
}

// The defaults are valid, so a case that names just a material fails for no reason of the line's
// own, and a case about one number leaves the other fields harmless.
json line(const char* material, double quantity = 1, double price = 10) {
    return {{"rawMaterial", material}, {"quantity", quantity}, {"unitPriceEgp", price}};
}

// The dump is compact and on one line, and nlohmann::json writes object keys in alphabetical
// order. The expected columns depend on both: "format" comes before "invoices", and in an invoice
// "date" comes before "items" and "supplier", whatever order the case lists them in.
std::string file(json body) {
    body["format"] = "talvik-purchases/v1";
    return body.dump();
}

struct Case {
    const char* what;
    std::string text;
    std::string message;  // "no error" when the file passes
};

// Reading faults at their line and column, each with the format's lead.
TEST(PurchasesFile, ReadingFaultsNameTheirPlace) {
    const std::string lead = "الملف غير صالح (JSON): ";
    // The column points at the start of an offending value or repeated key, and at the closing
    // brace when a field is missing. For the quantity given as "3", the format field and its comma
    // end at column 32, "invoices":[{ at 45, the date at 65, "items":[{ at 75 and "quantity": at
    // 86, so the value starts at 87. In {"suppliers":[]} the closing brace is character 16, where
    // the missing format is reported.
    const std::vector<Case> cases{
        {"an empty text", "", lead + "EOF while parsing a value at line 1 column 1"},
        {"not JSON", "Talvik", lead + "expected value at line 1 column 1"},
        {"text after the object", R"({"format":"talvik-purchases/v1","invoices":[]} x)",
         lead + "trailing characters at line 1 column 48"},
        {"no format", R"({"suppliers":[]})", lead + "missing field `format` at line 1 column 16"},
        {"a listed key twice",
         "{\"format\":\"talvik-purchases/v1\",\n\"invoices\":[],\"invoices\":[]}",
         lead + "duplicate field `invoices` at line 2 column 15"},
        {"a quantity as a string",
         file({{"invoices",
                {invoice("S", {{{"rawMaterial", "M"}, {"quantity", "3"}, {"unitPriceEgp", 1}}})}}}),
         lead + "invalid type: string \"3\", expected f64 at line 1 column 87"},
        {"a phone as a number", file({{"suppliers", {{{"name", "S"}, {"phone", 100}}}}}),
         lead + "invalid type: integer `100`, expected a string at line 1 column 66"},
        {"items as an object", file({{"invoices", {invoice("S", json::object())}}}),
         lead + "invalid type: map, expected a sequence at line 1 column 74"},
        {"a missing items key", file({{"invoices", {{{"supplier", "S"}, {"date", "2026-11-04"}}}}}),
         lead + "missing field `items` at line 1 column 80"},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.text), c.message) << c.what;
}

// The key "x" stands twice without a fault, whereas repeating a listed key is refused in the test
// above. A null list reads as an empty one, and a null optional field as no value, so an exporter
// may write null for what it doesn't know.
TEST(PurchasesFile, NullIsAbsentEvenForListsAndUnlistedKeysAreIgnored) {
    const auto read = purchase_import::parse_purchases_file(
        R"({"format":"talvik-purchases/v1","suppliers":null,"rawMaterials":null,"x":{"y":[1,{"z":null}]},"x":2,
            "invoices":[{"supplier":"S","date":"2026-11-04","ref":null,"notes":null,"items":[
              {"rawMaterial":"Milk","quantity":2,"unitPriceEgp":0,"packSize":null,"comment":"a"}]}]})");
    EXPECT_TRUE(read.suppliers.empty());
    EXPECT_TRUE(read.raw_materials.empty());
    // ASSERT stops the test here on a wrong size, because the next lines index the first invoice.
    ASSERT_EQ(read.invoices.size(), 1u);
    EXPECT_FALSE(read.invoices[0].ref.has_value());
    EXPECT_EQ(read.invoices[0].items[0].quantity, 2);
    EXPECT_FALSE(read.invoices[0].items[0].pack_size.has_value());
}

// Each check in its order with its message; a passing file for contrast.
TEST(PurchasesFile, ChecksInOrderWithTheirMessages) {
    // Material cases build on one row named Milk, which their messages quote. Category and unit
    // are trimmed, and blank ones count as absent. Case matters between material names, so Milk
    // and milk are two materials, while two suppliers differing just in case and blanks are
    // duplicates.
    const auto material = [](json extra) {
        json m{{"name", "Milk"}};
        m.update(extra);
        return file({{"rawMaterials", {m}}});
    };
    // An invoice is named in messages by its trimmed ref when it has one (" A-17 " gives «A-17»),
    // otherwise by its position in the file counted from 1.
    const auto one = [](json inv) { return file({{"invoices", {inv}}}); };
    // One character past the bound. The filler is ASCII, so the length is the same counted in
    // bytes or in characters.
    const std::string long_note(bounds::kNote.max + 1, 'n');
    // The ends of the ranges differ by field. A pack size must stay below ten million, so
    // 9999999.5 passes and 10000000 fails, yet a line's quantity may equal 1e7 and fails at
    // 10000000.5. At the low end quantity is judged in thousandths: 0.0005 is half a thousandth,
    // which rounds up to 1 and passes, while 0.0004 rounds to 0 and is refused. Prices, tax and
    // minimum stock may be 0, and discounts run from 0 to 100 inclusive.
    const std::vector<Case> cases{
        {"format with a blank",
         json{{"format", " talvik-purchases/v1"}, {"invoices", {invoice("S", {line("M")})}}}.dump(),
         "صيغة الملف لازم تكون talvik-purchases/v1."},
        {"format in upper case", json{{"format", "TALVIK-PURCHASES/V1"}}.dump(),
         "صيغة الملف لازم تكون talvik-purchases/v1."},
        {"only the format", file(json::object()), "الملف فاضي: مفيش موردين ولا خامات ولا فواتير."},
        {"three empty lists",
         file({{"suppliers", json::array()},
               {"rawMaterials", json::array()},
               {"invoices", json::array()}}),
         "الملف فاضي: مفيش موردين ولا خامات ولا فواتير."},
        {"a nameless supplier", file({{"suppliers", {{{"name", " \t"}}}}}), "فيه مورد من غير اسم."},
        {"suppliers differing in case and blanks",
         file({{"suppliers", {{{"name", "Nour  Foods"}}, {{"name", "nour foods"}}}}}),
         "المورد «nour foods» مكرر في الملف."},
        {"a nameless material", file({{"rawMaterials", {{{"name", "\u00a0"}}}}}),
         "فيه خامة من غير اسم."},
        {"materials twice", file({{"rawMaterials", {{{"name", "Milk "}}, {{"name", " Milk"}}}}}),
         "الخامة «Milk» مكررة في الملف."},
        {"Milk and milk", file({{"rawMaterials", {{{"name", "Milk"}}, {{"name", "milk"}}}}}),
         "no error"},
        {"dairy with blanks and ml", material({{"category", " dairy "}, {"unit", "ml"}}),
         "no error"},
        {"a blank category and unit", material({{"category", " "}, {"unit", ""}}), "no error"},
        {"an unknown category", material({{"category", " Dairy products "}}),
         "نوع الخامة «Dairy products» مش معروف (الخامة «Milk»). المسموح: COFFEE_BEANS, DAIRY, "
         "SYRUPS, PACKAGING, CONSUMABLES, FOOD, FINISHED_GOODS, MEAT, POULTRY, SEAFOOD, PRODUCE, "
         "GROCERY, BAKERY, BEVERAGES, SAUCES."},
        {"KG", material({{"unit", "KG"}}),
         "وحدة الخامة «KG» مش معروفة (الخامة «Milk»). المسموح: PCS (قطعة), G (جرام), ML (مل)."},
        {"pack size 0", material({{"packSize", 0}}),
         "حجم العبوة (packSize) للخامة «Milk» لازم يكون أكبر من صفر."},
        {"pack size -1", material({{"packSize", -1}}),
         "حجم العبوة (packSize) للخامة «Milk» لازم يكون أكبر من صفر."},
        {"pack size ten million", material({{"packSize", 10000000}}),
         "حجم العبوة (packSize) للخامة «Milk» لازم يكون أكبر من صفر."},
        {"pack size 9999999.5", material({{"packSize", 9999999.5}}), "no error"},
        {"minimum 0", material({{"minimumStock", 0}}), "no error"},
        {"minimum -0.5", material({{"minimumStock", -0.5}}), "حد الطلب للخامة «Milk» غير صحيح."},
        {"the third invoice without supplier",
         file(
             {{"invoices",
               {invoice("A", {line("M")}), invoice("B", {line("M")}), invoice(" ", {line("M")})}}}),
         "الفاتورة رقم 3 في الملف: اسم المورد ناقص."},
        {"a bad date with a padded ref",
         one(invoice("S", {line("M")}, {{"ref", " A-17 "}, {"date", "2026-02-30"}})),
         "الفاتورة «A-17»: التاريخ لازم يكون بالشكل 2026-11-04."},
        {"a date with slashes", one(invoice("S", {line("M")}, {{"date", "04/11/2026"}})),
         "الفاتورة رقم 1 في الملف: التاريخ لازم يكون بالشكل 2026-11-04."},
        {"an empty date", one(invoice("S", {line("M")}, {{"date", ""}})),
         "الفاتورة رقم 1 في الملف: التاريخ لازم يكون بالشكل 2026-11-04."},
        {"a date with blanks and a blank due date",
         one(invoice("S", {line("M")}, {{"date", " 2026-11-04 "}, {"dueDate", " "}})), "no error"},
        {"a bad due date", one(invoice("S", {line("M")}, {{"dueDate", "2026-11-31"}})),
         "الفاتورة رقم 1 في الملف: تاريخ الاستحقاق لازم يكون بالشكل 2026-11-30."},
        {"one ref for Nour Foods and NOUR FOODS",
         file({{"invoices",
                {invoice("Nour Foods", {line("M")}, {{"ref", "7"}}),
                 invoice("NOUR FOODS", {line("M")}, {{"ref", "7"}})}}}),
         "الفاتورة «7» مكررة لنفس المورد في الملف."},
        {"refs a1 and A1, and one ref for two suppliers",
         file({{"invoices",
                {invoice("S", {line("M")}, {{"ref", "a1"}}),
                 invoice("S", {line("M")}, {{"ref", "A1"}}),
                 invoice("T", {line("M")}, {{"ref", "a1"}}), invoice("S", {line("M")}),
                 invoice("S", {line("M")})}}}),
         "no error"},
        {"discount 100", one(invoice("S", {line("M")}, {{"discountPercent", 100}})), "no error"},
        {"discount 100.01", one(invoice("S", {line("M")}, {{"discountPercent", 100.01}})),
         "الفاتورة رقم 1 في الملف: نسبة خصم الفاتورة لازم تكون من 0 لـ 100."},
        {"tax 0", one(invoice("S", {line("M")}, {{"taxEgp", 0}})), "no error"},
        {"tax at the limit and a bad total",
         one(invoice("S", {line("M")}, {{"taxEgp", 1e10}, {"statedTotalEgp", -1}})),
         "الفاتورة رقم 1 في الملف: الضريبة غير صحيح."},
        {"a bad discount amount first",
         one(invoice("S", {line("M")}, {{"discountAmountEgp", -1}, {"taxEgp", -1}})),
         "الفاتورة رقم 1 في الملف: مبلغ الخصم غير صحيح."},
        {"a bad stated total", one(invoice("S", {line("M")}, {{"statedTotalEgp", -0.01}})),
         "الفاتورة رقم 1 في الملف: الإجمالي المكتوب غير صحيح."},
        {"no lines", one(invoice("S", json::array())), "الفاتورة رقم 1 في الملف: مفيهاش أصناف."},
        {"a nameless line", one(invoice("S", {line(" ")})),
         "الفاتورة رقم 1 في الملف: فيه صنف من غير اسم."},
        {"one material twice in white space",
         one(invoice("S", {line("Whole Milk"), line("Whole\tMilk")})),
         "الفاتورة رقم 1 في الملف: الصنف «Whole Milk» مكرر — اجمع الكمية في سطر واحد."},
        {"quantity 0.0005", one(invoice("S", {line("M", 0.0005)})), "no error"},
        {"quantity 0.0004", one(invoice("S", {line("M", 0.0004)})),
         "الفاتورة رقم 1 في الملف: كمية «M» لازم تكون أكبر من صفر."},
        // A quantity too large meets the words of its bound, which name the limit.
        {"quantity a thousand million", one(invoice("S", {line("M", 1e9)})),
         "الفاتورة رقم 1 في الملف: كمية «M»: الكمية يجب أن تكون أقل من 10,000,000 وحدة."},
        {"quantity 4.29e9", one(invoice("S", {line("M", 4.29e9)})),
         "الفاتورة رقم 1 في الملف: كمية «M»: الكمية يجب أن تكون أقل من 10,000,000 وحدة."},
        {"quantity just past the bound", one(invoice("S", {line("M", 10000000.5)})),
         "الفاتورة رقم 1 في الملف: كمية «M»: الكمية يجب أن تكون أقل من 10,000,000 وحدة."},
        {"quantity at the bound", one(invoice("S", {line("M", 1e7)})), "no error"},
        // A row named by a long name names it as the argument reader quotes a text.
        {"a long name of a bad line",
         one(invoice("S", {line(std::string(200'000, 'M').c_str(), 0)})),
         "الفاتورة رقم 1 في الملف: كمية «" + std::string(64, 'M') + "…» لازم تكون أكبر من صفر."},
        {"price 0", one(invoice("S", {line("M", 1, 0)})), "no error"},
        {"price -0.5", one(invoice("S", {line("M", 1, -0.5)})),
         "الفاتورة رقم 1 في الملف: سعر «M» غير صحيح."},
        {"line discount -1",
         one(invoice("S", {{{"rawMaterial", "M"},
                            {"quantity", 1},
                            {"unitPriceEgp", 1},
                            {"discountPercent", -1}}})),
         "الفاتورة رقم 1 في الملف: خصم «M» لازم يكون من 0 لـ 100."},
        {"line pack size ten million",
         one(invoice(
             "S",
             {{{"rawMaterial", "M"}, {"quantity", 1}, {"unitPriceEgp", 1}, {"packSize", 1e7}}})),
         "الفاتورة رقم 1 في الملف: حجم العبوة (packSize) لـ «M» لازم يكون أكبر من صفر."},
        {"a nameless supplier before a bad invoice",
         file({{"suppliers", {{{"name", ""}}}}, {"invoices", {invoice("S", json::array())}}}),
         "فيه مورد من غير اسم."},
        // A bound's words after the row that holds the value, named by its list.
        {"a long note of the second supplier",
         file({{"suppliers", {{{"name", "A"}}, {{"name", "B"}, {"notes", long_note}}}}}),
         "المورد رقم 2 في الملف: " + std::string(bounds::kNote.text)},
        {"a long name of the second material",
         file({{"rawMaterials",
                {{{"name", "A"}}, {{"name", std::string(bounds::kName.max + 1, 'm')}}}}}),
         "الخامة رقم 2 في الملف: " + std::string(bounds::kName.text)},
        {"a long note of a line of the second invoice",
         file({{"invoices",
                {invoice("S", {line("M")}), invoice("S", {{{"rawMaterial", "M"},
                                                           {"quantity", 1},
                                                           {"unitPriceEgp", 1},
                                                           {"notes", long_note}}})}}}),
         "الفاتورة رقم 2 في الملف: " + std::string(bounds::kNote.text)},
    };
    // Cases with two faults fix the order of the checks: suppliers come before invoices, and
    // within an invoice the discount amount comes before the tax and the tax before the stated
    // total. Reordering the checks would change the message these files get.
    for (const auto& c : cases) EXPECT_EQ(rejection(c.text), c.message) << c.what;
}

// 10 suppliers, 10 materials and 140 invoices of 34 lines are 4920 rows; two invoices of 39
// lines bring it to 5000, one line more is too many.
TEST(PurchasesFile, AtMostFiveThousandRows) {
    // An invoice counts as a row besides its lines: 10 + 10 + 140 × (1 + 34) = 4920, and 2 × (1 +
    // 39) = 80 more make exactly 5000.
    json suppliers = json::array(), materials = json::array(), invoices = json::array();
    for (int i = 0; i < 10; ++i) {
        suppliers.push_back({{"name", "S" + std::to_string(i)}});
        materials.push_back({{"name", "M" + std::to_string(i)}});
    }
    // Names must differ within an invoice, since a repeated material would be refused and hide the
    // row limit.
    const auto lines = [](int n) {
        json out = json::array();
        for (int i = 0; i < n; ++i) out.push_back(line(("L" + std::to_string(i)).c_str()));
        return out;
    };
    // The invoices share a supplier but carry no ref, so the check for repeated refs doesn't apply
    // to them.
    for (int i = 0; i < 140; ++i) invoices.push_back(invoice("S", lines(34)));
    // Captures by reference, so a call dumps the arrays as they stand then, including invoices
    // added since the last call.
    const auto text = [&] {
        return file(
            {{"suppliers", suppliers}, {"rawMaterials", materials}, {"invoices", invoices}});
    };
    EXPECT_EQ(rejection(text()), "no error");
    invoices.push_back(invoice("S", lines(39)));
    invoices.push_back(invoice("S", lines(39)));
    EXPECT_EQ(rejection(text()), "no error");
    // A line under a fresh name in the last invoice makes row 5001, with nothing else wrong in the
    // file.
    invoices.back()["items"].push_back(line("extra"));
    EXPECT_EQ(rejection(text()), "الملف كبير أوي (أكتر من 5000 سطر).");
}

}  // namespace
