// Lays an X8R8G8B8 image onto a 32-bit destination of any size, nearest neighbour, the way the
// platform's windowed Present stretches a back buffer over a client area. The mapping is planned
// once per pair of sizes: columns as runs of consecutive source pixels, so that drawing a row is a
// few memcpy calls, and for each source row and column the first destination one that shows it,
// so that a rectangle of the image maps to the rectangle of the destination that shows it. Drawing
// allocates nothing. A row's columns outside its range are filled with its colour, not read.
#pragma once

#include <present.h>

#include "geometry.h"

#include <cstdint>
#include <vector>

namespace present {

// A destination: `pitch` pixels between the starts of rows.
struct PixelTarget {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

class StretchPlan {
public:
    // Plans for an image of the given size onto a destination of the given size.
    void plan(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);

    // The rectangle of the destination that shows a rectangle of the image; it may be empty.
    Rect map(const Rect& source) const;

    // Draws a rectangle of the destination from the image.
    void draw(const Image& source, const PixelTarget& destination, const Rect& rect) const;

private:
    // Consecutive destination pixels that come from consecutive source pixels.
    struct Run {
        int destination;
        int source;
        int length;
    };

    // Copies destination columns [begin, end) of a row from its source row.
    void copyColumns(std::uint32_t* row, const std::uint32_t* sourceRow, int begin, int end) const;

    std::vector<Run> runs_;
    std::vector<int> sourceRows_;        // for each destination row
    std::vector<int> firstColumnOf_;     // for each source column and one past: a destination one
    std::vector<int> firstRowOf_;        // for each source row and one past: a destination one
    int planned_[4] = {-1, -1, -1, -1};  // the sizes planned for
};

}  // namespace present
