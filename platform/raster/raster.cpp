// Draw entry of the CPU pipeline: transforms the vertices, assembles triangles in the platform's
// vertex order for lists, strips and fans, and sends each through clipping, setup, coverage and the
// pixel stage.
#include <raster.h>

#include "coverage.h"
#include "pixels.h"
#include "setup.h"
#include "transform_clip.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace raster {

namespace {

using detail::ClipVertex;

std::size_t verticesUsed(Primitive type, std::uint32_t count)
{
    if (count == 0)
        return 0;
    return type == Primitive::TriangleList ? std::size_t{3} * count : std::size_t{count} + 2;
}

std::uint32_t primitivesIn(Primitive type, std::size_t vertexCount)
{
    const std::size_t count = type == Primitive::TriangleList
                                  ? vertexCount / 3
                                  : std::max<std::size_t>(vertexCount, 2) - 2;
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
}

// The corners of triangle i, in an order that gives every triangle of a strip or fan the winding of
// its first one.
std::array<std::size_t, 3> cornersOf(Primitive type, std::size_t i)
{
    switch (type) {
    case Primitive::TriangleList:
        return {3 * i, 3 * i + 1, 3 * i + 2};
    case Primitive::TriangleStrip:
        if (i % 2 == 0)
            return {i, i + 1, i + 2};
        return {i + 1, i, i + 2};  // odd triangles swap their first two corners
    case Primitive::TriangleFan:
        return {i + 1, i + 2, 0};  // winds like (0, i+1, i+2)
    }
    return {0, 0, 0};
}

// The vertex whose colour flat shading gives triangle i. For odd strip triangles this is vertex i,
// the second of the corners above.
std::size_t flatColorVertexOf(Primitive type, std::size_t i)
{
    switch (type) {
    case Primitive::TriangleList:
        return 3 * i;
    case Primitive::TriangleStrip:
        return i;
    case Primitive::TriangleFan:
        return i + 1;
    }
    return 0;
}

std::uint32_t packed(const ClipVertex& v)
{  // channels of a transformed, unclipped vertex are whole numbers
    const auto byte = [](double c) { return static_cast<std::uint32_t>(c); };
    return byte(v.red) << 16 | byte(v.green) << 8 | byte(v.blue);
}

// A target the guard band covers, and a depth surface (when tested) at least as large.
bool drawable(const DrawState& state, const ColorSurface& color, const DepthSurface* depth)
{
    const auto within = [](int size) { return size > 0 && size <= detail::maxTargetSize; };
    const bool depthFits = !state.depthTest || !depth ||
                           (depth->width() >= color.width() && depth->height() >= color.height());
    return within(color.width()) && within(color.height()) && depthFits;
}

}  // namespace

void draw(const DrawState& state, Primitive type, std::span<const Vertex> vertices,
          std::uint32_t primitiveCount, ColorSurface& color, DepthSurface* depth)
{
    if (!drawable(state, color, depth))
        return;
    const std::uint32_t count = std::min(primitiveCount, primitivesIn(type, vertices.size()));
    // One per thread, reused, so that a warm draw allocates nothing.
    thread_local std::vector<ClipVertex> clipSpace;
    detail::transformVertices(state, vertices.first(verticesUsed(type, count)), clipSpace);
    const detail::ClipVolume volume = detail::clipVolumeFor(color.width(), color.height());
    const detail::PixelStage pixels(state, color, depth);
    for (std::size_t i = 0; i < count; ++i) {
        const auto corners = cornersOf(type, i);
        const std::array<ClipVertex, 3> triangle{clipSpace[corners[0]], clipSpace[corners[1]],
                                                 clipSpace[corners[2]]};
        if (!std::all_of(triangle.begin(), triangle.end(), detail::isFinite))
            continue;  // before any other use
        const detail::ClipPolygon polygon = detail::clipTriangle(triangle, volume);
        const std::uint32_t flatColor = packed(clipSpace[flatColorVertexOf(type, i)]);
        for (const detail::ScreenTriangle& t :
             detail::setupPolygon(polygon, color.width(), color.height(), state.cull))
            pixels.fill(detail::coverageOf(t.corners, color.height()), t, flatColor);
    }
}

}  // namespace raster
