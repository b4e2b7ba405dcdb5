// The sizes and rectangles of the presentation layer's own code, in pixels.
#pragma once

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

}  // namespace present
