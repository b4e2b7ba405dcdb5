// What changed between two presented images, as a list of rectangles, found one of two ways:
// - from the rows alone (ShownRows): a band of consecutive changed rows, no taller than an even
//   share of them, makes one rectangle as wide as its widest change; cheap, and a few rectangles,
//   for window systems that take the pixels from shared memory;
// - pixel by pixel (ShownImage), for window systems to which every changed pixel is sent: the
//   changed runs of consecutive rows are gathered into rectangles that cover at most an eighth
//   more than the changed pixels they hold.
// The lists have a fixed capacity, past which a rectangle joins the last, and keep their memory
// from one frame to the next: finding the damage allocates nothing once they and the buffers kept
// have grown to what the frames need.
#pragma once

#include <present.h>

#include <present/damage_history.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace present {

// The rows of the image a presenter showed last, to compare the next image with.
class ShownRows {
public:
    static constexpr int bands = 8;

    // Sets `changed` to the rectangles of image pixels that may differ from the image recorded
    // last: all of it when nothing comparable was recorded (no rows, another size).
    void changedIn(const Image& image, RectList& changed) const;
    // Keeps the image's rows as those shown.
    void record(const Image& image);

private:
    std::vector<ImageRow> rows_;
    int width_ = 0;
};

// The image a presenter showed last, its rows and the pixels inside their ranges, to compare the
// next image with pixel by pixel.
class ShownImage {
public:
    // Sets `changed` to the rectangles of image pixels that differ from the image recorded last:
    // all of it when nothing comparable was recorded (no rows, another size).
    void changedIn(const Image& image, RectList& changed);
    // Keeps the image's rows and the pixels inside their ranges as those shown.
    void record(const Image& image);

private:
    // Consecutive changed pixels of one row.
    struct Run {
        int y;
        int begin;
        int end;
    };
    // A rectangle being gathered, and how many changed pixels it holds.
    struct Gathered {
        Rect rect;
        long changed;
    };

    // Appends the changed runs of row `y` of the image to runs_.
    void findChangedRuns(const Image& image, int y);
    // Gathers runs_ into rectangles in ended_, joining a run to a rectangle where the rectangle
    // grown over it covers at most `looseness` eighths of the changed pixels it then holds.
    void gather(long looseness);

    std::vector<ImageRow> rows_;
    std::vector<std::uint32_t> pixels_;  // each row's range, one after another
    std::vector<std::size_t> offsets_;   // where each row's range starts in pixels_
    int width_ = 0;
    // Scratch, kept for its capacity: the changed runs of the image, the rectangles that reach the
    // row before and those that reach the row being gathered, and those ended.
    std::vector<Run> runs_;
    std::vector<Gathered> open_, next_;
    std::vector<Rect> ended_;
};

}  // namespace present
