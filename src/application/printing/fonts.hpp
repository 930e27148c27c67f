#pragma once
// The four receipt fonts, built into the program (Noto Sans Arabic and Noto Sans, each in
// Regular and Bold), by slot.

#include <cstddef>
#include <cstdint>
#include <span>

namespace raster {

enum class FontSlot : std::uint8_t {
    arabic_regular = 0,
    arabic_bold = 1,
    latin_regular = 2,
    latin_bold = 3
};

inline constexpr int kFontSlots = 4;

// The TrueType file of the slot, embedded at build time.
std::span<const unsigned char> embedded_font(FontSlot slot);

}  // namespace raster
