// What changed between two presented images, as a few rectangles: a band of consecutive changed
// rows, no taller than an even share of all changed rows, makes one rectangle as wide as its
// widest change. The list has a fixed capacity, so finding the damage allocates nothing; past it,
// a band joins the last rectangle.
#pragma once

#include <present.h>

#include "geometry.h"

#include <array>
#include <span>
#include <vector>

namespace present {

class RectList {
public:
    static constexpr int capacity = 8;

    // Adds a rectangle; a full list grows its last rectangle to cover it instead.
    void add(const Rect& rect);
    std::span<const Rect> rects() const
    {
        return {rects_.data(), static_cast<std::size_t>(count_)};
    }
    bool empty() const { return count_ == 0; }

private:
    std::array<Rect, capacity> rects_{};
    int count_ = 0;
};

// The rows of the image a presenter showed last, to compare the next image with.
class ShownRows {
public:
    // The rectangles of image pixels that differ from the image recorded last: all of it when
    // nothing comparable was recorded (no rows, another size, forget()).
    RectList changedIn(const Image& image) const;
    // Keeps the image's rows as those shown.
    void record(const Image& image);
    void forget();

private:
    std::vector<ImageRow> rows_;
    int width_ = 0;
};

}  // namespace present
