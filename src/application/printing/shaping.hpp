#pragma once
// Receipt text: cleaning of control characters, line breaking at a width in pixels, and the
// shaping of one line into glyphs in left-to-right visual order, with Arabic joined and mixed
// directions resolved (paragraph direction forced from the line's content).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/printing/fonts.hpp"

namespace raster {

struct PositionedGlyph {
    float x = 0;  // pixels from the line's left edge to the glyph's origin, its x offset included
    float y = 0;  // the glyph's y offset in pixels, positive upward
    std::uint16_t glyph_id = 0;
    bool arabic = false;  // from an Arabic slot
};

struct ShapedLine {
    std::vector<PositionedGlyph> glyphs;  // visual order, left to right
    float width = 0;                      // the sum of all advances, pixels
    float size = 0;
    bool bold = false;
};

// Keeps every character from U+0020 up, tab and line feed; drops the other C0 controls.
std::string strip_control_chars(std::string_view text);

// Words joined by single spaces into lines whose shaped width stays within `max_width`; a word
// wider than that stands alone. Empty and blank source lines give no line.
std::vector<std::string> wrap_lines(std::string_view text, float size, bool bold, float max_width);

// Right to left when the line holds an Arabic character, else left to right.
ShapedLine shape_line(std::string_view line, float size, bool bold);

// The slot of a segment: Arabic or Latin, regular or bold.
FontSlot font_slot(bool arabic, bool bold);

// A glyph drawn by the rasteriser: w × h coverage bytes (0 none, 255 full), row-major from the
// top; xmin is the left edge's offset from the origin, ymin the bottom edge's height above the
// baseline.
struct GlyphBitmap {
    int w = 0;
    int h = 0;
    int xmin = 0;
    int ymin = 0;
    std::vector<std::uint8_t> coverage;
};

// The glyph of the slot rasterised at the pixel size. Drawn once per slot, size and glyph and
// kept for the life of the process; safe from any thread.
const GlyphBitmap& glyph_bitmap(FontSlot slot, float size, std::uint16_t glyph_id);

}  // namespace raster
