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

// A rectangle; x and y its top-left corner.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect&) const = default;
};

// The smallest rectangle covering both.
inline Rect hull(const Rect& a, const Rect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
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
