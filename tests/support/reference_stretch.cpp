/*
 * Computes a stretched image pixel by pixel and judges how far another image strays from it. Both
 * filters map destination centres to source centres, nearest in whole numbers and bilinear in
 * doubles. The comparisons look at the three low bytes only, so the top byte never counts as a
 * difference.
 */
#include "reference_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double channel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// Where destination index `i`'s centre falls among the source centres, kept inside them.
double sourcePosition(int i, int sourceSize, int destinationSize)
{
    // Stretching 2 pixels to 4 puts index 1 at 1.5 * 2 / 4 - 0.5 = 0.25, while index 0 gives -0.25
    // and is clamped to 0.
    const double at = (i + 0.5) * sourceSize / destinationSize - 0.5;
    return std::clamp(at, 0.0, static_cast<double>(sourceSize - 1));
}

}  // namespace

PixelImage referenceStretch(const PixelImage& source, int width, int height, bool bilinear)
{
    PixelImage out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    const auto at = [&](int x, int y) { return source.pixels[std::size_t(y) * source.width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t& pixel = out.pixels[std::size_t(y) * width + x];
            if (!bilinear) {
                // The centre (x + 0.5) * source / width, doubled to stay in integers: from 4
                // pixels to 2, columns 0 and 1 take source columns 1 and 3.
                pixel = at((2 * x + 1) * source.width / (2 * width),
                           (2 * y + 1) * source.height / (2 * height));
                continue;
            }
            const double u = sourcePosition(x, source.width, width);
            const double v = sourcePosition(y, source.height, height);
            const int x0 = static_cast<int>(u);
            const int y0 = static_cast<int>(v);
            // At the last column or row the neighbour would lie outside the source; it repeats the
            // edge pixel, whose weight is then 0.
            const int x1 = std::min(x0 + 1, source.width - 1);
            const int y1 = std::min(y0 + 1, source.height - 1);
            const double fx = u - x0;
            const double fy = v - y0;
            pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top =
                    channel(at(x0, y0), shift) * (1 - fx) + channel(at(x1, y0), shift) * fx;
                const double bottom =
                    channel(at(x0, y1), shift) * (1 - fx) + channel(at(x1, y1), shift) * fx;
                pixel |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy))
                         << shift;
            }
        }
    return out;
}

namespace {

// The largest difference of one colour channel between two pixels.
int pixelDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>(channel(a, shift)) -
                                             static_cast<int>(channel(b, shift))));
    return largest;
}

}  // namespace

int largestChannelDifference(const PixelImage& a, const PixelImage& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        largest = std::max(largest, pixelDifference(a.pixels[i], b.pixels[i]));
    return largest;
}

bool matchesStretch(const PixelImage& shown, const PixelImage& expected, bool blendedByServer)
{
    // Sizes must agree before any pixel is compared, since the loops index both images by the
    // first one's pixel count.
    if (shown.width != expected.width || shown.height != expected.height)
        return false;
    if (!blendedByServer)
        return largestChannelDifference(shown, expected) <= 1;
    std::size_t off = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        const int difference = pixelDifference(shown.pixels[i], expected.pixels[i]);
        if (difference > 6)
            return false;
        off += difference > 1;
    }
    // Multiplying avoids rounding the share: of 256 pixels, 2 may be off by more than one level,
    // but 3 fail.
    return off * 100 <= shown.pixels.size();
}
