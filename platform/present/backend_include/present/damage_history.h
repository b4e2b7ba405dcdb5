// What changed in a frame, as a list of rectangles of fixed capacity, and what changed in each of
// the last frames, for a buffer that shows an older frame than the last. The lists keep their
// memory from one frame to the next.
#pragma once

#include <present/geometry.h>

#include <array>
#include <span>
#include <vector>

namespace present {

class RectList {
public:
    static constexpr int capacity = 512;

    // Adds a rectangle; a full list grows its last rectangle to cover it instead.
    void add(const Rect& rect);
    std::span<const Rect> rects() const { return rects_; }
    bool empty() const { return rects_.empty(); }
    void clear() { rects_.clear(); }

private:
    std::vector<Rect> rects_;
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
    // The changes of the frames a buffer of that age lacks besides the newest frame's, newest
    // first; covers(age) must hold.
    std::span<const RectList> missedBy(int age) const
    {
        return std::span(frames_).first(static_cast<std::size_t>(age - 1));
    }
    // Keeps what a frame just sent changed.
    void remember(std::span<const Rect> changes);
    // Forgets every frame: no buffer drawn before can be brought up to date.
    void clear() { known_ = 0; }

private:
    std::array<RectList, depth> frames_;  // newest first
    int known_ = 0;                       // how many entries of frames_ hold a frame's changes
};

}  // namespace present
