// drawFrame: its calls in order, the eye point from the camera offsets, and the rotation that
// advances one degree per frame and wraps at 360.
#include "program_fixture.h"

#include <d3dx9.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST_F(ProgramTest, DrawFrameMakesItsCallsInOrder)
{
    RecordingDevice& calls = record();
    drawFrame();
    const std::string fan = "DrawPrimitive(" + std::to_string(D3DPT_TRIANGLEFAN) + ",0,30)";
    const std::vector<std::string> expected = {
        "Clear(0,1,4278190080,1,0)",
        "Clear(0,2,4278190080,1,0)",
        "BeginScene()",
        "SetFVF(66)",
        "SetTransform(2)",
        "SetTransform(256)",
        "SetRenderState(22,2)",
        "CreateVertexBuffer(512,0,66,1)",
        "SetStreamSource(0,0,16)",
        fan,
        "SetRenderState(22,3)",
        "CreateVertexBuffer(512,0,66,1)",
        "SetStreamSource(0,0,16)",
        fan,
        "EndScene()",
        "Present()",
    };
    EXPECT_EQ(calls.calls, expected);

    calls.calls.clear();
    drawFrame();  // the vertex buffers are kept and refilled: no new ones
    EXPECT_EQ(std::count(calls.calls.begin(), calls.calls.end(), "CreateVertexBuffer(512,0,66,1)"),
              0);
    EXPECT_EQ(calls.calls.size(), expected.size() - 2);
}

TEST_F(ProgramTest, EyePointFollowsTheCameraOffsets)
{
    struct Case {
        float x, y, z;
    };
    for (const Case& offsets : {Case{0, 0, 0}, Case{-3, 2, 5}, Case{16777216.0f, 0, -1}}) {
        cameraX = offsets.x;
        cameraY = offsets.y;
        cameraZ = offsets.z;
        drawFrame();
        D3DXMATRIX expected;
        const D3DXVECTOR3 eye(offsets.x + 0.0f, offsets.y + 10.0f, offsets.z - 20.0f), at(0, 0, 0),
            up(0, 1, 0);
        D3DXMatrixLookAtLH(&expected, &eye, &at, &up);
        const D3DMATRIX view = transform(D3DTS_VIEW);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(view.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << "element " << i;
    }
}

// The angle, in degrees, of the world rotation the last frame set.
float worldDegrees(const D3DMATRIX& world)
{
    const double degrees = std::atan2(world._31, world._11) * 180.0 / M_PI;
    return static_cast<float>(degrees < -0.5 ? degrees + 360.0 : degrees);
}

TEST_F(ProgramTest, FrameNUsesNMinusOneDegreesAndWrapsAt360)
{
    for (int frame = 1; frame <= 362; ++frame) {
        drawFrame();
        ASSERT_NEAR(worldDegrees(transform(D3DTS_WORLD)), static_cast<float>((frame - 1) % 360),
                    1e-3f)
            << "frame " << frame;
    }
    EXPECT_EQ(rotationDegrees, 2.0f);

    rotationDegrees = 359.0f;
    drawFrame();
    EXPECT_EQ(rotationDegrees, 0.0f) << "360 wraps to 0 exactly";
    EXPECT_EQ(matWorld._11, transform(D3DTS_WORLD)._11);
}

}  // namespace
