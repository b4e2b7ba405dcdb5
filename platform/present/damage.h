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
    // nothing comparable was recorded (no rows, another size).
    RectList changedIn(const Image& image) const;
    // Keeps the image's rows as those shown.
    void record(const Image& image);

private:
    std::vector<ImageRow> rows_;
    int width_ = 0;
};

// What changed in each of the last frames, as deep as the buffers that rotate (three), for a
// buffer that shows an older frame than the last: it lacks the changes of every frame since its
// own.
class DamageHistory {
public:
    static constexpr int depth = 3;

    // Whether a buffer that showed the frame `age` frames ago (1: the last; 0: none) can be brought
    // up to date from what is kept; else it is drawn whole.
    bool covers(int age) const { return age >= 1 && age <= known_ + 1; }
    // The damage of the frames a buffer of that age lacks besides the newest frame's, newest
    // first; covers(age) must hold.
    std::span<const RectList> missedBy(int age) const
    {
        return std::span(frames_).first(static_cast<std::size_t>(age - 1));
    }
    // Keeps the damage of a frame just shown.
    void remember(std::span<const Rect> damage);
    // Forgets every frame: no buffer drawn before can be brought up to date.
    void clear() { known_ = 0; }

private:
    std::array<RectList, depth> frames_;  // newest first
    int known_ = 0;                       // how many entries of frames_ hold a frame's damage
};

}  // namespace present
