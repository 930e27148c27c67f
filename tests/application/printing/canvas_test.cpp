// The raster canvas: band heights, rules, logo and QR placement, text alignment. Each case
// leaves its picture in the build folder; pixels are checked by rule, not against images.

#include "application/printing/canvas.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/printing.hpp"

namespace {

using raster::Align;
using raster::Canvas;

// Columns that hold any ink at or above `from` in rows [top, bottom).
struct InkSpan {
    // -1 stands for no ink found, which keeps it apart from ink in column 0.
    long first = -1;
    long last = -1;
    bool any() const { return first >= 0; }
};

// Gives the leftmost and rightmost inked columns, whatever gaps lie between. The default of 1
// counts the faintest glyph edge; passing 128 counts only strong ink. bottom is exclusive and must
// not pass the canvas height.
InkSpan ink_columns(const Canvas& c, std::size_t top, std::size_t bottom, std::uint8_t from = 1) {
    InkSpan span;
    for (std::size_t y = top; y < bottom; ++y) {
        for (std::size_t x = 0; x < c.width(); ++x) {
            if (c.at(x, y) < from) continue;
            const auto lx = static_cast<long>(x);
            if (span.first < 0 || lx < span.first) span.first = lx;
            if (lx > span.last) span.last = lx;
        }
    }
    return span;
}

bool row_is(const Canvas& c, std::size_t y, std::uint8_t v) {
    for (std::size_t x = 0; x < c.width(); ++x) {
        if (c.at(x, y) != v) return false;
    }
    return true;
}

TEST(Canvas, WidthFollowsThePaper) {
    // Both widths are whole bytes per row: 384 / 8 = 48 and 576 / 8 = 72.
    EXPECT_EQ(raster::width_for_paper(58), 384u);
    EXPECT_EQ(raster::width_for_paper(80), 576u);
}

TEST(Canvas, LineHeights) {
    // The expected rows match 1.45 times the size, rounded up: 24 gives 34.8 and so 35, 32 gives
    // 46.4 and so 47. A negative size gives 0 rather than a negative number forced into an
    // unsigned height.
    const std::pair<float, std::size_t> cases[] = {{20, 29}, {24, 35}, {32, 47}, {40, 58}, {-3, 0}};
    for (const auto& [size, rows] : cases) EXPECT_EQ(raster::line_height(size), rows) << size;
}

TEST(Canvas, TextAppendsOneLineHeightPerWrappedLine) {
    Canvas one(576);
    one.text("قهوة 45.00", {24, Align::Right, false});
    EXPECT_EQ(one.height(), 35u);

    Canvas two(384);
    two.text("Cappuccino with oat milk and an extra shot of espresso", {24, Align::Left, false});
    // Two wrapped lines of 35 rows each.
    EXPECT_EQ(two.height(), 70u);
    test_support::write_png(two, "canvas_two_lines");

    Canvas blank(384);
    // Text of nothing but white space wraps to no line at all, so the canvas doesn't grow.
    blank.text("  \t \r\n ", {24, Align::Right, false});
    EXPECT_EQ(blank.height(), 0u);
}

// The sum of all ink: what a band cut off would lose.
long ink(const Canvas& c) {
    long total = 0;
    for (const auto v : c.pixels()) total += v;
    return total;
}

TEST(Canvas, ALineGrowsToHoldTheGlyphsBelowItsBaseline) {
    for (const float size : {20.0f, 24.0f, 32.0f, 40.0f}) {
        for (const bool bold : {false, true}) {
            const std::string line = "قهوة تركي";
            const auto label = fmt::format("size {} {}", size, bold ? "bold" : "regular");
            Canvas tight(576);
            tight.text(line, {size, Align::Right, bold});
            Canvas row(576);
            row.row(line, "45.00", size, bold);
            // The same glyphs drawn with room all round.
            Canvas roomy(576);
            // For size 24 this makes 96 rows and draws from row 24, leaving space above and below.
            // The x of 576 minus the line's width repeats the right alignment used in tight.
            roomy.gap(static_cast<std::size_t>(4 * size));
            const auto shaped = raster::shape_line(line, size, bold);
            roomy.draw_glyphs(shaped, 576 - shaped.width, static_cast<std::size_t>(size));
            EXPECT_GT(ink(roomy), 0) << label;
            // Equal sums mean no glyph part was cut off at the edge of the band.
            EXPECT_EQ(ink(tight), ink(roomy)) << label;
            // Shows that the sample really reaches below the plain line height; otherwise the
            // equal ink would prove nothing about growth.
            EXPECT_GT(tight.height(), raster::line_height(size)) << label;
            // The row also carries the amount, so it may hold more ink than the label alone but
            // not less.
            EXPECT_GE(ink(row), ink(roomy)) << label;
            EXPECT_EQ(row.height(), tight.height()) << label;
            if (size == 24.0f && !bold) test_support::write_png(tight, "canvas_deep_glyphs");
        }
    }
}

TEST(Canvas, AlignmentPlacesTheInk) {
    struct Case {
        Align align;
        std::string what;
    } cases[] = {{Align::Right, "right"}, {Align::Center, "centre"}, {Align::Left, "left"}};
    for (const auto& c : cases) {
        Canvas canvas(576);
        canvas.text("Tea", {32, c.align, false});
        test_support::write_png(canvas, "canvas_align_" + c.what);
        const InkSpan ink = ink_columns(canvas, 0, canvas.height());
        ASSERT_TRUE(ink.any()) << c.what;
        // The left and right limits mirror each other: 576 - 96 = 480. The centre case takes the
        // midpoint of the ink and allows 8 dots around 288, since the blank margins of the first
        // and last glyph can differ.
        switch (c.align) {
            case Align::Right:
                EXPECT_GT(ink.first, 480) << c.what;
                EXPECT_GT(ink.last, 560);
                break;
            case Align::Left:
                EXPECT_LT(ink.first, 6) << c.what;
                EXPECT_LT(ink.last, 96);
                break;
            case Align::Center:
                EXPECT_NEAR((ink.first + ink.last) / 2.0, 288.0, 8.0) << c.what;
                break;
        }
    }
}

// A word with no break can't wrap, so it runs off the canvas. Centred text keeps its start and
// loses its right end, while right-aligned text keeps its end.
TEST(Canvas, TextWiderThanTheCanvasIsCut) {
    const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    Canvas centred(384);
    centred.text(wide, {32, Align::Center, false});
    test_support::write_png(centred, "canvas_wide_centred");
    EXPECT_EQ(centred.height(), 47u);  // one word: one line, however wide
    EXPECT_LT(ink_columns(centred, 0, centred.height()).first, 4);  // starts at x = 0

    Canvas right(384);
    right.text(wide, {32, Align::Right, false});
    const InkSpan ink = ink_columns(right, 0, right.height());
    EXPECT_EQ(ink.first, 0);  // its left part is lost
    EXPECT_GT(ink.last, 370);
}

TEST(Canvas, RowDrawsTheValueOnTheLastLabelLine) {
    Canvas canvas(384);
    canvas.row("Iced caramel macchiato with vanilla cream and hazelnut syrup", "125.50", 24, false);
    test_support::write_png(canvas, "canvas_row_three_lines");
    // The label wraps to three lines of 35 rows, and the value adds no line of its own.
    ASSERT_EQ(canvas.height(), 3 * 35u);
    // The value sits at the left of the third band only.
    for (std::size_t band = 0; band < 3; ++band) {
        const InkSpan ink = ink_columns(canvas, band * 35, band * 35 + 35);
        ASSERT_TRUE(ink.any()) << band;
        // In the first two bands the left edge is empty, because the label is right-aligned and
        // the value is not there yet.
        if (band < 2) {
            EXPECT_GT(ink.first, 60) << band;
        } else {
            EXPECT_LT(ink.first, 4) << band;
        }
    }

    Canvas alone(384);
    // A blank label still gets one band so that the value is printed, unlike blank text, which
    // adds nothing. Ink ending before column 100 shows that nothing was drawn at the label's side.
    alone.row("   ", "9.00", 24, true);
    EXPECT_EQ(alone.height(), 35u);
    const InkSpan ink = ink_columns(alone, 0, 35);
    EXPECT_LT(ink.first, 4);
    EXPECT_LT(ink.last, 100);
}

TEST(Canvas, RulesAreFullAndDashed) {
    Canvas canvas(384);
    canvas.rule();
    ASSERT_EQ(canvas.height(), 10u);
    for (std::size_t y = 0; y < 10; ++y)
        EXPECT_TRUE(row_is(canvas, y, (y >= 4 && y <= 6) ? 255 : 0)) << y;

    // The dashed rule goes below the first one and takes 14 rows, 10 to 23. Its ink is in its own
    // rows 6 and 7, in dashes of 5 dots followed by 3 blank ones.
    canvas.dashed_rule();
    ASSERT_EQ(canvas.height(), 24u);
    for (std::size_t y = 10; y < 24; ++y) {
        for (std::size_t x = 0; x < canvas.width(); ++x) {
            const bool ink = (y == 16 || y == 17) && x % 8 < 5;
            ASSERT_EQ(canvas.at(x, y), ink ? 255 : 0) << x << "," << y;
        }
    }
    test_support::write_png(canvas, "canvas_rules");
}

TEST(Canvas, LogoIsCentredOrCutAndNeedsEnoughBytes) {
    // A logo row takes width / 8 bytes, so 200 dots by 3 rows need 25 * 3 = 75 bytes. Centring
    // gives (576 - 200) / 2 = 188, and the last column is 188 + 199 = 387.
    struct Case {
        std::size_t logo_width, logo_height, bytes;
        std::size_t rows;
        long first, last;
        std::string what;
    } cases[] = {
        {200, 3, 25 * 3, 3, 188, 387, "200 dots start at x = 188"},
        {600, 2, 75 * 2, 2, 0, 575, "600 dots start at 0 and lose the right 24 columns"},
        {200, 3, 25 * 3 - 1, 0, -1, -1, "one byte short adds nothing"},
        {0, 3, 10, 0, -1, -1, "no width adds nothing"},
    };
    for (const auto& c : cases) {
        Canvas canvas(576);
        canvas.logo(c.logo_width, c.logo_height, std::vector<std::uint8_t>(c.bytes, 0xFF));
        EXPECT_EQ(canvas.height(), c.rows) << c.what;
        const InkSpan ink = ink_columns(canvas, 0, canvas.height());
        EXPECT_EQ(ink.first, c.first) << c.what;
        EXPECT_EQ(ink.last, c.last) << c.what;
    }

    // Most significant bit first: 0x80 inks only the first column of each byte.
    Canvas bits(576);
    // 16 dots start at (576 - 16) / 2 = 280. The 0x80 inks column 280, and the lowest bit of the
    // second byte inks 280 + 15 = 295.
    bits.logo(16, 1, std::vector<std::uint8_t>{0x80, 0x01});
    EXPECT_EQ(bits.at(280, 0), 255);
    EXPECT_EQ(bits.at(281, 0), 0);
    EXPECT_EQ(bits.at(295, 0), 255);
    EXPECT_EQ(ink_columns(bits, 0, 1).first, 280);
}

TEST(Canvas, QrSizesItsModulesToTheCanvas) {
    // The side is the module count plus 4 for the quiet zones, times the module size: version 1
    // has 21 modules, so (21 + 4) * 5 = 125, and x0 is (384 - 125) / 2 = 129, rounded down. The
    // module sizes fit a third of the canvas width shared among those modules: 128 / 25 gives 5,
    // 192 / 29 gives 6 and 128 / 29 gives 4.
    struct Case {
        std::size_t width;
        std::string text;
        std::size_t side;
        std::size_t x0, module;
        std::string what;
    } cases[] = {
        {384, "TALVIK", 125, 129, 5, "version 1 on 58 mm paper"},
        {576, "https://talvik.cafe/m", 174, 201, 6, "version 2 on 80 mm paper"},
        {384, "https://talvik.cafe/m", 116, 134, 4, "version 2 on 58 mm paper"},
    };
    for (const auto& c : cases) {
        Canvas canvas(c.width);
        canvas.qr(c.text);
        test_support::write_png(
            canvas, "canvas_qr_" + std::to_string(c.width) + "_" + std::to_string(c.side));
        ASSERT_EQ(canvas.height(), c.side) << c.what;
        // The finder pattern's corner module is dark, after a quiet zone of two modules.
        const std::size_t corner = c.x0 + 2 * c.module;
        EXPECT_EQ(canvas.at(corner, 2 * c.module), 255) << c.what;
        // The dots just left of and just above the corner must be white, which pins both the
        // module size and the offset exactly.
        EXPECT_EQ(canvas.at(corner - 1, 2 * c.module), 0) << c.what;
        EXPECT_EQ(canvas.at(corner, 2 * c.module - 1), 0) << c.what;
        const InkSpan ink = ink_columns(canvas, 0, canvas.height());
        EXPECT_EQ(static_cast<std::size_t>(ink.first), corner) << c.what;
        // The right quiet zone mirrors the left one: for the first case 129 + 125 - 10 - 1 = 243.
        EXPECT_EQ(static_cast<std::size_t>(ink.last), c.x0 + c.side - 2 * c.module - 1) << c.what;
    }

    Canvas big(384);
    big.qr(fmt::format("{}https://talvik.cafe/{}", std::string(2000, 'x'), std::string(400, 'y')));
    EXPECT_EQ(big.height(), 0u);  // 2400 bytes: no version of level M holds that
    Canvas dense(384);
    dense.qr(std::string(300, 'q'));  // version 11 and up: the division gives 1, still 2 dots
    // A QR side has an odd number of modules, and adding 4 keeps it odd, so an even height can
    // come only from an even module size. Version 11 has 61 modules, giving at least 65 * 2 = 130
    // rows.
    EXPECT_EQ(dense.height() % 2, 0u);
    EXPECT_GE(dense.height(), (61u + 4) * 2);
}

TEST(Canvas, GlyphsNeverLowerInkAlreadyThere) {
    Canvas canvas(384);
    canvas.text("قهوة", {40, Align::Center, true});
    const std::size_t top = canvas.height();
    canvas.rule();
    // A line drawn into the band of the rule overlaps it: the rule rows stay full ink.
    canvas.draw_glyphs(raster::shape_line("Latte", 40, false), 100, top - 20);
    // The glyph's blank and grey dots fall on these rows too. Overwriting instead of keeping the
    // stronger ink would leave holes in the rule.
    for (std::size_t y = top + 4; y <= top + 6; ++y) EXPECT_TRUE(row_is(canvas, y, 255)) << y;
    test_support::write_png(canvas, "canvas_overlap");
}

TEST(Canvas, ArabicSampleReceipt) {
    Canvas canvas(576);
    canvas.text("مقهى تالفيك", {40, Align::Center, true});
    canvas.text("فاتورة رقم 1042", {24, Align::Center, false});
    canvas.dashed_rule();
    canvas.row("قهوة تركي ×2", "90.00", 24, false);
    canvas.row("Latte لاتيه", "65.00", 24, false);
    canvas.row("كرواسون بالزبدة", "40.00", 24, false);
    canvas.rule();
    canvas.row("الإجمالي", "195.00", 32, true);
    canvas.text("شكرا لزيارتكم", {32, Align::Center, false});
    test_support::write_png(canvas, "receipt_arabic_sample");
    // Every text band carries ink; amounts at the left, Arabic labels at the right.
    const std::size_t band = 35;
    // Title, receipt number and dashed rule take 58 + 35 + 14 = 107 rows. These are plain line
    // heights; a line that grows for deep glyphs pushes down whatever follows it.
    const std::size_t first_row = 58 + 35 + 14;
    for (std::size_t i = 0; i < 3; ++i) {
        const InkSpan ink =
            ink_columns(canvas, first_row + i * band, first_row + (i + 1) * band, 128);
        ASSERT_TRUE(ink.any()) << i;
        EXPECT_LT(ink.first, 4) << i;
        EXPECT_GT(ink.last, 560) << i;
    }
}

}  // namespace
