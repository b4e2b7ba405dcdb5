// Pictures read back from a window (the tests' shared 0x00RRGGBB pixel image, which also writes
// PNG files): picking out a region, and counting the viewer's colours in it.
#pragma once

#include "png_image.h"

#include <cstddef>
#include <cstdint>

namespace e2e {

using Image = PixelImage;

inline std::uint32_t pixelAt(const Image& image, int x, int y)
{
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// The region `width` × `height` at (x, y), which must lie inside the picture.
Image crop(const Image& image, int x, int y, int width, int height);

// The centre half of the picture in each direction.
Image middle(const Image& image);

// How many pixels are black, the cone's pure red or pure white, or anything else (a blend of the
// two, as Gouraud shading gives).
struct ColourCounts {
    int black = 0;
    int red = 0;
    int white = 0;
    int blended = 0;

    int lit() const { return red + white + blended; }
};

ColourCounts countColours(const Image& image);

// Whether both of the cone's colours show in the middle of the picture.
bool showsConeInMiddle(const Image& image);

}  // namespace e2e
