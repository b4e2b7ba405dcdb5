#include "stretch.h"

#include <cstring>

namespace user32 {

namespace {

// The source index whose pixel covers the centre of destination index `i`.
int nearest(int i, int sourceSize, int destinationSize)
{
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * sourceSize / (2 * static_cast<std::int64_t>(destinationSize)));
}

}  // namespace

void StretchPlan::plan(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    const int sizes[4] = {sourceWidth, sourceHeight, destinationWidth, destinationHeight};
    if (std::memcmp(sizes, sizes_, sizeof sizes) == 0)
        return;
    std::memcpy(sizes_, sizes, sizeof sizes);

    runs_.clear();
    for (int x = 0; x < destinationWidth; ++x) {
        const int source = nearest(x, sourceWidth, destinationWidth);
        if (!runs_.empty() && runs_.back().source + runs_.back().length == source)
            ++runs_.back().length;  // continues the run
        else
            runs_.push_back({x, source, 1});
    }
    sourceRows_.resize(static_cast<std::size_t>(destinationHeight));
    for (int y = 0; y < destinationHeight; ++y)
        sourceRows_[y] = nearest(y, sourceHeight, destinationHeight);
}

void StretchPlan::copy(const Image& source, const PixelTarget& destination)
{
    plan(source.width, source.height, destination.width, destination.height);
    for (int y = 0; y < destination.height; ++y) {
        std::uint32_t* row = destination.pixels + static_cast<std::size_t>(y) * destination.pitch;
        if (y > 0 && sourceRows_[y] == sourceRows_[y - 1]) {  // an enlarged row repeats the one above
            std::memcpy(row, row - destination.pitch, static_cast<std::size_t>(destination.width) * 4);
            continue;
        }
        const std::uint32_t* sourceRow = source.pixels.data() + static_cast<std::size_t>(sourceRows_[y]) * source.pitch;
        for (const Run& run : runs_)
            std::memcpy(row + run.destination, sourceRow + run.source, static_cast<std::size_t>(run.length) * 4);
    }
}

}  // namespace user32
