// The sizes, rectangles and pixel targets that the presentation layer and the backends that
// window systems build on it share, in pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace present {

struct Size {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The smallest rectangle covering both.
inline Rect hull(const Rect& a, const Rect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w);
    const int bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

// 32-bit pixels to draw into: `pitch` pixels between the starts of rows.
struct PixelTarget {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

}  // namespace present
