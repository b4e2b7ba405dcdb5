// Copies an X8R8G8B8 image onto a 32-bit destination of any size, nearest neighbour, the way the
// platform's windowed Present stretches a back buffer over a client area. The column mapping is
// planned once per pair of sizes as runs of consecutive source pixels, so that a frame is a series
// of memcpy calls and allocates nothing.
#pragma once

#include "present.h"

#include <cstdint>
#include <vector>

namespace user32 {

// A destination: `pitch` pixels between the starts of rows.
struct PixelTarget {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

class StretchPlan {
public:
    void copy(const Image& source, const PixelTarget& destination);

private:
    // Consecutive destination pixels that come from consecutive source pixels.
    struct Run {
        int destination;
        int source;
        int length;
    };

    void plan(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);

    std::vector<Run> runs_;
    std::vector<int> sourceRows_;  // for each destination row
    int sizes_[4] = {};            // source width, height, destination width, height of the plan
};

}  // namespace user32
