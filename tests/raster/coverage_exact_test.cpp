// The coverage stage against the definition it implements: a pixel is covered when its centre lies
// inside every edge of the triangle, or on a left edge or a horizontal top edge, tested pixel by
// pixel with exact edge functions. The cases reach the guard band, where a part of a triangle is
// cut into runs, and the steep and flat edges whose steps are largest; and the target's sides,
// where spans that stay inside skip the cut.
#include "coverage.h"
#include "setup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace raster::detail {
namespace {

using Corners = std::array<FixedPoint, 3>;

constexpr std::int64_t guardEdge = std::int64_t{1} << 24;  // the guard band, in 1/256 pixel

bool centreCovered(Corners c, int x, int y)
{
    const auto cross = [](const FixedPoint& a, const FixedPoint& b, const FixedPoint& p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    if (cross(c[0], c[1], c[2]) < 0)
        std::swap(c[1], c[2]);  // clockwise on screen (y down): inside is positive for every edge
    const FixedPoint centre{x * subpixelsPerPixel, y * subpixelsPerPixel};
    for (std::size_t i = 0; i < 3; ++i) {
        const FixedPoint &a = c[i], &b = c[(i + 1) % 3];
        const bool leftOrTop = b.y < a.y || (b.y == a.y && b.x > a.x);
        const std::int64_t side = cross(a, b, centre);
        if (side < 0 || (side == 0 && !leftOrTop))
            return false;
    }
    return true;
}

struct Case {
    const char* name;
    int width, height;
    Corners corners;
};

void expectExactCoverage(const Case& c)
{
    SCOPED_TRACE(c.name);
    std::vector<int> visits(static_cast<std::size_t>(c.width) * c.height, 0);
    const auto visit = [&](const Span& s) {
        for (int x = s.xBegin; x < s.xEnd; ++x)
            ++visits[static_cast<std::size_t>(s.y) * c.width + x];
    };
    // As the pixel stage does: without the cut at the sides where no span needs it.
    const Coverage coverage = coverageOf(c.corners, c.height);
    if (coverage.within(c.width))
        forEachSpan<false>(coverage, c.width, visit);
    else
        forEachSpan(coverage, c.width, visit);
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const int expected = centreCovered(c.corners, x, y) ? 1 : 0;
            const int actual = visits[static_cast<std::size_t>(y) * c.width + x];
            if (actual != expected && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " covered " << actual << " times";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CoverageExact, EdgesThroughAndBesideCentresStayExact)
{
    constexpr std::int64_t px = subpixelsPerPixel;
    // x = 4 px + y / 256 px: through a pixel centre every 256 rows, an edge whose divisor allows
    // exactly 2048 rows a run, with a step that fixed point holds exactly.
    const FixedPoint upper{4 * px - (1 << 16), -guardEdge}, lower{4 * px + (1 << 16), guardEdge};
    // x = 32 px + (y - 2) / 768 px: through a centre every 768 rows, with a step that fixed point
    // rounds, so that the rounding adds up over a run.
    const FixedPoint top{32 * px - 21846, -guardEdge}, bottom{32 * px - 21846 + 43690, 16776704};
    // At row 1, 1/600 of a subpixel right of the centre of pixel 1: only rounding up keeps it out.
    const FixedPoint nearUpper{247, -235}, nearLower{258, 365};
    const Case cases[] = {
        {"centres on a long left edge", 8, 32768, {upper, lower, {guardEdge, 5000}}},
        {"centres on a long right edge", 8, 32768, {upper, lower, {-guardEdge, 5000}}},
        {"centres on a long left edge with a rounded step",
         80,
         32768,
         {top, bottom, {guardEdge, 0}}},
        {"centres on a long right edge with a rounded step",
         80,
         32768,
         {top, bottom, {-guardEdge, 0}}},
        {"a long edge between centres",
         16,
         32768,
         {FixedPoint{8 * px - 1001, -guardEdge},
          {8 * px + 1003, guardEdge - 1},
          {-guardEdge, 12345}}},
        {"just past a centre, left edge", 16, 16, {nearUpper, nearLower, {16 * px, 0}}},
        {"just past a centre, right edge", 16, 16, {nearUpper, nearLower, {-16 * px, 0}}},
        {"flat edges across the guard band, single rows with the largest steps",
         16,
         16,
         {FixedPoint{-guardEdge, 100}, {guardEdge, 300}, {5 * px, 7 * px}}},
        {"a steep sliver with many empty rows",
         64,
         64,
         {FixedPoint{77, 51}, {10419, 16359}, {10521, 16255}}},
    };
    for (const Case& c : cases)
        expectExactCoverage(c);
}

// Spans that end on the target's first or last column need no cut, one column further out they do;
// an edge that crosses a side between a run's first and last rows needs it too.
TEST(CoverageExact, SpansAtAndPastTheTargetsSides)
{
    constexpr std::int64_t px = subpixelsPerPixel;
    const auto leftEdgeAt = [](std::int64_t x) {
        return Corners{FixedPoint{x, 2 * px}, {x, 12 * px}, {10 * px, 7 * px}};
    };
    const auto rightEdgeAt = [](std::int64_t x) {
        return Corners{FixedPoint{x, 2 * px}, {x, 12 * px}, {5 * px, 7 * px}};
    };
    const struct {
        Case shape;
        bool withinSides;
    } cases[] = {
        {{"left edge on the centres of column 0", 16, 16, leftEdgeAt(0)}, true},
        {{"left edge a subpixel left of the centres of column 0", 16, 16, leftEdgeAt(-1)}, true},
        {{"left edge on the centres of column -1", 16, 16, leftEdgeAt(-px)}, false},
        {{"right edge a subpixel right of the centres of column 15", 16, 16,
          rightEdgeAt(15 * px + 1)},
         true},
        {{"right edge on the centres of column 16", 16, 16, rightEdgeAt(16 * px)}, true},
        {{"right edge a subpixel right of the centres of column 16", 16, 16,
          rightEdgeAt(16 * px + 1)},
         false},
        // The middle corner lies outside, near a row: one part's run crosses the side between its
        // first and last rows, while the other part's run starts inside.
        {{"a run leaving the right side",
          16,
          16,
          {FixedPoint{10 * px, 2 * px}, {18 * px, 7 * px + 13}, {2 * px, 8 * px + px / 2}}},
         false},
        {{"a run leaving the left side",
          16,
          16,
          {FixedPoint{6 * px, 2 * px}, {-2 * px, 7 * px + 13}, {14 * px, 8 * px + px / 2}}},
         false},
        {{"a run entering from the right side",
          16,
          16,
          {FixedPoint{15 * px + px / 2, 7 * px}, {18 * px, 7 * px + 243}, {4 * px, 12 * px}}},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coverageOf(c.shape.corners, c.shape.height).within(c.shape.width), c.withinSides)
            << c.shape.name;
        expectExactCoverage(c.shape);
    }
}

TEST(CoverageExact, RandomTrianglesAtEveryScale)
{
    std::mt19937_64 random(2024);
    for (const std::int64_t reach : {std::int64_t{64 * 256}, std::int64_t{1} << 20, guardEdge}) {
        std::uniform_int_distribution<std::int64_t> coordinate(-reach, reach);
        for (int i = 0; i < 40; ++i) {
            Corners corners;
            for (FixedPoint& p : corners)
                p = {coordinate(random) / 2 + 32 * 256, coordinate(random) / 2 + 24 * 256};
            expectExactCoverage({"random", 64, 48, corners});
        }
    }
}

}  // namespace
}  // namespace raster::detail
