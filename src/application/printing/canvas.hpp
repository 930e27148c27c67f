#pragma once
// The drawing surface of every printed document: a grey-level bitmap exactly as wide as the
// print head (384 dots for paper below 59 mm, else 576) that grows downward item by item —
// text, label and value rows, rules, the logo and a QR code.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/printing/shaping.hpp"

namespace raster {

enum class Align : std::uint8_t { Right = 0, Center = 1, Left = 2 };

struct TextStyle {
    float size = 24;
    Align align = Align::Right;
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

// Rows one line of text at `size` takes: ceil(1.45 × size), never below 0. A line with a glyph
// reaching further below the baseline (the dots under a final yeh in the Arabic face) takes the
// rows down to that glyph's last one instead, so that no glyph is cut off.
std::size_t line_height(float size);

// The canvas width for a printer's paper width in millimetres.
std::size_t width_for_paper(std::int64_t paper_width_mm);

// One drawing call as a layout made it, for the layout tests: they compare what was asked
// for (texts, styles, order) rather than pixels.
struct CanvasOp {
    enum class Kind : std::uint8_t { Text, Row, Rule, DashedRule, Gap, Logo, Qr };
    Kind kind = Kind::Text;
    std::string text;        // Text, Row (the label), Qr
    std::string value;       // Row
    TextStyle style;         // Text; Row keeps its size and weight here
    std::size_t count = 0;   // Gap rows; Logo width
    std::size_t height = 0;  // Logo
    bool operator==(const CanvasOp&) const = default;
};

class Canvas {
public:
    explicit Canvas(std::size_t width) : width_(width) {}

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    // width × height bytes, row-major from the top: 0 no ink, 255 full ink.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint8_t at(std::size_t x, std::size_t y) const { return pixels_[y * width_ + x]; }

    // One band per wrapped line (line_height, or deeper for a deep glyph), aligned by the style.
    void text(std::string_view text, const TextStyle& style);
    // A label on the right (wrapped) and a value on the left of its last line.
    void row(std::string_view label, std::string_view value, float size, bool bold);
    // 10 rows, rows 4 to 6 full ink.
    void rule();
    // 14 rows, rows 6 and 7 dashed: 5 dots of ink, 3 blank.
    void dashed_rule();
    // Packed rows, most significant bit first, each ceil(width ÷ 8) bytes; centred. Adds
    // nothing when a side is 0 or the bits are too few.
    void logo(std::size_t logo_width, std::size_t logo_height, std::span<const std::uint8_t> bits);
    // A QR code of level M, centred with a quiet zone of 2 modules; nothing when no version
    // can hold the text.
    void qr(std::string_view text);
    // `rows` blank rows.
    void gap(std::size_t rows);
    // Every drawing call from now on is also appended to `ops` (nothing: stop recording).
    void record_into(std::vector<CanvasOp>* ops) { ops_ = ops; }

    // Draws the line's glyphs with its left edge at x into the band starting at row `top`.
    void draw_glyphs(const ShapedLine& line, float x, std::size_t top);

private:
    std::size_t append_rows(std::size_t n);  // returns the band's top row
    // Rows of the band a line drawn from the current height needs (see line_height).
    std::size_t band_height(const ShapedLine& line) const;
    // The baseline row of a glyph with y offset `glyph_y` in the band starting at row `top`.
    static long glyph_baseline(float size, long top, float glyph_y);
    void set_ink(std::size_t x, std::size_t y) { pixels_[y * width_ + x] = 255; }

    std::size_t width_;
    std::size_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<CanvasOp>* ops_ = nullptr;
};

}  // namespace raster
