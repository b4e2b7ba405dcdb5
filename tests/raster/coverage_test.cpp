// Which pixels a triangle covers: the top-left rule, shared edges, scissoring, culling.
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using raster::Cull;
using raster::Primitive;
using raster::Vertex;
using raster_test::plainState;
using raster_test::Target;

struct Point {
    double x, y;
};

// How many times each pixel is covered when each triangle goes to a target of its own.
std::vector<int> coverageCounts(int size, const std::vector<std::array<Point, 3>>& triangles)
{
    std::vector<int> counts(static_cast<std::size_t>(size) * size, 0);
    for (const auto& corners : triangles) {
        Target target(size, size);
        const auto at = [&](Point p) {
            return target.at(static_cast<float>(p.x), static_cast<float>(p.y));
        };
        target.triangle(plainState(), at(corners[0]), at(corners[1]), at(corners[2]));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                counts[static_cast<std::size_t>(y) * size + x] += target.drawn(x, y);
    }
    return counts;
}

TEST(Coverage, SquareSplitAlongItsDiagonalFollowsTheTopLeftRule)
{
    Target first, second;
    first.triangle(plainState(), first.at(0, 0), first.at(5, 0), first.at(5, 5));
    second.triangle(plainState(), second.at(0, 5), second.at(0, 0), second.at(5, 5));

    EXPECT_EQ(first.drawnCount(), 15);
    EXPECT_EQ(second.drawnCount(), 10);
    EXPECT_TRUE(first.drawn(2, 2));  // the shared diagonal is the first triangle's left edge
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(first.drawn(x, y) + second.drawn(x, y), x < 5 && y < 5 ? 1 : 0)
                << x << "," << y;
}

// Twelve triangles around a centre on a pixel centre, so that the horizontal and vertical spokes
// run through pixel centres: every pixel inside is covered exactly once.
TEST(Coverage, FanAroundACentreCoversEveryInsidePixelOnce)
{
    constexpr int gridSize = 64;
    constexpr Point gridCentre{32, 32};
    std::vector<Point> rim;
    for (int k = 0; k <= 12; ++k) {
        const double angle = k * std::numbers::pi / 6;
        rim.push_back({gridCentre.x + 25 * std::cos(angle), gridCentre.y + 25 * std::sin(angle)});
    }
    std::vector<std::array<Point, 3>> triangles;
    for (int k = 0; k < 12; ++k)
        triangles.push_back({gridCentre, rim[k], rim[k + 1]});
    const std::vector<int> counts = coverageCounts(gridSize, triangles);

    Target fan(gridSize, gridSize);  // the same triangles as one fan draw
    std::vector<Vertex> fanVertices{fan.at(gridCentre.x, gridCentre.y)};
    for (const Point& p : rim)
        fanVertices.push_back(fan.at(static_cast<float>(p.x), static_cast<float>(p.y)));
    raster::draw(plainState(), Primitive::TriangleFan, fanVertices, 12, fan.color, &fan.depth);

    for (int y = 0; y < gridSize; ++y) {
        for (int x = 0; x < gridSize; ++x) {
            double nearestEdge = 1e9;  // signed distance to the rim, positive inside
            for (int k = 0; k < 12; ++k) {
                const Point a = rim[k], b = rim[k + 1];
                const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                nearestEdge = std::min(nearestEdge, cross / std::hypot(b.x - a.x, b.y - a.y));
            }
            if (std::abs(nearestEdge) < 0.01)
                continue;  // on the rim itself: either answer is right
            const int expected = nearestEdge > 0 ? 1 : 0;
            EXPECT_EQ(counts[static_cast<std::size_t>(y) * gridSize + x], expected)
                << x << "," << y;
            EXPECT_EQ(fan.drawn(x, y), expected == 1) << x << "," << y;
        }
    }
}

// Two triangles far larger than the target: every pixel once, whether the corners lie inside the
// guard band or so far out that clipping moves them.
TEST(Coverage, QuadLargerThanTheTargetCoversEachPixelOnce)
{
    for (const double reach : {40.0, 1e7, 1e30}) {
        SCOPED_TRACE(reach);
        const Point topLeft{-reach, -reach}, topRight{reach, -reach};
        const Point bottomLeft{-reach, reach}, bottomRight{reach, reach};
        const std::vector<int> counts = coverageCounts(
            16, {{topLeft, topRight, bottomRight}, {topLeft, bottomRight, bottomLeft}});
        for (std::size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], 1) << i;
    }
}

TEST(Coverage, CullingFollowsTheWindingOnScreen)
{
    struct Case {
        Cull mode;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    for (const Case c : {Case{Cull::None, true, true}, Case{Cull::Clockwise, false, true},
                         Case{Cull::CounterClockwise, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        raster::DrawState state = plainState();
        state.cull = c.mode;
        Target clockwise, counterClockwise;  // as seen on screen, y down
        clockwise.triangle(state, clockwise.at(1, 1), clockwise.at(9, 1), clockwise.at(1, 9));
        counterClockwise.triangle(state, counterClockwise.at(1, 1), counterClockwise.at(1, 9),
                                  counterClockwise.at(9, 1));
        EXPECT_EQ(clockwise.drawnCount() > 0, c.clockwiseDrawn);
        EXPECT_EQ(counterClockwise.drawnCount() > 0, c.counterClockwiseDrawn);
    }
}

TEST(Coverage, TrianglesWithoutAreaDrawNothing)
{
    Target target;
    target.triangle(plainState(), target.at(1, 1), target.at(5, 5), target.at(9, 9));
    target.triangle(plainState(), target.at(2, 1), target.at(2, 1), target.at(9, 4));
    target.triangle(plainState(), target.at(3, 3), target.at(3, 3), target.at(3, 3));
    EXPECT_EQ(target.drawnCount(), 0);
}

}  // namespace
