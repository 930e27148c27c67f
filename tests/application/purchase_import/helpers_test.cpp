/*
 * Checks the small helpers the purchase import rests on: joining and comparing names, rounding to
 * stored integers, recognising dates and making up material codes. The first three groups are pure
 * functions compared with tables of values. The code generator reads raw_materials, so its test
 * runs on a migrated database and grows the table step by step, with each expectation building on
 * the rows inserted before it.
 */
#include "application/purchase_import/helpers.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/recipe_import/names.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using purchase_import::normalize_name;
using purchase_import::stored_integer;

TEST(ImportNames, NormalizeNameJoinsWordsWithOneSpace) {
    EXPECT_EQ(normalize_name("  Nour\u00a0 Foods\t\nCo "), "Nour Foods Co");
    EXPECT_EQ(normalize_name("   "), "");
    EXPECT_EQ(normalize_name("Café Milk"), "Café Milk");
    // Every character of the White_Space property separates words.
    for (const char* space :
         {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680", "\u2000", "\u200a",
          "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"}) {
        // Doubling the character between the words shows that a run shrinks to one plain space,
        // and that the ends are dropped.
        EXPECT_EQ(normalize_name(std::string(space) + "a" + space + space + "b" + space), "a b")
            << "U+" << std::hex << static_cast<int>(static_cast<unsigned char>(space[0]));
    }
    EXPECT_EQ(normalize_name("a\u200bb"), "a\u200bb") << "a zero-width space is no white space";
    EXPECT_FALSE(purchase_import::trimmed_non_empty(std::nullopt));
    EXPECT_FALSE(purchase_import::trimmed_non_empty(" \t"));
    EXPECT_EQ(purchase_import::trimmed_non_empty("  010 555  "), "010 555");
}

// The key ignores spelling habits: alef with hamza or madda becomes bare alef, final ة becomes ه,
// ى becomes ي, tatweel and vowel marks disappear, and Latin letters turn lower case. Alef wasla
// and hamza on waw stay as written.
TEST(ImportNames, NameKeyFoldsTheWrittenVariantsOfArabic) {
    struct Case {
        const char* in;
        const char* key;
    };
    const std::vector<Case> cases{
        {" قهوة   تركي ", "قهوه تركي"},
        {"إسبريسو", "اسبريسو"},
        {"Latte", "latte"},
        {"شاي بالنعنـــاع", "شاي بالنعناع"},
        {"مُحَلّى", "محلي"},
        {"   ", ""},
        {"مياة", "مياه"},
        {"أرز", "ارز"},
        {"Espresso ", "espresso"},
        {"مؤقت", "مؤقت"},
        {"ٱلبن", "ٱلبن"},
        {"آيس", "ايس"},
    };
    for (const auto& c : cases) EXPECT_EQ(recipe_import::name_key(c.in), c.key) << c.in;
    EXPECT_NE(recipe_import::name_key("موقت"), recipe_import::name_key("مؤقت"));
}

TEST(ImportUnits, StoredIntegersRoundHalvesAwayAndSaturate) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double in;
        std::int64_t out;
    };
    // 2^63 is one past the largest int64, so as a double it must saturate instead of being cast,
    // which would be undefined. The rows with 700 mirror an import line: 440 / 700 × 100000 =
    // 62857.14 gives 62857.
    const std::vector<Case> cases{
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {0.5, 1},
        {-0.5, -1},
        {3 * 700 * 1000.0, 2100000},
        {440.0 / 700 * 100000, 62857},
        {1e300, max},
        {9223372036854775808.0, max},
        {-1e300, min},
        {-9223372036854775808.0, min},
        {std::nan(""), 0},
        {HUGE_VAL, max},
        {-HUGE_VAL, min},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_integer(c.in), c.out) << c.in;
}

// Blanks around the date are accepted, but digits can't be left out, and the day must exist: 29
// February passes in 2024 and fails in 2025.
TEST(ImportDates, FourTwoAndTwoDigitsOfARealDay) {
    for (const char* ok : {"2026-11-04", " 2026-11-04\t", "2024-02-29"}) {
        EXPECT_TRUE(purchase_import::is_iso_date(ok)) << ok;
    }
    for (const char* bad : {"2026-02-30", "2025-02-29", "04/11/2026", "", "2026-1-04", "26-11-04",
                            "2026-11-04x", "2026-13-01"}) {
        EXPECT_FALSE(purchase_import::is_iso_date(bad)) << bad;
    }
}

class RawMaterialCodes : public test_support::MigratedFile {
protected:
    std::string next() { return purchase_import::next_raw_material_sku(*conn); }
    // The id is chosen by the test, so that it can disagree with the number in the code.
    void material(std::int64_t id, const std::string& sku) {
        db::run(*conn,
                "INSERT INTO raw_materials (id, sku, name, category, base_unit, search_token) "
                "VALUES (?1, ?2, 'm', 'DAIRY', 'G', 'm')",
                id, sku);
    }
};

// The search starts at the largest id plus one and steps over codes already in use. With 41 as the
// largest id it starts at 42; once RM-0042 and RM-0043 are taken under smaller ids, it lands on
// RM-0044. Four digits are a minimum width, so id 9999 leads to RM-10000.
TEST_F(RawMaterialCodes, FromTheLargestIdUpPastTakenCodes) {
    EXPECT_EQ(next(), "RM-0001");
    material(41, "X-41");
    EXPECT_EQ(next(), "RM-0042");
    EXPECT_EQ(next(), "RM-0042") << "asking twice without an insert gives the same code";
    material(30, "RM-0042");
    material(31, "RM-0043");
    EXPECT_EQ(next(), "RM-0044");
    material(29, "rm-0044");
    EXPECT_EQ(next(), "RM-0044") << "codes are compared letter case and all";
    material(9999, "X-9999");
    EXPECT_EQ(next(), "RM-10000");
}

}  // namespace
