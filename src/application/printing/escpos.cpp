/*
 * Turns a canvas into printer bytes: grey pixels are cut to black or white at a threshold, packed
 * eight to a byte and wrapped in the raster command the mode names. The two GS encoders send
 * horizontal bands through put_packed_rows, while the ESC * encoder sends strips of 24 rows column
 * by column. frame_job puts the reset before the image and the drawer, feed and cut commands after
 * it.
 */
#include "application/printing/escpos.hpp"

#include <algorithm>
#include <initializer_list>

namespace raster {

namespace {

// A canvas of 300 rows goes out as bands of 128, 128 and 44, which keeps each command's size
// fields within 16 bits.
constexpr std::size_t kBandRows = 128;
constexpr std::uint8_t kBlackFrom = 128;

void put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (const auto byte : bytes) out.push_back(byte);
}

// Low byte first: 576 goes out as 40 02. Bits above the sixteenth are dropped, so callers must
// stay below 65,536.
void put16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Rows from `first`, `rows` of them, 8 dots to a byte with the leftmost dot in the top bit.
void put_packed_rows(std::vector<std::uint8_t>& out, const Canvas& canvas, std::size_t first,
                     std::size_t rows) {
    // The width must be a multiple of 8, since the inner loop reads eight dots at a time without
    // checking the row's end.
    const std::size_t width = canvas.width();
    const std::uint8_t* px = canvas.pixels().data();
    for (std::size_t y = first; y < first + rows; ++y) {
        const std::uint8_t* row = px + y * width;
        for (std::size_t x = 0; x < width; x += 8) {
            std::uint8_t byte = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                if (row[x + k] >= kBlackFrom) byte |= static_cast<std::uint8_t>(0x80 >> k);
            }
            out.push_back(byte);
        }
    }
}

void encode_gs_v0(std::vector<std::uint8_t>& out, const Canvas& canvas) {
    const std::size_t row_bytes = canvas.width() / 8;
    for (std::size_t top = 0; top < canvas.height(); top += kBandRows) {
        const std::size_t rows = std::min(kBandRows, canvas.height() - top);
        put(out, {0x1D, 0x76, 0x30, 0x00});
        // This command takes its width in bytes, 72 for 576 dots, whereas GS ( L below takes it in
        // dots.
        put16(out, row_bytes);
        put16(out, rows);
        put_packed_rows(out, canvas, top, rows);
    }
}

void encode_gs_l(std::vector<std::uint8_t>& out, const Canvas& canvas) {
    const std::size_t row_bytes = canvas.width() / 8;
    for (std::size_t top = 0; top < canvas.height(); top += kBandRows) {
        const std::size_t rows = std::min(kBandRows, canvas.height() - top);
        put(out, {0x1D, 0x28, 0x4C});
        // The length covers the ten parameter bytes that follow as well as the image: a full band
        // at 576 dots gives 72 × 128 + 10 = 9226.
        put16(out, row_bytes * rows + 10);
        put(out, {0x30, 0x70, 0x30, 0x01, 0x01, 0x31});
        put16(out, canvas.width());
        put16(out, rows);
        put_packed_rows(out, canvas, top, rows);
        // The command above only stores the band in the printer's buffer; this one prints it, so
        // it must follow each band.
        put(out, {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
    }
}

void encode_esc_star(std::vector<std::uint8_t>& out, const Canvas& canvas) {
    const std::size_t width = canvas.width();
    const std::size_t height = canvas.height();
    const std::uint8_t* px = canvas.pixels().data();
    // Sets the line spacing to 24 dots, the height of a strip, so that the line feed after each
    // strip leaves no white gap.
    put(out, {0x1B, 0x33, 0x18});
    for (std::size_t r = 0; r < height; r += 24) {
        put(out, {0x1B, 0x2A, 0x21});
        put16(out, width);
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t k = 0; k < 3; ++k) {
                std::uint8_t byte = 0;
                for (std::size_t b = 0; b < 8; ++b) {
                    const std::size_t y = r + 8 * k + b;
                    // The last strip is padded with blank dots: 100 rows make five strips, the
                    // fifth holding 4 real rows and 20 blank ones.
                    if (y < height && px[y * width + x] >= kBlackFrom) {
                        byte |= static_cast<std::uint8_t>(0x80 >> b);
                    }
                }
                out.push_back(byte);
            }
        }
        out.push_back(0x0A);
    }
    // Restores the default spacing; otherwise the four-line feed in frame_job would use 24-dot
    // lines.
    put(out, {0x1B, 0x32});
}

}  // namespace

std::vector<std::uint8_t> encode_image(const Canvas& canvas, printing::ImageMode mode) {
    std::vector<std::uint8_t> out;
    switch (mode) {
        case printing::ImageMode::GS_V0: encode_gs_v0(out, canvas); break;
        case printing::ImageMode::ESC_STAR: encode_esc_star(out, canvas); break;
        case printing::ImageMode::GS_L: encode_gs_l(out, canvas); break;
    }
    return out;
}

std::vector<std::uint8_t> frame_job(const Canvas& canvas, printing::ImageMode mode,
                                    bool drawer_kick) {
    // The reset comes first so that settings left by an earlier job do not affect this one.
    std::vector<std::uint8_t> out{0x1B, 0x40};
    const auto image = encode_image(canvas, mode);
    out.insert(out.end(), image.begin(), image.end());
    if (drawer_kick) put(out, {0x1B, 0x70, 0x00, 0x19, 0xFA});
    // Feeds before cutting so that the last printed rows clear the cutter.
    put(out, {0x1B, 0x64, 0x04});
    put(out, {0x1D, 0x56, 0x42, 0x00});
    return out;
}

}  // namespace raster
