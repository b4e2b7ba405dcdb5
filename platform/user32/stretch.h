// Copies an X8R8G8B8 image onto a 32-bit destination of any size, nearest neighbour, the way the
// platform's windowed Present stretches a back buffer over a client area. The column mapping is
// planned once per pair of sizes as runs of consecutive source pixels, so that a frame is a series
// of memcpy calls and allocates nothing. Rows the image marks as cleared are filled with the clear
// colour instead, and not even that when the destination row already holds it from the last copy.
#pragma once

#include <present.h>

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
    // Copies the whole image; `kept` tells that the destination still holds what the last copy
    // left there, so that rows known to show the clear colour can be skipped.
    void copy(const Image& source, const PixelTarget& destination, bool kept);

private:
    // Consecutive destination pixels that come from consecutive source pixels.
    struct Run {
        int destination;
        int source;
        int length;
    };

    void plan(const Image& source, const PixelTarget& destination);
    void copyRow(const Image& source, const PixelTarget& destination, int y);

    std::vector<Run> runs_;
    std::vector<int> sourceRows_;  // for each destination row
    std::vector<std::int64_t>
        knownFill_;  // for each destination row, the one colour it holds, or -1
    PixelTarget planned_{};
    int plannedSource_[2] = {};  // source width and height of the plan
};

}  // namespace user32
