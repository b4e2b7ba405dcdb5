// Setup stage of the CPU pipeline: a clipped polygon is mapped onto the whole target, snapped to a
// 1/256-pixel grid, culled by its winding on screen and cut into triangles that carry the planes
// of depth and colour for the pixel stage.
// Not done: user viewports, depth bias, wireframe and point fill.
#pragma once

#include "transform_clip.h"
#include <raster.h>

#include <array>
#include <cstdint>

namespace raster::detail {

constexpr int subpixelBits = 8;
constexpr std::int64_t subpixelsPerPixel = std::int64_t{1} << subpixelBits;

// std::llround for |v| < 2^62, inline: the library call cost more than the rest of a snap. The
// truncation and the fraction it leaves are both exact there, and halves go away from zero.
inline std::int64_t roundHalfAway(double v)
{
    const auto whole = static_cast<std::int64_t>(v);         // towards zero
    const double fraction = v - static_cast<double>(whole);  // exact: v's bits below the point
    return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

// A screen position in 1/256 pixel; pixel (px, py) has its centre at (px * 256, py * 256).
struct FixedPoint {
    std::int64_t x, y;
};

// An attribute that is affine in screen space: value at pixel (x, y) = atOrigin + dx * x + dy * y.
struct AttributePlane {
    double atOrigin, dx, dy;

    double at(int x, int y) const { return atOrigin + dx * x + dy * y; }
};

struct ScreenTriangle {
    std::array<FixedPoint, 3> corners;
    AttributePlane depth;  // z/w
    AttributePlane oneOverW;
    std::array<AttributePlane, 3> colorOverW;  // red, green, blue divided by w
};

struct ScreenTriangles {
    std::array<ScreenTriangle, ClipPolygon::capacity - 2> items;
    std::size_t size = 0;

    const ScreenTriangle* begin() const { return items.data(); }
    const ScreenTriangle* end() const { return items.data() + size; }
};

// The triangles of a clipped polygon that face the viewer under the cull mode; none when it is
// culled or has no area.
ScreenTriangles setupPolygon(const ClipPolygon& polygon, int width, int height, Cull cull);

}  // namespace raster::detail
