// Vertex stage of the CPU pipeline: object space to homogeneous clip space through one combined
// matrix, then each triangle cut against the depth range and a guard band around the target, so
// that every later stage works with finite, bounded numbers.
// Not done: lights and normals (lit vertices come out black), user clip planes, vertex blending,
// exact clipping of x and y to the target (the coverage stage scissors instead).
#pragma once

#include <raster.h>

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace raster::detail {

// Clipped vertices land within [-guardBand, guardBand] pixels on screen, which keeps the coverage
// stage's fixed-point edge functions far from 64-bit overflow.
constexpr double guardBand = 65536.0;
// Targets up to this many pixels in each direction lie inside the guard band.
constexpr int maxTargetSize = 32768;

struct ClipVertex {
    double x, y, z, w;
    double red, green, blue;  // 0-255
};

void transformVertices(const DrawState& state, std::span<const Vertex> vertices,
                       std::vector<ClipVertex>& out);

bool isFinite(const ClipVertex& v);

// What clipping keeps: 0 <= z <= w, w > 0, |x| <= guardX * w, |y| <= guardY * w.
struct ClipVolume {
    double guardX, guardY;
};

ClipVolume clipVolumeFor(int width, int height);

// A convex polygon. Each of the seven clip planes adds at most one corner to a triangle; the spare
// room absorbs rounding, and corners past it are dropped rather than written out of bounds.
struct ClipPolygon {
    static constexpr std::size_t capacity = 16;
    std::array<ClipVertex, capacity> corners;
    std::size_t size = 0;

    void push(const ClipVertex& v)
    {
        if (size < capacity)
            corners[size++] = v;
    }
};

// The part of a triangle (finite corners) inside the clip volume; empty when nothing is left.
ClipPolygon clipTriangle(const std::array<ClipVertex, 3>& triangle, const ClipVolume& volume);

}  // namespace raster::detail
