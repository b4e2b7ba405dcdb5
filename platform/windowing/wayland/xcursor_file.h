// One image of a cursor, read from the bytes of an Xcursor file: a header, a table of contents
// giving each chunk's type, nominal size and position, and image chunks of premultiplied ARGB
// pixels, all little-endian. The image is the first one of the nominal size nearest the size
// wanted, as libXcursor chooses. Every count and position is checked against the bytes given, so a
// truncated or corrupt file gives no image; so does an image with a side over 1024 pixels, larger
// than any theme's. Comment chunks and the later frames of an animation are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace windowing {

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied ARGB, rows `width` apart
};

// The image of the nominal size nearest `size` (the first size listed among equally near ones);
// nullopt when the file holds no image or is not a whole Xcursor file.
std::optional<CursorImage> parseXcursor(std::span<const std::uint8_t> file, int size);

}  // namespace windowing
