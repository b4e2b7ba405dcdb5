// Small targets for the raster tests, with vertices written in pixels: under identity matrices a
// vertex's clip coordinates are its own (w = 1), so a screen position maps back to x and y exactly
// when the target's sides are powers of two.
#pragma once

#include <raster.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace raster_test {

// Never written by a draw, which always sets the top byte.
constexpr std::uint32_t background = 0x00000000u;

class Target {
public:
    explicit Target(int width = 16, int height = 16) : color(width, height), depth(width, height)
    {
        color.clear(background);
        depth.clear(1.0f);
    }

    // A vertex at screen position (sx, sy) in pixels and depth z under identity matrices.
    raster::Vertex at(float sx, float sy, std::uint32_t rgb = 0xFFFFFF, float z = 0.5f) const
    {
        return {ndcX(sx), ndcY(sy), z, rgb};
    }

    // A vertex at screen position (sx, sy) and clip w under the wFromZ() projection.
    raster::Vertex atDistance(float sx, float sy, float w, std::uint32_t rgb = 0xFFFFFF) const
    {
        return {ndcX(sx) * w, ndcY(sy) * w, w, rgb};
    }

    void draw(const raster::DrawState& state, raster::Primitive type,
              std::initializer_list<raster::Vertex> v, std::uint32_t count = 1)
    {
        raster::draw(state, type, std::vector<raster::Vertex>(v), count, color, &depth);
    }

    void triangle(const raster::DrawState& state, raster::Vertex a, raster::Vertex b,
                  raster::Vertex c)
    {
        draw(state, raster::Primitive::TriangleList, {a, b, c});
    }

    bool drawn(int x, int y) const { return color.at(x, y) != background; }

    int drawnCount()
    {
        return static_cast<int>(std::count_if(color.pixels().begin(), color.pixels().end(),
                                              [](std::uint32_t c) { return c != background; }));
    }

    raster::ColorSurface color;
    raster::DepthSurface depth;

private:
    float ndcX(float sx) const
    {
        return 2.0f * sx / color.width() - 1.0f;
    }  // inverse of (1 + x) * width / 2
    float ndcY(float sy) const
    {
        return 1.0f - 2.0f * sy / color.height();
    }  // inverse of (1 - y) * height / 2
};

// Flat shading, no culling: the state most coverage tests want.
inline raster::DrawState plainState()
{
    raster::DrawState state;
    state.cull = raster::Cull::None;
    state.shade = raster::Shade::Flat;
    return state;
}

// A projection that takes w from the object's z and puts z/w at 1, as the viewer's projection does
// with its near plane at 0.
inline raster::Matrix wFromZ()
{
    raster::Matrix m{};
    m.m[0][0] = 1.0f;  // x' = x
    m.m[1][1] = 1.0f;  // y' = y
    m.m[2][2] = 1.0f;  // z' = z
    m.m[2][3] = 1.0f;  // w' = z
    return m;
}

}  // namespace raster_test
