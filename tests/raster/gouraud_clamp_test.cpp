// The Gouraud shader without its clamps, which the pixel stage uses where it has shown that no
// colour leaves 0-255, gives the same pixels as the clamped shader on such triangles; the clamp
// itself holds every float, NaN included, to 0-255.
#include "coverage.h"
#include "setup.h"
#include "shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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

// The clamped channel on each lane: rounded to nearest, and everything below 0 or from 255.5 up,
// infinities and NaN of either sign included, held to 0 or 255 as its comment says.
TEST(GouraudShader, ClampedChannelsRoundAndStayWithin0To255)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Floats in;
        Uints out;
    } cases[] = {
        {{0.0f, 0.49f, 0.5f, 254.5f}, {0, 0, 1, 255}},
        {{255.0f, 255.49f, 255.5f, 1e9f}, {255, 255, 255, 255}},
        {{-0.4f, -0.6f, -1.5f, -1e9f}, {0, 0, 0, 0}},
        {{inf, -inf, nan, -nan}, {255, 0, 255, 0}},
    };
    for (const auto& c : cases) {
        const Uints out = channel<true>(c.in);
        for (int lane = 0; lane < lanes; ++lane)
            EXPECT_EQ(out[lane], c.out[lane]) << c.in[lane];
    }
}

}  // namespace
}  // namespace raster::detail
