/*
 * Turns receipt text into positioned glyphs and coverage bitmaps, with FriBidi resolving
 * directions, HarfBuzz shaping and FreeType drawing. A line goes through decode, visual_runs and
 * script_segments, and each segment is shaped with the Latin or Arabic font of the asked weight
 * while a pen adds up the advances. wrap_lines measures by calling the same shape_line. Fonts load
 * on first use and are then shared by all threads, while the HarfBuzz buffer belongs to one thread
 * and the bitmap cache sits behind a mutex. A font that does not load ends the process.
 */
#include "application/printing/shaping.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace raster {

namespace {

// One receipt font, parsed for the shaper and prepared for the rasteriser; lives until the
// process ends.
struct LoadedFont {
    hb_font_t* shaper = nullptr;
    FT_Face face = nullptr;
    float units_per_em = 0;
};

[[noreturn]] void fatal(const char* what) {
    std::fprintf(stderr, "Fatal internal error: %s\n", what);
    std::abort();
}

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) fatal("the font rasteriser did not start");
        return lib;
    }();
    return library;
}

// Neither HarfBuzz nor FreeType copies the bytes here, so they have to stay in place until the
// process ends.
LoadedFont load_font(std::span<const unsigned char> bytes) {
    LoadedFont font;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    const unsigned upem = hb_face_get_upem(face);
    // HarfBuzz reports bad data as an empty face and not as an error, so the glyph count is what
    // shows that parsing failed.
    if (hb_face_get_glyph_count(face) == 0 || upem == 0) fatal("an embedded font does not parse");
    font.shaper = hb_font_create(face);
    hb_face_destroy(face);
    // With the scale equal to the em, positions come back in font units and one shaper serves all
    // sizes: at 1000 units per em and size 24, an advance of 500 becomes 500 × 24 / 1000 = 12
    // pixels.
    hb_font_set_scale(font.shaper, static_cast<int>(upem), static_cast<int>(upem));
    hb_font_make_immutable(font.shaper);
    font.units_per_em = static_cast<float>(upem);
    if (FT_New_Memory_Face(freetype(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &font.face) != 0) {
        fatal("an embedded font does not load into the rasteriser");
    }
    return font;
}

const LoadedFont& init_font_once(FontSlot slot) {
    // One flag per slot, so text that needs only one font does not load the others.
    static std::once_flag once[kFontSlots];
    static LoadedFont fonts[kFontSlots];
    const auto i = static_cast<std::size_t>(slot);
    std::call_once(once[i], [&] { fonts[i] = load_font(embedded_font(slot)); });
    return fonts[i];
}

// Decides both the font and the direction: Arabic punctuation and Arabic-Indic digits count, ASCII
// digits do not. One such character makes shape_line set the whole line right to left.
bool is_arabic(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// UTF-8 to code points with the byte offset of each (and the end); a broken sequence becomes
// U+FFFD, one byte at a time.
struct Decoded {
    std::u32string chars;
    // One entry more than chars, so that offsets[i] is also valid as the end of the last
    // character.
    std::vector<std::size_t> offsets;
};

Decoded decode(std::string_view s) {
    Decoded out;
    out.chars.reserve(s.size());
    out.offsets.reserve(s.size() + 1);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80           ? 1
                                : (b >> 5) == 0x6  ? 2
                                : (b >> 4) == 0xE  ? 3
                                : (b >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0 in two
        // bytes, which is under 0x80, and so becomes two U+FFFD.
        ok = ok && !(len == 2 && c < 0x80) && !(len == 3 && c < 0x800) &&
             !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
        out.chars.push_back(ok ? c : U'\uFFFD');
        out.offsets.push_back(i);
        i += ok ? len : 1;
    }
    out.offsets.push_back(s.size());
    return out;
}

struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;
    bool arabic = false;
};

struct LevelRun {
    std::size_t start = 0;
    std::size_t end = 0;
    FriBidiLevel level = 0;
};

// The line's level runs in visual order (UAX #9, L1 and L2) with the paragraph level forced.
std::vector<LevelRun> visual_runs(const std::u32string& text, bool rtl) {
    const auto n = static_cast<FriBidiStrIndex>(text.size());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    fribidi_get_bidi_types(chars, n, types.data());
    fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
    FriBidiParType direction = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                            levels.data()) == 0) {
        // FriBidi returns 0 when it fails; the line is then laid out in the paragraph direction
        // alone.
        levels.assign(text.size(), rtl ? 1 : 0);
    } else {
        // Only for rule L1 (trailing white space back to the paragraph level); the runs are
        // reordered below so that each keeps its text in logical order for the shaper.
        [[maybe_unused]] const FriBidiLevel max_level =
            fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr, nullptr);
    }

    std::vector<LevelRun> runs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (runs.empty() || runs.back().level != levels[i]) {
            runs.push_back({i, i + 1, levels[i]});
        } else {
            runs.back().end = i + 1;
        }
    }
    FriBidiLevel highest = 0;
    FriBidiLevel lowest_odd = 255;
    for (const auto& r : runs) {
        highest = std::max(highest, r.level);
        if (r.level % 2 == 1) lowest_odd = std::min(lowest_odd, r.level);
    }
    // From the highest level down, each stretch of runs at that level or above is turned round.
    // For an Arabic, a Latin and an Arabic run at levels 1, 2, 1, level 2 turns the Latin run
    // alone and level 1 turns all three, so the last run comes first. A line wholly at level 0 is
    // left as it is.
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return runs;
}

// Cuts a run where the font changes. White space joins the segment before it, so a space between
// two Arabic words does not split them into separate shaping calls; at the start of a run it opens
// a Latin segment.
std::vector<Segment> script_segments(const std::u32string& text, const LevelRun& run) {
    std::vector<Segment> segments;
    for (std::size_t i = run.start; i < run.end; ++i) {
        const char32_t c = text[i];
        if (is_white_space(c)) {
            if (segments.empty()) {
                segments.push_back({i, i + 1, false});
            } else {
                segments.back().end = i + 1;
            }
            continue;
        }
        const bool arabic = is_arabic(c);
        if (segments.empty() || segments.back().arabic != arabic) {
            segments.push_back({i, i + 1, arabic});
        } else {
            segments.back().end = i + 1;
        }
    }
    return segments;
}

// One buffer per thread, freed when the thread ends. It still holds the last segment when handed
// out, so the caller clears it first.
hb_buffer_t* thread_buffer() {
    struct Owned {
        hb_buffer_t* buffer = hb_buffer_create();
        ~Owned() { hb_buffer_destroy(buffer); }
    };
    thread_local Owned owned;
    return owned.buffer;
}

// Packs the size's bit pattern into bits 24 to 55, the slot into 16 to 23 and the glyph into the
// low 16, so the parts do not overlap while slots stay under 256. Sizes match only when their bits
// are equal.
std::uint64_t glyph_key(FontSlot slot, float size, std::uint16_t glyph_id) {
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(size)) << 24) |
           (static_cast<std::uint64_t>(slot) << 16) | glyph_id;
}

}  // namespace

FontSlot font_slot(bool arabic, bool bold) {
    if (arabic) return bold ? FontSlot::arabic_bold : FontSlot::arabic_regular;
    return bold ? FontSlot::latin_bold : FontSlot::latin_regular;
}

// Works byte by byte, which UTF-8 allows: the bytes of a longer sequence are all 0x80 or more and
// pass. The cast matters where char is signed, as those bytes would otherwise compare below 0x20
// and be lost. A carriage return is dropped.
std::string strip_control_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 || b == '\t' || b == '\n') out.push_back(ch);
    }
    return out;
}

// Fills lines greedily: a word joins the current line if the two, shaped together with a space,
// fit; otherwise the line is closed and the word starts the next. A line feed closes the line in
// hand.
std::vector<std::string> wrap_lines(std::string_view text, float size, bool bold, float max_width) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view source = text.substr(pos, end - pos);
        if (!source.empty() && source.back() == '\r') source.remove_suffix(1);
        pos = end + 1;

        const Decoded decoded = decode(source);
        const std::u32string& chars = decoded.chars;
        std::string current;
        std::size_t i = 0;
        while (i < chars.size()) {
            if (is_white_space(chars[i])) {
                ++i;
                continue;
            }
            const std::size_t first = i;
            while (i < chars.size() && !is_white_space(chars[i])) ++i;
            const std::string_view word =
                source.substr(decoded.offsets[first], decoded.offsets[i] - decoded.offsets[first]);
            // A first word is taken unmeasured, which is what lets an overwide word through.
            if (current.empty()) {
                current = word;
                continue;
            }
            std::string candidate = current;
            candidate.push_back(' ');
            candidate.append(word);
            if (shape_line(candidate, size, bold).width > max_width) {
                lines.push_back(std::move(current));
                current = word;
            } else {
                current = std::move(candidate);
            }
        }
        if (!current.empty()) lines.push_back(std::move(current));
    }
    return lines;
}

ShapedLine shape_line(std::string_view line, float size, bool bold) {
    ShapedLine shaped;
    shaped.size = size;
    shaped.bold = bold;
    const std::u32string text = decode(line).chars;
    if (text.empty()) return shaped;

    bool rtl = false;
    for (char32_t c : text) rtl = rtl || is_arabic(c);

    hb_buffer_t* buffer = thread_buffer();
    float pen = 0;
    for (const LevelRun& run : visual_runs(text, rtl)) {
        const bool odd = run.level % 2 == 1;
        std::vector<Segment> segments = script_segments(text, run);
        // Segments come in logical order; in a right-to-left run the last one stands leftmost, and
        // the pen moves from the left.
        if (odd) std::reverse(segments.begin(), segments.end());
        for (const Segment& seg : segments) {
            const LoadedFont& font = init_font_once(font_slot(seg.arabic, bold));
            hb_buffer_clear_contents(buffer);
            // The text handed over starts and ends with the segment, so the shaper sees no
            // neighbours and joins no letters across its edges.
            hb_buffer_add_utf32(
                buffer, reinterpret_cast<const std::uint32_t*>(text.data()) + seg.start,
                static_cast<int>(seg.end - seg.start), 0, static_cast<int>(seg.end - seg.start));
            // Set before the guess, which fills in only what is unset: here the script and the
            // language.
            hb_buffer_set_direction(buffer, odd ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font.shaper, buffer, nullptr, 0);

            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            const float scale = size / font.units_per_em;
            for (unsigned g = 0; g < count; ++g) {
                // After shaping, codepoint holds a glyph index, and right-to-left glyphs already
                // come in visual order.
                shaped.glyphs.push_back({static_cast<float>(pos[g].x_offset) * scale + pen,
                                         static_cast<float>(pos[g].y_offset) * scale,
                                         static_cast<std::uint16_t>(info[g].codepoint),
                                         seg.arabic});
                pen += static_cast<float>(pos[g].x_advance) * scale;
            }
        }
    }
    shaped.width = pen;
    return shaped;
}

const GlyphBitmap& glyph_bitmap(FontSlot slot, float size, std::uint16_t glyph_id) {
    static std::mutex mutex;
    // Entries are never removed or changed, so a reference stays valid after the lock is gone.
    static std::unordered_map<std::uint64_t, GlyphBitmap> cache;
    const LoadedFont& font = init_font_once(slot);
    const std::uint64_t key = glyph_key(slot, size, glyph_id);

    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // If a FreeType call below fails, this empty bitmap is cached as it is and the glyph is not
    // tried again. The size is passed in 1/64 points at 72 dpi, where a point is a pixel: 24
    // becomes 1536.
    GlyphBitmap bitmap;
    // The rasteriser's face is not safe from two threads at once: it is only used under the lock.
    if (FT_Set_Char_Size(font.face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 72, 72) == 0 &&
        FT_Load_Glyph(font.face, glyph_id, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot g = font.face->glyph;
        const FT_Bitmap& b = g->bitmap;
        bitmap.w = static_cast<int>(b.width);
        bitmap.h = static_cast<int>(b.rows);
        bitmap.xmin = g->bitmap_left;
        // bitmap_top is the top edge above the baseline: with 18 and 20 rows, ymin is -2, two
        // pixels below it.
        bitmap.ymin = g->bitmap_top - bitmap.h;
        bitmap.coverage.resize(static_cast<std::size_t>(bitmap.w) *
                               static_cast<std::size_t>(bitmap.h));
        for (int row = 0; row < bitmap.h; ++row) {
            const unsigned char* src = b.buffer + static_cast<std::ptrdiff_t>(row) * b.pitch;
            std::copy(src, src + bitmap.w,
                      bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.w);
        }
    }
    return cache.emplace(key, std::move(bitmap)).first->second;
}

}  // namespace raster
