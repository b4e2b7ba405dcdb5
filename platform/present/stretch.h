// Lays an X8R8G8B8 image onto a 32-bit destination of any size, the way the platform's windowed
// Present stretches a back buffer over a client area and the system then scales that client area
// to the desktop's scale. Nearest neighbour copies pixels, for whole ratios; bilinear blends the
// four source pixels around each destination pixel's centre, for every other ratio, where nearest
// would make some pixels wider than others. The mapping is planned once per pair of sizes and
// filter: for each destination row and column the source ones it reads, nearest's columns also as
// runs of consecutive source pixels, so that drawing a row is a few memcpy calls (magnified, pixel
// by pixel, or a copy of the row above where that shows the same source row), and for each source
// row and column the destination ones that read it, so that a rectangle of the image maps to the
// rectangle of the destination that shows it. Drawing allocates nothing. A row's columns outside
// its range are taken as its colour, not read.
#pragma once

#include <present.h>

#include <present/geometry.h>
#include <present/stretch_filter.h>

#include <array>
#include <cstdint>
#include <vector>

namespace present {

// The weight of a whole source pixel in a bilinear blend: weights are kept in 4096ths, fine
// enough that a blend is within half a level of the exact one before it is rounded.
constexpr int wholeWeight = 4096;

class StretchPlan {
public:
    // Plans for an image of the given size onto a destination of the given size.
    void plan(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight,
              StretchFilter filter = StretchFilter::nearest);

    // The rectangle of the destination that shows a rectangle of the image; it may be empty.
    Rect map(const Rect& source) const;

    // Draws a rectangle of the destination from the image.
    void draw(const Image& source, const PixelTarget& destination, const Rect& rect);

private:
    // Consecutive destination pixels that come from consecutive source pixels.
    struct Run {
        int destination;
        int source;
        int length;
    };

    // One direction of the mapping.
    struct Axis {
        std::vector<int> first;    // for each destination index: the first source index it reads
        std::vector<int> weight;   // for each: the weight of the source index after `first`
        std::vector<int> reached;  // for each source index and one past: the first destination
                                   // index that reads it or a later one
        std::vector<int> passed;   // for each source index and one past: the first destination
                                   // index that reads nothing before it

        void plan(int sourceSize, int destinationSize, StretchFilter filter);
        // The last source index destination index `i` reads.
        int last(int i) const { return first[i] + (weight[i] != 0); }
    };

    // Copies destination columns [begin, end) of a row from its source row.
    void copyColumns(std::uint32_t* row, const std::uint32_t* sourceRow, int begin, int end) const;
    void drawNearest(const Image& source, const PixelTarget& destination, const Rect& rect) const;
    void drawBilinear(const Image& source, const PixelTarget& destination, const Rect& rect);
    // Source row `y`'s columns [begin, end) with its fill in place, in one of two scratch rows.
    const std::uint32_t* resolved(const Image& source, int y, int begin, int end);

    StretchFilter filter_ = StretchFilter::nearest;
    std::vector<Run> runs_;
    bool shortRuns_ = false;  // runs of fewer than four pixels on average, as when magnifying:
                              // pixels are then copied one by one rather than run by run
    Axis columns_;
    Axis rows_;
    std::array<std::vector<std::uint32_t>, 2> scratch_;  // source rows for bilinear blends
    std::array<int, 2> scratchRows_ = {-1, -1};          // the source row each holds, or -1
    int planned_[5] = {-1, -1, -1, -1, -1};              // the sizes and filter planned for
};

}  // namespace present
