// Receipt text: cleaning, wrapping, and shaping into visual order with joined Arabic.

#include "application/printing/shaping.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using raster::shape_line;

// Widths depend on this size, so the limits of 40, 200 and 300 in the wrapping tests make sense
// only together with it.
constexpr float kSize = 24;

// Keeps the order of the line, which is visual, from left to right.
std::vector<std::uint16_t> ids(const raster::ShapedLine& line) {
    std::vector<std::uint16_t> out;
    for (const auto& g : line.glyphs) out.push_back(g.glyph_id);
    return out;
}

// One letter per glyph, not per character: A for a glyph marked as Arabic, L for any other.
std::string arabic_flags(const raster::ShapedLine& line) {
    std::string out;
    for (const auto& g : line.glyphs) out.push_back(g.arabic ? 'A' : 'L');
    return out;
}

// The glyph a character gets when it stands alone, used as the reference for joined and mixed
// text. After a failed check it returns 0 rather than index an empty list.
std::uint16_t single_glyph(const std::string& text) {
    const auto line = shape_line(text, kSize, false);
    EXPECT_EQ(line.glyphs.size(), 1u) << text;
    return line.glyphs.empty() ? 0 : line.glyphs[0].glyph_id;
}

TEST(StripControlChars, KeepsTabLineFeedAndEverythingFromSpaceUp) {
    // The NUL case needs the constructor with a length, since a plain literal would end at the
    // NUL. Adjacent literals keep a hex escape from reading on into the text after it.
    struct Case {
        std::string in, out, what;
    } cases[] = {
        {"a\rb\r\n", "ab\n", "carriage returns go, line feeds stay"},
        {std::string("x\0y", 3) + "\x1b"
                                  "z",
         "xyz", "NUL and escape go"},
        {"a\tb", "a\tb", "tab stays"},
        {"\x7f"
         "قهوة",
         "\x7f"
         "قهوة",
         "DEL and Arabic stay"},
        {"\x01\x08\x0b\x0c\x1f", "", "every other C0 control goes"},
    };
    for (const auto& c : cases) EXPECT_EQ(raster::strip_control_chars(c.in), c.out) << c.what;
}

TEST(WrapLines, KeepsWordsWholeAndJoinsThemWithSingleSpaces) {
    const std::string text = "Espresso  doppio\twith  steamed milk and a little foam on top";
    const auto lines = raster::wrap_lines(text, kSize, false, 200);
    // With a single line the width checks below would say nothing about wrapping.
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(shape_line(l, kSize, false).width, 200.0f) << l;
        EXPECT_EQ(l.find("  "), std::string::npos) << l;
        // Joining the lines with single spaces must give the source text with its double spaces
        // and tab collapsed, which shows that no word was lost, split or moved.
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, "Espresso doppio with steamed milk and a little foam on top");
}

TEST(WrapLines, SourceLinesBlankLinesAndLongWords) {
    // No line comes back for blank input, so a caller must be ready for an empty list. A word
    // wider than the limit is not broken, so a returned line can exceed the width asked for.
    struct Case {
        std::string in;
        float width;
        std::vector<std::string> out;
        std::string what;
    } cases[] = {
        {"   \t ", 300, {}, "only white space gives no lines"},
        {"", 300, {}, "empty gives no lines"},
        {"one\r\ntwo\n\n  \nthree\n", 300, {"one", "two", "three"}, "CRLF breaks, blank lines go"},
        {"Supercalifragilistic", 40, {"Supercalifragilistic"}, "a long word stands alone"},
        {"قهوة تركي مزبوط", 1000, {"قهوة تركي مزبوط"}, "Arabic fits on one line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raster::wrap_lines(c.in, kSize, false, c.width), c.out) << c.what;
    }
    const auto long_word = shape_line("Supercalifragilistic", kSize, false);
    // Proves that the long word really is wider than the 40 given in its case, which would
    // otherwise show nothing.
    EXPECT_GT(long_word.width, 40.0f);
}

TEST(WrapLines, BoldIsWiderSoItMayWrapSooner) {
    const std::string text = "Total amount due";
    const float regular = shape_line(text, kSize, false).width;
    const float bold = shape_line(text, kSize, true).width;
    EXPECT_GT(bold, regular);
    // Halfway between the two widths: if the text measured 180 regular and 200 bold, the limit
    // would be 190, which fits the first and not the second. The test thus holds without fixed
    // font measurements.
    const float limit = (regular + bold) / 2;
    EXPECT_EQ(raster::wrap_lines(text, kSize, false, limit).size(), 1u);
    EXPECT_EQ(raster::wrap_lines(text, kSize, true, limit).size(), 2u);
}

TEST(ShapeLine, ArabicLettersTakeTheirJoinedForms) {
    const std::uint16_t beh = single_glyph("ب");
    // The same letter three times, so any difference between the glyphs comes from the position in
    // the word alone.
    const auto word = shape_line("ببب", kSize, false);
    ASSERT_EQ(word.glyphs.size(), 3u);
    // Visual order, left to right: final, medial, initial.
    const auto forms = ids(word);
    for (auto id : forms) EXPECT_NE(id, beh);
    EXPECT_NE(forms[0], forms[1]);
    EXPECT_NE(forms[1], forms[2]);
    EXPECT_NE(forms[0], forms[2]);
    EXPECT_EQ(arabic_flags(word), "AAA");
}

TEST(ShapeLine, LamAlefBecomesOneLigature) {
    const std::uint16_t lam = single_glyph("ل");
    const std::uint16_t alef = single_glyph("ا");
    const auto ligature = shape_line("لا", kSize, false);
    // Two characters give one glyph, so glyph counts must not be taken for character counts.
    ASSERT_EQ(ligature.glyphs.size(), 1u);
    EXPECT_NE(ligature.glyphs[0].glyph_id, lam);
    EXPECT_NE(ligature.glyphs[0].glyph_id, alef);
}

TEST(ShapeLine, LatinLineRunsLeftToRightWithTheLatinFont) {
    const auto line = shape_line("Latte 45", kSize, false);
    // Eight flags for five letters, the space and two digits: the space gets a glyph as well.
    EXPECT_EQ(arabic_flags(line), "LLLLLLLL");
    std::vector<std::uint16_t> expected;
    // Going byte by byte works only because the text is ASCII, with one byte to a character.
    for (char c : std::string("Latte 45")) expected.push_back(single_glyph(std::string(1, c)));
    EXPECT_EQ(ids(line), expected);
    for (std::size_t i = 1; i < line.glyphs.size(); ++i) {
        EXPECT_GT(line.glyphs[i].x, line.glyphs[i - 1].x);
    }
    // The width takes in the last glyph too, and does not stop where that glyph starts.
    EXPECT_GT(line.width, line.glyphs.back().x);
}

TEST(ShapeLine, MixedLinesComeOutInVisualOrder) {
    const std::uint16_t four = single_glyph("4");
    const std::uint16_t five = single_glyph("5");
    // Each word is shaped alone first, so that its joined glyphs can be looked for as one block in
    // the mixed lines.
    const auto coffee = ids(shape_line("قهوة", kSize, false));
    const auto tea = ids(shape_line("شاي", kSize, false));
    const auto latte = ids(shape_line("Latte", kSize, false));

    struct Case {
        std::string text;
        std::vector<std::vector<std::uint16_t>> left_to_right;
        std::string what;
    } cases[] = {
        // One Arabic word makes the paragraph right to left: it ends up at the left end.
        {"Latte 45 قهوة", {coffee, latte}, "Latin and a price, then Arabic"},
        {"قهوة 45", {{four, five}, coffee}, "digits stay in order, left of the Arabic word"},
        {"قهوة:شاي", {tea, coffee}, "a colon splits the run; its segments are reversed"},
        {"قهوة Latte شاي", {tea, latte, coffee}, "a Latin word between Arabic words"},
    };
    for (const auto& c : cases) {
        const auto got = ids(shape_line(c.text, kSize, false));
        // Each expected group appears in this order from the left.
        std::size_t at = 0;
        // The search starts behind the block found before, so the blocks must come in order and
        // may not overlap. Anything between them is skipped, such as spaces, or the price in the
        // first case, which is not checked there.
        for (const auto& group : c.left_to_right) {
            const auto found = std::search(got.begin() + static_cast<std::ptrdiff_t>(at), got.end(),
                                           group.begin(), group.end());
            ASSERT_NE(found, got.end()) << c.what;
            at = static_cast<std::size_t>(found - got.begin()) + group.size();
        }
    }
    const auto colon = shape_line("قهوة:شاي", kSize, false);
    // The colon is not marked as Arabic, so it shows up as a single L between the two words, with
    // the second word of the source on the left.
    EXPECT_EQ(arabic_flags(colon),
              std::string(tea.size(), 'A') + "L" + std::string(coffee.size(), 'A'));
}

TEST(ShapeLine, EmptyLineHasNoGlyphs) {
    const auto line = shape_line("", 32, true);
    EXPECT_TRUE(line.glyphs.empty());
    EXPECT_EQ(line.width, 0.0f);
    // Size and weight are carried over from the arguments even when there is nothing to draw.
    EXPECT_EQ(line.size, 32.0f);
    EXPECT_TRUE(line.bold);
}

TEST(ShapeLine, BoldTakesTheBoldSlots) {
    // The first argument chooses the script, Arabic when true, and the second the weight.
    EXPECT_EQ(raster::font_slot(true, false), raster::FontSlot::arabic_regular);
    EXPECT_EQ(raster::font_slot(true, true), raster::FontSlot::arabic_bold);
    EXPECT_EQ(raster::font_slot(false, false), raster::FontSlot::latin_regular);
    EXPECT_EQ(raster::font_slot(false, true), raster::FontSlot::latin_bold);
    EXPECT_GT(shape_line("قهوة", kSize, true).width, shape_line("قهوة", kSize, false).width);
}

}  // namespace
