#include "setup.h"

namespace raster::detail {

namespace {

struct ScreenVertex {
    FixedPoint position;
    double depth, oneOverW;
    std::array<double, 3> colorOverW;
};

std::int64_t snap(double screen)
{
    // Clipping keeps it within the guard band; rounding may not. NaN, which clipping keeps out,
    // would land on a side rather than reach a conversion it has no value in.
    const double bounded = screen > guardBand    ? guardBand
                           : screen > -guardBand ? screen
                                                 : -guardBand;
    return roundHalfAway(bounded * subpixelsPerPixel);
}

ScreenVertex toScreen(const ClipVertex& v, int width, int height)
{
    const double oneOverW = 1.0 / v.w;  // clipping keeps w > 0
    return {
        {snap((1.0 + v.x * oneOverW) * width * 0.5),    // x/w from [-1, 1] onto [0, width]
         snap((1.0 - v.y * oneOverW) * height * 0.5)},  // y/w from [1, -1] onto [0, height]: y down
        v.z * oneOverW,
        oneOverW,
        {v.red * oneOverW, v.green * oneOverW, v.blue * oneOverW}};  // affine on screen after /w
}

// Twice the signed area; positive when the corners run clockwise on screen (y down).
std::int64_t twiceArea(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

bool culled(std::int64_t area, Cull cull)
{
    return (cull == Cull::Clockwise && area > 0) || (cull == Cull::CounterClockwise && area < 0);
}

// Solves attribute planes over one triangle, in pixel units, from its corners' values.
class PlaneSolver {
public:
    explicit PlaneSolver(const std::array<FixedPoint, 3>& corners)
        : x0_(pixels(corners[0].x)), y0_(pixels(corners[0].y)), x1_(pixels(corners[1].x) - x0_),
          y1_(pixels(corners[1].y) - y0_),  // edges from corner 0
          x2_(pixels(corners[2].x) - x0_), y2_(pixels(corners[2].y) - y0_),
          area_(x1_ * y2_ - x2_ * y1_)
    {
    }  // never 0: setup drops empty triangles

    AttributePlane through(double v0, double v1, double v2) const
    {
        const double a1 = v1 - v0, a2 = v2 - v0;
        const double dx = (a1 * y2_ - a2 * y1_) / area_;  // Cramer's rule on the two edges
        const double dy = (a2 * x1_ - a1 * x2_) / area_;
        return {v0 - dx * x0_ - dy * y0_, dx, dy};  // moved to pixel (0, 0)
    }

private:
    static double pixels(std::int64_t fixed)
    {
        return static_cast<double>(fixed) / subpixelsPerPixel;
    }

    double x0_, y0_, x1_, y1_, x2_, y2_, area_;
};

ScreenTriangle triangleOf(const std::array<ScreenVertex, 3>& v)
{
    const std::array<FixedPoint, 3> corners{v[0].position, v[1].position, v[2].position};
    const PlaneSolver solver(corners);
    const auto plane = [&](auto value) {
        return solver.through(value(v[0]), value(v[1]), value(v[2]));
    };
    const auto channel = [&](std::size_t c) {
        return plane([c](const ScreenVertex& s) { return s.colorOverW[c]; });
    };
    return {corners,
            plane([](const ScreenVertex& s) { return s.depth; }),
            plane([](const ScreenVertex& s) { return s.oneOverW; }),
            {channel(0), channel(1), channel(2)}};
}

}  // namespace

ScreenTriangles setupPolygon(const ClipPolygon& polygon, int width, int height, Cull cull)
{
    std::array<ScreenVertex, ClipPolygon::capacity> screen;
    for (std::size_t i = 0; i < polygon.size; ++i)
        screen[i] = toScreen(polygon.corners[i], width, height);

    ScreenTriangles out;
    std::int64_t area = 0;
    for (std::size_t i = 1; i + 1 < polygon.size; ++i)
        area += twiceArea(screen[0].position, screen[i].position,
                          screen[i + 1].position);  // fan of the polygon
    if (area == 0 || culled(area, cull))
        return out;

    for (std::size_t i = 1; i + 1 < polygon.size; ++i) {
        const std::array<ScreenVertex, 3> corners{screen[0], screen[i], screen[i + 1]};
        const std::int64_t part =
            twiceArea(corners[0].position, corners[1].position, corners[2].position);
        if (part == 0 || (part > 0) != (area > 0))
            continue;  // a sliver that snapping flattened or folded
        out.items[out.size++] = triangleOf(corners);
    }
    return out;
}

}  // namespace raster::detail
