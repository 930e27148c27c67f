#pragma once
// A finished canvas as the ESC/POS byte stream a job stores: the 1-bit image in one of three
// raster commands, framed by initialise, the optional drawer kick, feed and cut.

#include <cstdint>
#include <vector>

#include "application/printing/canvas.hpp"

namespace printing {

// The printer's raster command, stored as its name in printers.image_mode.
enum class ImageMode : std::uint8_t { GS_V0, ESC_STAR, GS_L };

}  // namespace printing

namespace raster {

// The image commands alone. A dot prints black from ink 128 up.
std::vector<std::uint8_t> encode_image(const Canvas& canvas, printing::ImageMode mode);

// 1B 40, the image, 1B 70 00 19 FA when the drawer is kicked, 1B 64 04, 1D 56 42 00.
std::vector<std::uint8_t> frame_job(const Canvas& canvas, printing::ImageMode mode,
                                    bool drawer_kick);

}  // namespace raster
