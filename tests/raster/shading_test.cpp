// Colours of covered pixels: the flat colour's vertex per primitive type, perspective-correct
// Gouraud interpolation, and the lighting switch.
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using raster::Cull;
using raster::Primitive;
using raster::Shade;
using raster::Vertex;
using raster_test::plainState;
using raster_test::Target;

struct Probe {
    int x, y;
    std::uint32_t color;
};

TEST(Shading, FlatColourComesFromEachTrianglesFirstVertex)
{
    const Target t;  // only for its pixel-to-vertex mapping
    constexpr std::uint32_t kA = 0x12345678, kB = 0x00FF0000, kC = 0x0000FF00, kD = 0x000000FF;
    struct Case {
        const char* name;
        Primitive type;
        std::vector<Vertex> vertices;
        std::uint32_t count;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"list",
         Primitive::TriangleList,
         {t.at(0, 0, kA), t.at(8, 0, kB), t.at(0, 8, kB), t.at(16, 8, kC), t.at(16, 16, kD),
          t.at(8, 16, kD)},
         2,
         {{1, 1, 0xFF345678}, {14, 14, 0xFF00FF00}}},
        // Triangle 1 runs (v2, v1, v3) for its winding, yet its colour is v1's.
        {"strip",
         Primitive::TriangleStrip,
         {t.at(0, 0, kA), t.at(0, 16, kB), t.at(16, 0, kC), t.at(16, 16, kD)},
         2,
         {{2, 2, 0xFF345678}, {13, 13, 0xFFFF0000}}},
        {"fan",
         Primitive::TriangleFan,
         {t.at(8, 8, kA), t.at(0, 0, kB), t.at(16, 0, kC), t.at(16, 16, kD)},
         2,
         {{8, 2, 0xFFFF0000}, {14, 8, 0xFF00FF00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        raster::draw(plainState(), c.type, c.vertices, c.count, target.color, &target.depth);
        for (const Probe& p : c.probes)
            EXPECT_EQ(target.color.at(p.x, p.y), p.color) << p.x << "," << p.y;
    }
}

// Every triangle of a strip or fan winds like its first one, so one cull mode keeps or drops all.

// A flat triangle whose rows hold every span length from 1 to 21 pixels, each starting at column
// 0: each row is coloured exactly over its span, with the depth test off and on.
TEST(Shading, FlatSpansOfEveryLengthColourExactlyTheirPixels)
{
    for (const bool depthTest : {false, true}) {
        SCOPED_TRACE(depthTest ? "depth test on" : "depth test off");
        raster::DrawState state = plainState();
        state.depthTest = depthTest;
        Target target(32, 32);
        target.triangle(state, target.at(0, 0, 0x00FF00, 1.0f), target.at(21, 0, 0x00FF00, 1.0f),
                        target.at(0, 21, 0x00FF00, 1.0f));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(target.drawn(x, y), x + y < 21) << x << "," << y;
    }
}
TEST(Shading, StripAndFanTrianglesShareTheFirstTrianglesWinding)
{
    const Target t;
    const std::vector<Vertex> strip{t.at(0, 16), t.at(0, 0), t.at(16, 16),
                                    t.at(16, 0)};  // first one clockwise
    const std::vector<Vertex> fan{t.at(8, 8),   t.at(0, 0),  t.at(16, 0),
                                  t.at(16, 16), t.at(0, 16), t.at(0, 0)};
    for (const auto& [type, vertices, count] : {std::tuple{Primitive::TriangleStrip, strip, 2u},
                                                std::tuple{Primitive::TriangleFan, fan, 4u}}) {
        SCOPED_TRACE(static_cast<int>(type));
        raster::DrawState state = plainState();
        state.cull = Cull::CounterClockwise;
        Target kept;
        raster::draw(state, type, vertices, count, kept.color, &kept.depth);
        EXPECT_EQ(kept.drawnCount(), 16 * 16);
        state.cull = Cull::Clockwise;
        Target culled;
        raster::draw(state, type, vertices, count, culled.color, &culled.depth);
        EXPECT_EQ(culled.drawnCount(), 0);
    }
}

struct Channels {
    int r, g, b;
};

Channels channelsAt(const Target& target, int x, int y)
{
    const std::uint32_t c = target.color.at(x, y);
    return {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
            static_cast<int>(c & 0xFF)};
}

// A quad from black at x = 0 to 0xFF8040 at x = 16, its right side nearW times as far as its left.
Target horizontalGradient(float farW)
{
    raster::DrawState state = plainState();
    state.shade = Shade::Gouraud;
    state.projection = raster_test::wFromZ();
    Target target;
    const Vertex topLeft = target.atDistance(0, 0, 1, 0),
                 bottomLeft = target.atDistance(0, 16, 1, 0);
    const Vertex topRight = target.atDistance(16, 0, farW, 0xFF8040);
    const Vertex bottomRight = target.atDistance(16, 16, farW, 0xFF8040);
    target.draw(state, Primitive::TriangleStrip, {topLeft, bottomLeft, topRight, bottomRight}, 2);
    return target;
}

TEST(Shading, GouraudHalfwayIsTheAverage)
{
    const Target target = horizontalGradient(1.0f);
    for (const int y : {0, 7, 15}) {
        const Channels mid = channelsAt(target, 8, y);
        EXPECT_NEAR(mid.r, 127.5, 1);
        EXPECT_NEAR(mid.g, 64, 1);
        EXPECT_NEAR(mid.b, 32, 1);
        EXPECT_EQ(target.color.at(0, y), 0xFF000000u);
    }
}

// Halfway on screen between w = 1 and w = 3 lies a quarter of the way along the surface:
// c = (0.5 * c1 / 3) / (0.5 / 1 + 0.5 / 3) = c1 / 4, where screen-space interpolation gives c1 / 2.
TEST(Shading, GouraudIsPerspectiveCorrect)
{
    const Target target = horizontalGradient(3.0f);
    for (const int y : {2, 12}) {  // pixel 8 lies inside a span, not at its start
        const Channels mid = channelsAt(target, 8, y);
        EXPECT_NEAR(mid.r, 255 / 4.0, 1);
        EXPECT_NEAR(mid.g, 128 / 4.0, 1);
        EXPECT_NEAR(mid.b, 64 / 4.0, 1);
    }
}

// A quad over the whole target, red and depth rising from left to right: every pixel of a span is
// written, and colour and depth climb evenly across the places where the colour loop cuts a span
// into pieces, or would if the span were not flat.
TEST(Shading, SpansAroundAndPastAPieceOfTheColourLoopClimbEvenly)
{
    for (const Shade shade : {Shade::Flat, Shade::Gouraud}) {
        for (const int width : {63, 64, 65, 130}) {
            SCOPED_TRACE(testing::Message()
                         << (shade == Shade::Flat ? "flat" : "Gouraud") << ", width " << width);
            raster::DrawState state = plainState();
            state.shade = shade;
            Target target(width, 4);
            const auto w = static_cast<float>(width);
            target.draw(state, Primitive::TriangleStrip,
                        {target.at(0, 0, 0x000000, 0.25f), target.at(0, 4, 0x000000, 0.25f),
                         target.at(w, 0, 0xFF0000, 0.75f), target.at(w, 4, 0xFF0000, 0.75f)},
                        2);
            const int maxDepthStep = 32768 / width + 2, maxRedStep = 255 / width + 2;
            for (int y = 0; y < 4; ++y) {
                for (int x = 1; x < width; ++x) {
                    const int depthStep = target.depth.at(x, y) - target.depth.at(x - 1, y);
                    const int redStep = static_cast<int>((target.color.at(x, y) >> 16) & 0xFF) -
                                        static_cast<int>((target.color.at(x - 1, y) >> 16) & 0xFF);
                    ASSERT_TRUE(depthStep >= 0 && depthStep <= maxDepthStep) << x << "," << y;
                    ASSERT_TRUE(redStep >= 0 && redStep <= (shade == Shade::Flat ? 0 : maxRedStep))
                        << x << "," << y;
                }
                EXPECT_NEAR(target.depth.at(width - 1, y), 0.75 * 65535, maxDepthStep);
            }
            EXPECT_EQ(target.drawnCount(), width * 4);
        }
    }
}

TEST(Shading, LightingWithoutLightsGivesBlack)
{
    for (const Shade shade : {Shade::Flat, Shade::Gouraud}) {
        raster::DrawState state = plainState();
        state.shade = shade;
        state.lighting = true;
        Target target;
        target.triangle(state, target.at(0, 0, 0xFFFFFF), target.at(16, 0, 0xFF0000),
                        target.at(0, 16, 0x00FF00));
        EXPECT_EQ(target.drawnCount(), 136);
        for (const std::uint32_t c : target.color.pixels())
            EXPECT_TRUE(c == 0xFF000000u || c == 0) << std::hex << c;
    }
}

}  // namespace
