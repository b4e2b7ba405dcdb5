// The 16-bit depth buffer: clearing, every compare function, ties between equal depths (including
// the viewer's case where everything lies at depth 1.0), and the switches that leave it alone.
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using raster::Compare;
using raster::Primitive;
using raster_test::plainState;
using raster_test::Target;

std::uint16_t stored(float depth)
{
    return static_cast<std::uint16_t>(std::lround(depth * 65535.0));
}

TEST(Depth, ClearClampsAndRounds)
{
    const struct {
        float depth;
        std::uint16_t expected;
    } cases[] = {{0.0f, 0},     {1.0f, 65535}, {0.5f, 32768},
                 {2.0f, 65535}, {-1.0f, 0},    {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        raster::DepthSurface depth(3, 2);
        depth.clear(c.depth);
        for (const std::uint16_t v : depth.values())
            EXPECT_EQ(v, c.expected) << c.depth;
    }
}

// A triangle at depth 0.25, 0.5 or 0.75 against a buffer holding 0.5.
TEST(Depth, EveryCompareFunction)
{
    const struct {
        Compare compare;
        bool passesCloser, passesEqual, passesFarther;
    } cases[] = {
        {Compare::Never, false, false, false},      {Compare::Less, true, false, false},
        {Compare::Equal, false, true, false},       {Compare::LessEqual, true, true, false},
        {Compare::Greater, false, false, true},     {Compare::NotEqual, true, false, true},
        {Compare::GreaterEqual, false, true, true}, {Compare::Always, true, true, true},
    };
    for (const auto& c : cases) {
        for (const auto& [z, passes] :
             {std::pair{0.25f, c.passesCloser}, std::pair{0.5f, c.passesEqual},
              std::pair{0.75f, c.passesFarther}}) {
            SCOPED_TRACE(testing::Message()
                         << "compare " << static_cast<int>(c.compare) << ", z " << z);
            raster::DrawState state = plainState();
            state.depthCompare = c.compare;
            Target target;
            target.depth.clear(0.5f);
            target.triangle(state, target.at(0, 0, 0xFFFFFF, z), target.at(16, 0, 0xFFFFFF, z),
                            target.at(0, 16, 0xFFFFFF, z));
            EXPECT_EQ(target.drawn(2, 2), passes);
            EXPECT_EQ(target.depth.at(2, 2), passes ? stored(z) : stored(0.5f));
        }
    }
}

// Two quads over the whole target at the same depth: which one the target shows afterwards.
TEST(Depth, TiesGoToTheLaterTriangleOnlyWhenEqualPasses)
{
    const struct {
        const char* name;
        bool atDepthOne;  // through the wFromZ projection, with w varying over the quad
        Compare compare;
        std::uint32_t expected;
    } cases[] = {
        {"LessEqual at 0.5", false, Compare::LessEqual, 0xFF0000FF},
        {"LessEqual at 1.0 against a clear to 1.0", true, Compare::LessEqual, 0xFF0000FF},
        {"Less at 0.5", false, Compare::Less, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raster::DrawState state = plainState();
        state.depthCompare = c.compare;
        Target target;
        const auto quad = [&](std::uint32_t rgb) {
            if (c.atDepthOne) {
                state.projection = raster_test::wFromZ();
                target.draw(
                    state, Primitive::TriangleStrip,
                    {target.atDistance(0, 0, 1.0f, rgb), target.atDistance(0, 16, 3.0f, rgb),
                     target.atDistance(16, 0, 7.0f, rgb), target.atDistance(16, 16, 20.0f, rgb)},
                    2);
            } else {
                target.draw(state, Primitive::TriangleStrip,
                            {target.at(0, 0, rgb), target.at(0, 16, rgb), target.at(16, 0, rgb),
                             target.at(16, 16, rgb)},
                            2);
            }
        };
        quad(0xFF0000);
        quad(0x0000FF);
        for (const std::uint32_t pixel : target.color.pixels())
            ASSERT_EQ(pixel, c.expected);
    }
}

// A quad at the depth of the clear over a target where a nearer triangle has drawn on some rows:
// the rows drawn on keep that triangle where it is nearer; the rows still clear take the quad.
TEST(Depth, ALevelTriangleAtTheClearDepthIsTestedWhereRowsWereDrawnOn)
{
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "depth write on" : "depth write off");
        raster::DrawState state = plainState();
        state.depthWrite = write;
        Target target;
        target.triangle(plainState(), target.at(0, 0, 0xFF0000, 0.25f),
                        target.at(16, 0, 0xFF0000, 0.25f), target.at(0, 8, 0xFF0000, 0.25f));
        target.draw(state, Primitive::TriangleStrip,
                    {target.at(0, 0, 0x0000FF, 1.0f), target.at(0, 16, 0x0000FF, 1.0f),
                     target.at(16, 0, 0x0000FF, 1.0f), target.at(16, 16, 0x0000FF, 1.0f)},
                    2);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool nearer = target.depth.at(x, y) == stored(0.25f);
                EXPECT_EQ(target.color.at(x, y), nearer ? 0xFFFF0000u : 0xFF0000FFu)
                    << x << "," << y;
                EXPECT_EQ(nearer, x + 2 * y < 16) << x << "," << y;  // pixel centres on integers
            }
        }
    }
}

// A triangle at depth 0.5 over a buffer cleared to 0, which a depth test would reject everywhere.
TEST(Depth, SwitchedOffOrWithoutSurfaceItIsNeitherTestedNorWritten)
{
    const struct {
        const char* name;
        bool test, write, surface;
        float clearedTo;
    } cases[] = {
        {"test off", false, true, true, 0.0f},
        {"write off", true, false, true, 1.0f},
        {"no depth surface", true, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raster::DrawState state = plainState();
        state.depthTest = c.test;
        state.depthWrite = c.write;
        Target target;
        target.depth.clear(c.clearedTo);
        const std::vector<raster::Vertex> v{target.at(0, 0), target.at(16, 0), target.at(0, 16)};
        raster::draw(state, Primitive::TriangleList, v, 1, target.color,
                     c.surface ? &target.depth : nullptr);
        EXPECT_EQ(target.drawnCount(), 136);
        for (const std::uint16_t d : target.depth.values())
            ASSERT_EQ(d, stored(c.clearedTo));
    }
}

}  // namespace
