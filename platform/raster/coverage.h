// Coverage stage of the CPU pipeline: which pixel centres a triangle covers, as one span per row,
// decided by exact 64-bit edge functions on the 1/256-pixel grid with Direct3D's top-left rule
// (a centre exactly on an edge belongs to the triangle only for a top or a left edge), cut to the
// target.
// Not done: multisampling, antialiased edges, lines and points.
#pragma once

#include "setup.h"

#include <array>
#include <vector>

namespace raster::detail {

// Pixels xBegin <= x < xEnd of row y.
struct Span {
    int y, xBegin, xEnd;
};

// Appends the covered spans of a triangle whose corners run clockwise on screen (y down), within a
// width x height target.
void coverTriangle(const std::array<FixedPoint, 3>& clockwise, int width, int height, std::vector<Span>& spans);

}  // namespace raster::detail
