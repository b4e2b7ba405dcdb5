// drawFrame: what one frame shows and the state it leaves, the eye point from the camera offsets,
// and the rotation that advances one degree per frame and wraps at 360.
#include "back_buffer.h"
#include "program_fixture.h"

#include <d3dx9.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST_F(ProgramTest, AFrameShowsTheConeOnBlackAndLeavesTheDeviceReady)
{
    RecordingDevice& recorded = record();
    drawFrame();
    EXPECT_EQ(recorded.presents, 1);
    ASSERT_EQ(recorded.draws.size(), 2u) << "the side and the base of the cone";

    const PixelImage frame = readBackBuffer(device, 800, 600);
    ASSERT_EQ(frame.pixels.size(), 800u * 600u);
    const auto at = [&](int x, int y) { return frame.pixels[y * frame.width + x]; };
    EXPECT_EQ(at(0, 0), 0x000000u) << "cleared to black";
    EXPECT_EQ(at(799, 599), 0x000000u);
    int red = 0, white = 0;
    for (const std::uint32_t pixel : frame.pixels) {
        // The comparison adds 0 or 1, and only exact colours count: a pixel blended between red
        // and white adds to neither sum.
        red += pixel == 0xFF0000;
        white += pixel == 0xFFFFFF;
    }
    EXPECT_GT(red, 1000) << "the cone's red stripes";
    EXPECT_GT(white, 1000) << "the cone's white stripes";

    // Direct3D refuses BeginScene while a scene is still open, so success here shows that
    // drawFrame closed its own. The EndScene below closes this probe, or the next drawFrame would
    // start inside it.
    EXPECT_EQ(device->BeginScene(), D3D_OK) << "the frame's scene was ended";
    device->EndScene();
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD{D3DCULL_CCW});

    drawFrame();
    EXPECT_EQ(recorded.createdBufferLengths.size(), 2u)
        << "the cone's vertex buffers are kept and refilled, not made anew each frame";
    EXPECT_EQ(recorded.presents, 2);
}

TEST_F(ProgramTest, EyePointFollowsTheCameraOffsets)
{
    struct Case {
        float x, y, z;
    };
    // With the fixed (0, 10, -20) added, the eyes are (0, 10, -20), (-3, 12, -15) and (16777216,
    // 10, -21).
    for (const Case& offsets : {Case{0, 0, 0}, Case{-3, 2, 5}, Case{16777216.0f, 0, -1}}) {
        cameraX = offsets.x;
        cameraY = offsets.y;
        cameraZ = offsets.z;
        drawFrame();
        D3DXMATRIX expected;
        const D3DXVECTOR3 eye(offsets.x + 0.0f, offsets.y + 10.0f, offsets.z - 20.0f), at(0, 0, 0),
            up(0, 1, 0);
        // The elements are compared for exact equality, so the expected eye is built in single
        // precision too.
        D3DXMatrixLookAtLH(&expected, &eye, &at, &up);
        const D3DMATRIX view = transform(D3DTS_VIEW);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(view.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << "element " << i;
    }
}

// The angle, in degrees, of the world rotation the last frame set.
float worldDegrees(const D3DMATRIX& world)
{
    // A rotation about Y holds the cosine in _11 and the sine in _31. atan2 yields -180 to 180, so
    // 270 degrees comes out as -90 and gets 360 added. The limit is -0.5 rather than 0 so that a
    // tiny negative rounding error at angle 0 stays near 0 instead of becoming almost 360.
    const double degrees = std::atan2(world._31, world._11) * 180.0 / M_PI;
    return static_cast<float>(degrees < -0.5 ? degrees + 360.0 : degrees);
}

TEST_F(ProgramTest, FrameNUsesNMinusOneDegreesAndWrapsAt360)
{
    // Frame 1 is drawn at 0 degrees, frame 360 at 359, frame 361 at 0 again and frame 362 at 1.
    for (int frame = 1; frame <= 362; ++frame) {
        drawFrame();
        ASSERT_NEAR(worldDegrees(transform(D3DTS_WORLD)), static_cast<float>((frame - 1) % 360),
                    1e-3f)
            << "frame " << frame;
    }
    // The angle advances after its use: 362 steps less one full turn leave 2 for the next frame.
    EXPECT_EQ(rotationDegrees, 2.0f);

    rotationDegrees = 359.0f;
    drawFrame();
    EXPECT_EQ(rotationDegrees, 0.0f) << "360 wraps to 0 exactly";
    // The frame just drawn used 359 degrees, and matWorld still holds the matrix the device was
    // given.
    EXPECT_EQ(matWorld._11, transform(D3DTS_WORLD)._11);
}

}  // namespace
