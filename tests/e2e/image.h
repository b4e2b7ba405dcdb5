// Pictures read back from a window: pixels as 0xRRGGBB, the counts of the viewer's colours in
// them, and writing them as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row from the top

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The part `cropWidth` × `cropHeight` at (x, y), which must lie inside the picture.
    Image crop(int x, int y, int cropWidth, int cropHeight) const;
    // The centre half of the picture in each direction.
    Image middle() const { return crop(width / 4, height / 4, width / 2, height / 2); }
    bool operator==(const Image&) const = default;
};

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

// Writes the picture as an 8-bit RGB PNG file; throws std::runtime_error if it cannot.
void writePng(const Image& image, const std::string& path);

}  // namespace e2e
