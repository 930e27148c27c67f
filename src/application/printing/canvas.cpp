/*
 * Draws a document from top to bottom into one growing grey bitmap. A drawing call first logs
 * itself when recording is on, then append_rows adds a blank band at the bottom and the ink goes
 * into that band. Text is stripped of control characters, wrapped, shaped and blended in by
 * draw_glyphs, while rules, logo and QR code write full ink directly. Between calls the buffer
 * holds exactly width_ × height_ bytes, and all pixel indexing depends on that.
 */
#include "application/printing/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <qrencode.h>

namespace raster {

namespace {

// Counted in rows, not bytes: at 576 dots a small first band reserves 1024 × 576 = 589,824 bytes.
constexpr std::size_t kGrowRows = 1024;

// Halves away from zero, in single precision.
long nearest(float v) { return std::lround(v); }

CanvasOp op(CanvasOp::Kind kind, std::string_view text = {}, std::string_view value = {},
            TextStyle style = {}, std::size_t count = 0, std::size_t height = 0) {
    CanvasOp o;
    o.kind = kind;
    o.text = std::string(text);
    o.value = std::string(value);
    o.style = style;
    o.count = count;
    o.height = height;
    return o;
}

}  // namespace

// Size 24 gives 1.45 × 24 = 34.8, so 35 rows. A size of zero, below zero or NaN fails the
// comparison and gives 0 instead of reaching the cast.
std::size_t line_height(float size) {
    const float rows = std::ceil(1.45f * size);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

// 58 mm gives 384 dots; 59 mm and 80 mm give 576. Both are multiples of 8, which the bit packing
// in escpos.cpp needs.
std::size_t width_for_paper(std::int64_t paper_width_mm) { return paper_width_mm < 59 ? 384 : 576; }

std::size_t Canvas::append_rows(std::size_t n) {
    const std::size_t top = height_;
    const std::size_t needed = pixels_.size() + n * width_;
    // A receipt grows by bands of a few dozen rows to over a thousand: growing in big steps
    // keeps it from being copied again and again.
    if (needed > pixels_.capacity()) {
        pixels_.reserve(std::max({needed, 2 * pixels_.capacity(), kGrowRows * width_}));
    }
    // New rows start at 0, so a band is blank until drawn on. height_ has to grow with the buffer
    // because draw_glyphs clips against it.
    pixels_.resize(needed, 0);
    height_ += n;
    return top;
}

void Canvas::gap(std::size_t rows) {
    if (ops_) ops_->push_back(op(CanvasOp::Kind::Gap, {}, {}, {}, rows));
    append_rows(rows);
}

void Canvas::text(std::string_view text, const TextStyle& style) {
    // Recorded as passed in, before stripping and wrapping, so one call is one entry however many
    // lines it makes.
    if (ops_) ops_->push_back(op(CanvasOp::Kind::Text, text, {}, style));
    const std::string clean = strip_control_chars(text);
    const float limit = static_cast<float>(width_);
    for (const std::string& line : wrap_lines(clean, style.size, style.bold, limit)) {
        const ShapedLine shaped = shape_line(line, style.size, style.bold);
        // band_height measures from the current height_, so it must run before append_rows moves
        // it.
        const std::size_t top = append_rows(band_height(shaped));
        float x = 0;
        switch (style.align) {
            // A line wider than the canvas gets a negative x here and loses its left end to
            // clipping; centring stops at 0 and loses the right end instead.
            case Align::Right: x = limit - shaped.width; break;
            case Align::Center: x = std::max((limit - shaped.width) * 0.5f, 0.0f); break;
            case Align::Left: x = 0; break;
        }
        draw_glyphs(shaped, x, top);
    }
}

void Canvas::row(std::string_view label, std::string_view value, float size, bool bold) {
    if (ops_) {
        ops_->push_back(op(CanvasOp::Kind::Row, label, value, {size, Align::Right, bold}));
    }
    const std::string clean_label = strip_control_chars(label);
    const ShapedLine shaped_value = shape_line(strip_control_chars(value), size, bold);
    const float width = static_cast<float>(width_);
    // The label gets what the value leaves, less a gap of 0.8 × size, but at least 40% of the
    // width. At 576 dots, size 24 and a value 100 wide, that is 576 - 100 - 19.2 = 456.8.
    const float limit = std::max(width - shaped_value.width - 0.8f * size, 0.4f * width);
    const auto lines = wrap_lines(clean_label, size, bold, limit);
    // Without this branch a label that wraps to no lines would skip the loop below, and the value
    // would be lost with it.
    if (lines.empty()) {
        const std::size_t top = append_rows(band_height(shaped_value));
        draw_glyphs(shaped_value, 0, top);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ShapedLine shaped = shape_line(lines[i], size, bold);
        const bool last = i + 1 == lines.size();
        // The last label line shares its band with the value, so the band takes the deeper of the
        // two.
        const std::size_t top =
            append_rows(std::max(band_height(shaped), last ? band_height(shaped_value) : 0));
        draw_glyphs(shaped, width - shaped.width, top);
        if (last) draw_glyphs(shaped_value, 0, top);
    }
}

void Canvas::rule() {
    if (ops_) ops_->push_back(op(CanvasOp::Kind::Rule));
    const std::size_t top = append_rows(10);
    for (std::size_t y = top + 4; y <= top + 6; ++y) {
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y * width_), width_, 255);
    }
}

void Canvas::dashed_rule() {
    if (ops_) ops_->push_back(op(CanvasOp::Kind::DashedRule));
    const std::size_t top = append_rows(14);
    for (std::size_t y = top + 6; y <= top + 7; ++y) {
        for (std::size_t x = 0; x < width_; ++x) {
            if (x % 8 < 5) set_ink(x, y);
        }
    }
}

void Canvas::logo(std::size_t logo_width, std::size_t logo_height,
                  std::span<const std::uint8_t> bits) {
    if (ops_) {
        ops_->push_back(op(CanvasOp::Kind::Logo, {}, {}, {}, logo_width, logo_height));
    }
    if (logo_width == 0 || logo_height == 0) return;
    const std::size_t row_bytes = (logo_width + 7) / 8;
    // Dividing instead of multiplying keeps a huge height from overflowing the check. row_bytes is
    // at least 1 here because a zero width has already returned.
    if (bits.size() / row_bytes < logo_height) return;
    const std::size_t top = append_rows(logo_height);
    // A logo wider than the canvas keeps its leftmost width_ columns. A 200-dot logo on 384 dots
    // starts at column 92.
    const std::size_t n = std::min(width_, logo_width);
    const std::size_t x0 = (width_ - n) / 2;
    for (std::size_t i = 0; i < logo_height; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const std::uint8_t byte = bits[i * row_bytes + j / 8];
            if ((byte >> (7 - j % 8)) & 1) set_ink(x0 + j, top + i);
        }
    }
}

void Canvas::qr(std::string_view text) {
    if (ops_) ops_->push_back(op(CanvasOp::Kind::Qr, text));
    const std::string owned(text);
    // Version 0 lets the library pick the smallest version that fits. The unique_ptr frees the
    // code on every way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return;
    const auto m = static_cast<std::size_t>(code->width);
    // Aims at a third of the width, counting the quiet zone. With 576 dots and 21 modules, 192 /
    // 25 gives 7 dots a module and a side of 175. Dense codes fall back to 2 dots a module and may
    // then be wider than a third.
    std::size_t s = (width_ / 3) / (m + 4);
    if (s < 3) s = 2;
    const std::size_t side = (m + 4) * s;
    const std::size_t x0 = side > width_ ? 0 : (width_ - side) / 2;
    const std::size_t top = append_rows(side);
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < m; ++c) {
            if ((code->data[r * m + c] & 1) == 0) continue;
            const std::size_t bx = x0 + s * (c + 2);
            const std::size_t by = top + s * (r + 2);
            for (std::size_t dy = 0; dy < s; ++dy) {
                // set_ink checks no bounds, so columns past the right edge are cut here; the band
                // already has rows for the full side.
                for (std::size_t dx = 0; dx < s && bx + dx < width_; ++dx)
                    set_ink(bx + dx, by + dy);
            }
        }
    }
}

// Size 24 on an empty canvas has its baseline at row 26 and a normal band of 35 rows; a glyph with
// ymin -12 ends at 38, so the band becomes 38 rows.
std::size_t Canvas::band_height(const ShapedLine& line) const {
    std::size_t rows = line_height(line.size);
    const long top = static_cast<long>(height_);
    for (const PositionedGlyph& g : line.glyphs) {
        const GlyphBitmap& bitmap =
            glyph_bitmap(font_slot(g.arabic, line.bold), line.size, g.glyph_id);
        if (bitmap.w == 0 || bitmap.h == 0) continue;
        // The row below the glyph's last one, placed as draw_glyphs places it.
        const long end = glyph_baseline(line.size, top, g.y) - bitmap.ymin;
        if (end > top) rows = std::max(rows, static_cast<std::size_t>(end - top));
    }
    return rows;
}

// Shared by measuring and drawing so that both round alike; a separate formula could put a glyph's
// last row outside its band. A positive glyph_y raises the glyph.
long Canvas::glyph_baseline(float size, long top, float glyph_y) {
    return nearest(1.1f * size + static_cast<float>(top) - glyph_y);
}

void Canvas::draw_glyphs(const ShapedLine& line, float x, std::size_t top) {
    const auto width = static_cast<long>(width_);
    const auto height = static_cast<long>(height_);
    for (const PositionedGlyph& g : line.glyphs) {
        const GlyphBitmap& bitmap =
            glyph_bitmap(font_slot(g.arabic, line.bold), line.size, g.glyph_id);
        if (bitmap.w == 0 || bitmap.h == 0) continue;
        const long left = nearest(x + g.x) + bitmap.xmin;
        const long baseline = glyph_baseline(line.size, static_cast<long>(top), g.y);
        // ymin is the bitmap's lower edge relative to the baseline, negative below it. With
        // baseline 26, h 18 and ymin -5 the glyph fills rows 13 to 30.
        const long row0 = baseline - bitmap.h - bitmap.ymin;
        for (long r = 0; r < bitmap.h; ++r) {
            const long y = row0 + r;
            if (y < 0 || y >= height) continue;
            std::uint8_t* dst = pixels_.data() + y * width;
            const std::uint8_t* src = bitmap.coverage.data() + r * bitmap.w;
            for (long c = 0; c < bitmap.w; ++c) {
                const long px = left + c;
                if (px < 0 || px >= width) continue;
                // Keeps the darker value where glyphs overlap, so joined letters neither wrap past
                // 255 nor get erased by a neighbour's blank pixels.
                dst[px] = std::max(dst[px], src[c]);
            }
        }
    }
}

}  // namespace raster
