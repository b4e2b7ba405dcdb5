// Sutherland-Hodgman clipping in homogeneous space, in double precision so that huge finite inputs
// cannot overflow.
#include "transform_clip.h"

#include <algorithm>
#include <cmath>

namespace raster::detail {

namespace {

// w never falls below this, so x/w, y/w and 1/w stay finite for every clipped corner.
constexpr double smallestW = 1e-6;

constexpr std::array components{&ClipVertex::x,   &ClipVertex::y,   &ClipVertex::z,
                                &ClipVertex::w,   &ClipVertex::red, &ClipVertex::green,
                                &ClipVertex::blue};

// The kept side of a clip plane: sign * axis + wFactor * w + offset >= 0.
struct ClipPlane {
    double ClipVertex::*axis;
    double sign, wFactor, offset;

    double distance(const ClipVertex& v) const { return sign * (v.*axis) + wFactor * v.w + offset; }
};

std::array<ClipPlane, 7> planesOf(const ClipVolume& volume)
{
    return {{
        {&ClipVertex::z, 1, 0, 0},               // near: z >= 0
        {&ClipVertex::z, -1, 1, 0},              // far: z <= w
        {&ClipVertex::w, 1, 0, -smallestW},      // in front of the eye: w >= smallestW
        {&ClipVertex::x, -1, volume.guardX, 0},  // x <= guardX * w
        {&ClipVertex::x, 1, volume.guardX, 0},   // x >= -guardX * w
        {&ClipVertex::y, -1, volume.guardY, 0},  // y <= guardY * w
        {&ClipVertex::y, 1, volume.guardY, 0},   // y >= -guardY * w
    }};
}

// a*d - b*c within a few units in the last place of the result, however much the products cancel.
double differenceOfProducts(double a, double d, double b, double c)
{
    const double bc = b * c;
    const double bcError = std::fma(-b, c, bc);  // bc minus the exact b*c
    return std::fma(a, d, -bc) + bcError;
}

// Where edge inside->outside meets the plane: (dOut * inside - dIn * outside) / (dOut - dIn). Each
// component expands into differences of products taken almost exactly, so that the part of an
// edge near the screen comes out right even when its ends lie very far away. Computed from the
// inside end always, so that two triangles sharing the edge get exactly the same point.
ClipVertex crossing(const ClipPlane& plane, const ClipVertex& inside, double dIn,
                    const ClipVertex& outside, double dOut)
{
    const double scale = 1.0 / (dOut - dIn);  // dIn >= 0 > dOut: no cancellation here
    ClipVertex point;
    for (const auto component : components) {
        const double in = inside.*component, out = outside.*component;
        const double weighted =
            plane.sign * differenceOfProducts(outside.*plane.axis, in, inside.*plane.axis, out) +
            plane.wFactor * differenceOfProducts(outside.w, in, inside.w, out) +
            plane.offset * (in - out);
        point.*component = weighted * scale;
    }
    return point;
}

ClipPolygon clipAgainst(const ClipPolygon& polygon, const ClipPlane& plane)
{
    ClipPolygon kept;
    for (std::size_t i = 0; i < polygon.size; ++i) {
        const ClipVertex& current = polygon.corners[i];
        const ClipVertex& next = polygon.corners[(i + 1) % polygon.size];
        const double dCurrent = plane.distance(current);
        const double dNext = plane.distance(next);
        if (dCurrent >= 0)
            kept.push(current);
        if ((dCurrent >= 0) != (dNext >= 0))
            kept.push(dCurrent >= 0 ? crossing(plane, current, dCurrent, next, dNext)
                                    : crossing(plane, next, dNext, current, dCurrent));
    }
    return kept;
}

// Whether a corner lies inside every clip plane: each plane's test written out as the comparison
// its distance's sign makes, which for finite values gives the same answer without the loop.
bool insideVolume(const ClipVertex& v, const ClipVolume& volume)
{
    const double x = volume.guardX * v.w, y = volume.guardY * v.w;
    return v.z >= 0 && v.z <= v.w && v.w >= smallestW && -x <= v.x && v.x <= x && -y <= v.y &&
           v.y <= y;
}

bool allInside(const ClipPolygon& polygon, const ClipPlane& plane)
{
    return std::all_of(polygon.corners.begin(), polygon.corners.begin() + polygon.size,
                       [&](const ClipVertex& v) { return plane.distance(v) >= 0; });
}

}  // namespace

void transformVertices(const DrawState& state, std::span<const Vertex> vertices,
                       std::vector<ClipVertex>& out)
{
    const Matrix m = state.world * state.view * state.projection;  // one matrix for all three steps
    const auto column = [&m](const Vertex& v, int c) {
        return v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] +
               m.m[3][c];  // row vector (x y z 1) * M
    };
    out.clear();
    for (const Vertex& v : vertices) {
        const auto channel =
            [&](int shift) {  // no lights shine on lit vertices: they come out black
                return state.lighting ? 0.0 : static_cast<double>((v.color >> shift) & 0xFFu);
            };
        out.push_back({column(v, 0), column(v, 1), column(v, 2), column(v, 3), channel(16),
                       channel(8), channel(0)});
    }
}

bool isFinite(const ClipVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

ClipVolume clipVolumeFor(int width, int height)
{
    // sx = (1 + x/w) * width/2 stays within [width - guardBand, guardBand] when |x/w| <= guard.
    return {2.0 * guardBand / width - 1.0, 2.0 * guardBand / height - 1.0};
}

ClipPolygon clipTriangle(const std::array<ClipVertex, 3>& triangle, const ClipVolume& volume)
{
    ClipPolygon polygon;
    for (const ClipVertex& v : triangle)
        polygon.push(v);
    if (std::ranges::all_of(triangle, [&](const ClipVertex& v) { return insideVolume(v, volume); }))
        return polygon;  // most triangles: nothing to cut
    for (const ClipPlane& plane : planesOf(volume)) {
        if (allInside(polygon, plane))
            continue;  // the common case costs no copy
        polygon = clipAgainst(polygon, plane);
        if (polygon.size < 3) {
            polygon.size = 0;
            break;
        }
    }
    return polygon;  // one object returned on every path, built in the caller's place
}

}  // namespace raster::detail
