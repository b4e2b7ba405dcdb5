// Whole frames compared exactly with golden images: start-up, Gouraud shading, and the eye below
// the base plane. On a mismatch the actual image is saved beside a copy of the expected one in the
// build folder. Also which keys change the next frame.
#include "back_buffer.h"
#include "headless/headless.h"
#include "png_image.h"
#include "program_fixture.h"

#include <window_id.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Draws one frame at angle 0 and returns it.
PixelImage frameAtStartAngle()
{
    rotationDegrees = 0.0f;
    drawFrame();
    return readBackBuffer(device, 800, 600);
}

void expectGolden(const std::string& name, const PixelImage& actual)
{
    const std::filesystem::path expectedPath = std::filesystem::path(GOLDEN_DIR) / (name + ".png");
    const std::optional<PixelImage> expected = readPng(expectedPath);
    if (expected && *expected == actual)
        return;
    const std::filesystem::path saved = std::filesystem::path("golden-mismatch");
    std::filesystem::create_directories(saved);
    writePng(saved / (name + ".actual.png"), actual);
    if (expected)
        std::filesystem::copy_file(expectedPath, saved / (name + ".expected.png"),
                                   std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << "frame '" << name << "' differs from " << expectedPath << "; actual saved in "
                  << std::filesystem::absolute(saved);
}

TEST_F(ProgramTest, GoldenFrames)
{
    expectGolden("start-up", frameAtStartAngle());

    cameraY = -15.0f;  // the eye below the base plane: the base fan covers the side fan
    expectGolden("eye-below-base", frameAtStartAngle());
    cameraY = 0.0f;

    mainWindowProc(window, WM_KEYDOWN, VK_F5, 1);
    expectGolden("gouraud", frameAtStartAngle());
}

TEST_F(ProgramTest, OnlyTheShadingKeysChangeTheNextFrame)
{
    const PixelImage flat = frameAtStartAngle();
    for (WPARAM key : {VK_F1, VK_F2, VK_F3, VK_F6, VK_F7, VK_F4}) {
        mainWindowProc(window, WM_KEYDOWN, key, 1);
        EXPECT_EQ(frameAtStartAngle(), flat) << "key " << key;
    }
    mainWindowProc(window, WM_KEYDOWN, VK_F5, 1);
    const PixelImage gouraud = frameAtStartAngle();
    EXPECT_NE(gouraud, flat);
    mainWindowProc(window, WM_KEYDOWN, VK_F4, 1);
    EXPECT_EQ(frameAtStartAngle(), flat);
}

// The golden frames drawn straight into the window's buffers, three in turn, where the client
// area is the back buffer's size: each after frames of a larger cone at other angles, which the
// buffers then hold, so that whatever a buffer held the frame comes out exact, in the back buffer
// and in the window.
class GoldenInPlaceTest : public ProgramTest {
protected:
    void SetUp() override
    {
        windowing::headless::rotateBuffers(3);
        ProgramTest::SetUp();
        ShowWindow(window, SW_SHOWDEFAULT);
        windowing::headless::inject({.kind = windowing::WindowEvent::Kind::resized,
                                     .window = user32::windowId(window),
                                     .size = {800, 600}});
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        windowing::headless::rotateBuffers(1);
    }

    // Draws frames of a larger cone at other angles, then the frame at angle 0, and checks it in
    // the back buffer and in the window.
    void expectGoldenAfterOthers(const std::string& name)
    {
        const float cameraAsked = cameraZ;
        cameraZ = cameraAsked + 6.0f;
        for (int i = 0; i < 4; ++i)
            drawFrame();
        cameraZ = cameraAsked;
        expectGolden(name, frameAtStartAngle());
        const windowing::headless::Frame shown =
            windowing::headless::lastFrame(user32::windowId(window));
        expectGolden(name, {shown.width, shown.height, shown.pixels});
    }
};

TEST_F(GoldenInPlaceTest, GoldenFramesDrawnStraightIntoTheWindow)
{
    expectGoldenAfterOthers("start-up");
    cameraY = -15.0f;
    expectGoldenAfterOthers("eye-below-base");
    cameraY = 0.0f;
    mainWindowProc(window, WM_KEYDOWN, VK_F5, 1);
    expectGoldenAfterOthers("gouraud");
}

}  // namespace
