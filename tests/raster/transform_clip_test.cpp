// From object space to the screen: matrix order, clipping at the near and far planes and behind
// the eye, and inputs that are not finite or very large.
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using raster::Matrix;
using raster::Primitive;
using raster::Vertex;
using raster_test::plainState;
using raster_test::Target;

Matrix translation(float x, float y, float z)
{
    Matrix m = Matrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Matrix scaling(float s)
{
    Matrix m = Matrix::identity();
    for (int i = 0; i < 3; ++i)
        m.m[i][i] = s;
    return m;
}

TEST(Transform, ProductAppliesTheLeftMatrixFirst)
{
    const Matrix m = translation(1, 2, 3) * scaling(2);
    const float expected[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 4, 6, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

// x goes through world, view, projection in that order: ((x + 0.5) * 0.5) - 0.125 sends the band
// -0.25 <= x <= 0.25 to 0 <= x <= 0.25, pixel columns 8 and 9; any other order lands elsewhere.
TEST(Transform, WorldThenViewThenProjection)
{
    raster::DrawState state = plainState();
    state.world = translation(0.5f, 0, 0);
    state.view = scaling(0.5f);
    state.projection = translation(-0.125f, 0, 0);
    Target target;
    // y and z are halved by the view too: y = +-2 still spans the target, z = 1 lands at 0.5.
    target.draw(state, Primitive::TriangleStrip,
                {{-0.25f, 2, 1, 0xFFFFFF},
                 {-0.25f, -2, 1, 0xFFFFFF},
                 {0.25f, 2, 1, 0xFFFFFF},
                 {0.25f, -2, 1, 0xFFFFFF}},
                2);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(target.drawn(x, 5), x == 8 || x == 9) << x;
}

// A quad over the whole target whose depth runs from zLeft at x = 0 to zRight at x = 16; the
// clip volume keeps 0 <= z <= 1.
TEST(Clipping, NearAndFarPlanesCutAtTheRightColumn)
{
    const struct {
        float zLeft, zRight;
        bool leftDrawn, rightDrawn;
    } cases[] = {
        {-0.5f, 0.5f, false, true},  // crosses the near plane at x = 8
        {0.5f, 1.5f, true, false},   // crosses the far plane at x = 8
        {-1.5f, -0.5f, false, false},
        {1.5f, 2.5f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zLeft << " to " << c.zRight);
        raster::DrawState state = plainState();
        state.depthTest = false;
        Target target;
        target.draw(state, Primitive::TriangleStrip,
                    {target.at(0, 0, 0xFFFFFF, c.zLeft), target.at(0, 16, 0xFFFFFF, c.zLeft),
                     target.at(16, 0, 0xFFFFFF, c.zRight), target.at(16, 16, 0xFFFFFF, c.zRight)},
                    2);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (x == 8)
                    continue;  // the cut runs through these centres
                EXPECT_EQ(target.drawn(x, y), x < 8 ? c.leftDrawn : c.rightDrawn) << x << "," << y;
            }
        }
    }
}

TEST(Clipping, DepthAfterANearCutKeepsItsGradient)
{
    Target target;
    target.draw(plainState(), Primitive::TriangleStrip,
                {target.at(0, 0, 0xFFFFFF, -0.5f), target.at(0, 16, 0xFFFFFF, -0.5f),
                 target.at(16, 0, 0xFFFFFF, 0.5f), target.at(16, 16, 0xFFFFFF, 0.5f)},
                2);
    EXPECT_NEAR(target.depth.at(12, 3), 0.25 * 65535, 1);  // z = (x - 8) / 16
    EXPECT_NEAR(target.depth.at(15, 9), 0.4375 * 65535, 1);
}

// Two corners in front (w = 1) and one behind the eye (w = -1), through a projection whose near
// plane is at the eye. On screen the visible part is the region above the front edge y = -0.5,
// between the lines through the front corners that head for the vanishing points of the edges to
// the corner behind: |x| < 0.5 + (y + 0.5) / 2, in normalised coordinates.
TEST(Clipping, TriangleReachingBehindTheEye)
{
    raster::DrawState state = plainState();
    state.projection = raster_test::wFromZ();
    Target target;
    target.triangle(state, {-0.5f, -0.5f, 1, 0xFFFFFF}, {0.5f, -0.5f, 1, 0xFFFFFF},
                    {0, 1.5f, -1, 0xFFFFFF});
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            const double x = px / 8.0 - 1,
                         y = 1 - py / 8.0;  // pixel centre in normalised coordinates
            const double inside = std::min(y + 0.5, 0.5 + (y + 0.5) / 2 - std::abs(x));
            if (std::abs(inside) < 0.02)
                continue;  // on an edge
            EXPECT_EQ(target.drawn(px, py), inside > 0) << px << "," << py;
        }
    }
}

// A corner at the eye itself (w = 0) lies behind every point of the triangle on the same line of
// sight: the triangle shows edge-on, as the segment between its other corners, and covers nothing.
TEST(Clipping, CornerAtTheEyeShowsEdgeOn)
{
    raster::DrawState state = plainState();
    state.projection = raster_test::wFromZ();
    Target target;
    target.triangle(state, {0, 0, 0, 0xFFFFFF}, {-0.5f, -0.45f, 1, 0xFFFFFF},
                    {0.5f, -0.45f, 1, 0xFFFFFF});
    EXPECT_EQ(target.drawnCount(), 0);
}

TEST(Clipping, NonFiniteInputsDrawNothing)
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float worldEntry, vertexX;
    } cases[] = {
        {"NaN matrix", notANumber, 0.5f},         {"infinite matrix", inf, 0.5f},
        {"negative infinite matrix", -inf, 0.5f}, {"NaN vertex", 1.0f, notANumber},
        {"infinite vertex", 1.0f, inf},           {"finite but overflowing", 1e30f, 1e10f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raster::DrawState state = plainState();
        state.world.m[0][0] = c.worldEntry;
        Target target;
        target.triangle(state, {-1, -1, 0.5f, 0xFFFFFF}, {c.vertexX, 1, 0.5f, 0xFFFFFF},
                        {1, -1, 0.5f, 0xFFFFFF});
        EXPECT_EQ(target.drawnCount(), 0);
    }
}

// A triangle with a NaN corner is dropped on its own; the next one in the same draw still shows.
TEST(Clipping, OnlyTheNonFiniteTriangleIsDropped)
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    Target target;
    target.draw(plainState(), Primitive::TriangleList,
                {target.at(0, 0),
                 {notANumber, 0, 0.5f, 0xFFFFFF},
                 target.at(0, 16),
                 target.at(0, 0),
                 target.at(16, 0),
                 target.at(0, 16)},
                2);
    EXPECT_EQ(target.drawnCount(), 136);
}

TEST(Clipping, LargestFiniteCoordinatesStillCoverTheTarget)
{
    constexpr float largestFloat = std::numeric_limits<float>::max();
    Target target;
    target.triangle(plainState(), {-largestFloat, -largestFloat, 0.5f, 0xFFFFFF},
                    {0, largestFloat, 0.5f, 0xFFFFFF},
                    {largestFloat, -largestFloat, 0.5f, 0xFFFFFF});
    EXPECT_EQ(target.drawnCount(), 16 * 16);
}

}  // namespace
