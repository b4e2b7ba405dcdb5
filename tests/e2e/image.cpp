// Pictures: cropping and counting colours.
#include "image.h"

namespace e2e {

Image crop(const Image& image, int x, int y, int width, int height)
{
    Image region{.width = width, .height = height, .pixels = {}};
    region.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int row = y; row < y + height; ++row) {
        // Rows lie end to end without padding: in a picture 100 wide, x = 10 in row 2 starts at
        // index 210.
        const auto start =
            image.pixels.begin() + static_cast<std::ptrdiff_t>(row) * image.width + x;
        region.pixels.insert(region.pixels.end(), start, start + width);
    }
    return region;
}

Image middle(const Image& image)
{
    // Integer division rounds down, so a picture 5 wide gives x = 1 and width 2; one narrower or
    // lower than 2 gives an empty region.
    return crop(image, image.width / 4, image.height / 4, image.width / 2, image.height / 2);
}

ColourCounts countColours(const Image& image)
{
    ColourCounts counts;
    for (std::uint32_t pixel : image.pixels) {
        switch (pixel) {
        // Matches are exact: 0xFE0000 counts as blended, not red.
        case 0x000000:
            ++counts.black;
            break;
        case 0xFF0000:
            ++counts.red;
            break;
        case 0xFFFFFF:
            ++counts.white;
            break;
        default:
            ++counts.blended;
            break;
        }
    }
    return counts;
}

bool showsConeInMiddle(const Image& image)
{
    const ColourCounts counts = countColours(middle(image));
    // Blended pixels do not count, so one exact pixel of each colour is needed.
    return counts.red > 0 && counts.white > 0;
}

}  // namespace e2e
