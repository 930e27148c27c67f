// ESC/POS framing of a canvas, byte for byte, in the three image modes.

#include "application/printing/escpos.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/printing.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using printing::ImageMode;

// Compares the bytes made by frame_job and encode_image with streams put together by hand for the
// three image modes. A job is the init bytes, the image, an optional drawer kick and then feed and
// cut. Small and empty canvases are compared whole; a 300-row canvas is checked at its band
// headers, sizes and last band, and a text canvas dot by dot against the ink threshold.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The parentheses choose the count-and-value constructor; braces would ask for a list of two
// elements.
Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// 16 dots wide, 10 rows: rows 4 to 6 full ink.
raster::Canvas small_canvas() {
    raster::Canvas c(16);
    c.rule();
    return c;
}

const Bytes kInit{0x1B, 0x40};
// The pulse times count in units of 2 ms: 0x19 is 25, so 50 ms on, and 0xFA is 250, so 500 ms off.
const Bytes kKick{0x1B, 0x70, 0x00, 0x19, 0xFA};
const Bytes kFeedCut{0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00};

TEST(FrameJob, SmallCanvasInEveryMode) {
    // Two bytes a row: four blank rows, three black, three blank.
    const Bytes packed = cat({repeat(8, 0x00), repeat(6, 0xFF), repeat(6, 0x00)});
    Bytes star_columns;
    // ESC * sends columns of 24 dots as three bytes, top dot in the highest bit. Ink in rows 4 to
    // 6 sets bits 3 to 1 of the first byte, which is 0x0E. Rows 10 to 23 lie below the canvas and
    // stay white.
    for (int x = 0; x < 16; ++x) star_columns.insert(star_columns.end(), {0x0E, 0x00, 0x00});

    // Sizes in the headers are low byte first. GS v 0 gives 2 bytes per row and 10 rows. ESC *
    // gives 16 columns, after a line spacing of 24 dots that lets bands join without a gap, and
    // the spacing is reset at the end. GS ( L counts its parameters, 10 plus 20 data bytes = 0x1E,
    // and needs a second command to print what the first one stored. The kick comes before the
    // cut.
    struct Case {
        ImageMode mode;
        bool kick;
        Bytes expected;
        std::string what;
    } cases[] = {
        {ImageMode::GS_V0, false,
         cat({kInit, {0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x0A, 0x00}, packed, kFeedCut}),
         "GS v 0"},
        {ImageMode::GS_V0, true,
         cat({kInit, {0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x0A, 0x00}, packed, kKick, kFeedCut}),
         "GS v 0 with drawer kick"},
        {ImageMode::ESC_STAR, false,
         cat({kInit,
              {0x1B, 0x33, 0x18, 0x1B, 0x2A, 0x21, 0x10, 0x00},
              star_columns,
              {0x0A, 0x1B, 0x32},
              kFeedCut}),
         "ESC *"},
        {ImageMode::GS_L, true,
         cat({kInit,
              {0x1D, 0x28, 0x4C, 0x1E, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x10, 0x00, 0x0A,
               0x00},
              packed,
              {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32},
              kKick,
              kFeedCut}),
         "GS ( L with drawer kick"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raster::frame_job(small_canvas(), c.mode, c.kick), c.expected) << c.what;
    }
}

TEST(FrameJob, EmptyCanvas) {
    const raster::Canvas empty(576);
    // With no rows there is no image command, but the job still initialises, kicks if asked, and
    // cuts. ESC * still sets and resets the line spacing around nothing.
    EXPECT_EQ(raster::frame_job(empty, ImageMode::GS_V0, false), cat({kInit, kFeedCut}));
    EXPECT_EQ(raster::frame_job(empty, ImageMode::GS_V0, true), cat({kInit, kKick, kFeedCut}));
    EXPECT_EQ(raster::encode_image(empty, ImageMode::GS_L), Bytes{});
    EXPECT_EQ(raster::encode_image(empty, ImageMode::ESC_STAR),
              (Bytes{0x1B, 0x33, 0x18, 0x1B, 0x32}));
}

TEST(EncodeImage, TallCanvasIsCutIntoBands) {
    raster::Canvas canvas(576);
    for (int i = 0; i < 30; ++i) canvas.rule();
    ASSERT_EQ(canvas.height(), 300u);

    const Bytes v0 = raster::encode_image(canvas, ImageMode::GS_V0);
    // 300 rows split into two full bands of 128 and a rest of 44.
    const std::size_t rows[] = {128, 128, 44};
    std::size_t at = 0;
    for (std::size_t r : rows) {
        const Bytes header{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, static_cast<std::uint8_t>(r), 0x00};
        ASSERT_EQ(Bytes(v0.begin() + static_cast<long>(at), v0.begin() + static_cast<long>(at + 8)),
                  header)
            << r;
        // Steps over the 8-byte header and 72 bytes for each row to the next band. Ending exactly
        // at the size shows that nothing follows the last band.
        at += 8 + 72 * r;
    }
    EXPECT_EQ(at, v0.size());

    const Bytes gs_l = raster::encode_image(canvas, ImageMode::GS_L);
    // The length 0x240A is 9226: 10 parameter bytes plus 72 * 128 = 9216 of data. The width 0x0240
    // is 576 dots and the height 0x80 is 128 rows.
    const Bytes first{0x1D, 0x28, 0x4C, 0x0A, 0x24, 0x30, 0x70, 0x30,
                      0x01, 0x01, 0x31, 0x40, 0x02, 0x80, 0x00};
    EXPECT_EQ(Bytes(gs_l.begin(), gs_l.begin() + 15), first);
    EXPECT_EQ(gs_l.size(), 3 * (15 + 7) + 72 * 300u);
    const Bytes print{0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32};
    EXPECT_EQ(Bytes(gs_l.begin() + 15 + 9216, gs_l.begin() + 15 + 9216 + 7), print);

    const Bytes star = raster::encode_image(canvas, ImageMode::ESC_STAR);
    // 300 rows need 13 bands of 24. A band is 5 header bytes, 576 * 3 = 1728 data bytes and a line
    // feed, 1734 in total; 3 bytes set the spacing and 2 reset it.
    ASSERT_EQ(star.size(), 3 + 13 * 1734u + 2);
    for (std::size_t band = 0; band < 13; ++band) {
        const std::size_t start = 3 + band * 1734;
        EXPECT_EQ(star[start], 0x1B) << band;
        EXPECT_EQ(star[start + 1], 0x2A) << band;
        EXPECT_EQ(star[start + 1733], 0x0A) << band;
    }
    // The last band covers rows 288 to 311: the last rule's ink (rows 294 to 296) is rows 6 to
    // 8 of it, and rows 300 to 311, below the canvas, are white.
    const std::size_t last = 3 + 12 * 1734 + 5;
    // Rows 6 and 7 are the two lowest bits of the first byte, and row 8 is the top bit of the
    // second.
    EXPECT_EQ(star[last], 0x03);
    EXPECT_EQ(star[last + 1], 0x80);
    EXPECT_EQ(star[last + 2], 0x00);
}

TEST(EncodeImage, InkFrom128PrintsBlack) {
    raster::Canvas canvas(384);
    canvas.text("قهوة Latte ١٢٣", {32, raster::Align::Center, false});
    test_support::write_png(canvas, "escpos_threshold");
    const Bytes v0 = raster::encode_image(canvas, ImageMode::GS_V0);
    // The text must fit in one band of 128 rows, because the loop below skips a single 8-byte
    // header.
    ASSERT_EQ(v0.size(), 8 + 48 * canvas.height());
    std::size_t grey_white = 0, grey_black = 0;
    for (std::size_t y = 0; y < canvas.height(); ++y) {
        for (std::size_t x = 0; x < canvas.width(); ++x) {
            const std::uint8_t v = canvas.at(x, y);
            // The leftmost dot is the highest bit: x = 10 is in byte 1 of its row, shifted right
            // by 5.
            const bool black = (v0[8 + y * 48 + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(black, v >= 128) << x << "," << y << " ink " << int(v);
            if (v > 0 && v < 128) ++grey_white;
            if (v >= 128 && v < 255) ++grey_black;
        }
    }
    // Glyph edges give both kinds of grey, so both sides of the threshold were seen.
    EXPECT_GT(grey_white, 0u);
    EXPECT_GT(grey_black, 0u);
}

}  // namespace
