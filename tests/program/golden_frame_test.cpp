// Whole frames compared exactly with golden images: start-up, Gouraud shading, and the eye below
// the base plane. On a mismatch the actual image is saved beside a copy of the expected one in the
// build folder. Also which keys change the next frame.
#include "png_image.h"
#include "program_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The back buffer as an image, read through GetBackBuffer and LockRect.
PixelImage backBuffer()
{
    IDirect3DSurface9* surface = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    D3DLOCKED_RECT locked{};
    surface->LockRect(&locked, NULL, D3DLOCK_READONLY);
    PixelImage image{800, 600, std::vector<std::uint32_t>(800 * 600)};
    for (int y = 0; y < 600; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const char*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 800; ++x)
            image.pixels[y * 800 + x] = row[x] & 0x00FFFFFF;
    }
    surface->UnlockRect();
    surface->Release();
    return image;
}

// Draws one frame at angle 0 and returns it.
PixelImage frameAtStartAngle()
{
    rotationDegrees = 0.0f;
    drawFrame();
    return backBuffer();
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

}  // namespace
