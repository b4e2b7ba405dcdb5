// The Gouraud shader without its clamps, which the pixel stage uses where it has shown that no
// colour leaves 0-255, gives the same pixels as the clamped shader on such triangles.
#include "coverage.h"
#include "setup.h"
#include "shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace raster::detail {
namespace {

constexpr int width = 64, height = 48;

struct Case {
    const char* name;
    std::vector<ClipVertex> corners;  // clip space, colours 0-255
};

TEST(GouraudShader, UnclampedEqualsClampedWhereNoClampIsNeeded)
{
    const std::vector<Case> cases = {
        {"flat on screen",
         {{-0.9, -0.9, 0.5, 1, 255, 0, 0},
          {0.9, -0.8, 0.5, 1, 0, 255, 0},
          {0, 0.9, 0.5, 1, 0, 0, 255}}},
        {"receding, w 1 to 8",
         {{-0.9, -0.9, 0.1, 1, 255, 255, 255},
          {7.2, -6.4, 7.5, 8, 0, 0, 0},
          {0, 0.9, 0.1, 1, 255, 0, 128}}},
        {"extreme colours on a sliver",
         {{-1, -1, 0.5, 1, 0, 0, 0}, {1, -0.97, 0.5, 1, 255, 255, 255}, {1, 1, 0.5, 2, 0, 255, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPolygon polygon;
        for (const ClipVertex& v : c.corners)
            polygon.push(v);
        const ScreenTriangles triangles = setupPolygon(polygon, width, height, Cull::None);
        ASSERT_GT(triangles.size, 0u);
        int pixels = 0;
        for (const ScreenTriangle& t : triangles) {
            ASSERT_FALSE(colorsNeedClamp(t));
            const GouraudShader<true> clamped(t);
            const GouraudShader<false> unclamped(t);
            forEachSpan(coverageOf(t.corners, height), width, [&](const Span& s) {
                for (int x = s.xBegin; x < s.xEnd; x += chunkSize) {
                    const int count = std::min(chunkSize, s.xEnd - x);
                    const auto expected = clamped.chunk(x, s.y, count);
                    const auto actual = unclamped.chunk(x, s.y, count);
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(actual[i], expected[i]) << "pixel " << x + i << "," << s.y;
                    pixels += count;
                }
            });
        }
        EXPECT_GT(pixels, 50);
    }
}

}  // namespace
}  // namespace raster::detail
