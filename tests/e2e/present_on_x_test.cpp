// The golden start-up frame presented in a window on X servers of every true-colour depth, with
// and without shared memory, and read back from the server: exact to the bits the depth keeps
// (at depth 30, equal once narrowed back to 8 bits). A window the size of the frame shows it
// unstretched, so any pixel that differs is the presentation's fault. The window system is
// connected to once per process, so each screen needs a process of its own, as ctest runs them.
#include "png_image.h"
#include "x_server.h"

#include <present.h>
#include <window_system.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

struct Screen {
    const char* name;
    e2e::ScreenSetup setup;
    int bits[3];  // of red, green and blue as the screen keeps them, 8 at most
};

void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.name;
}

// A channel kept in `bits` bits and brought back to 8 as the readback does.
std::uint32_t kept(std::uint32_t value, int bits)
{
    const std::uint32_t top = value >> (8 - bits);
    std::uint32_t widened = 0;
    for (int filled = 0; filled < 8; filled += bits)
        widened = widened << bits | top;
    return widened >> ((8 + bits - 1) / bits * bits - 8);
}

// The golden frame as a screen of these channel widths shows it.
PixelImage asKept(PixelImage image, const int (&bits)[3])
{
    for (std::uint32_t& pixel : image.pixels)
        pixel = kept(pixel >> 16 & 0xFF, bits[0]) << 16 | kept(pixel >> 8 & 0xFF, bits[1]) << 8 |
                kept(pixel & 0xFF, bits[2]);
    return image;
}

class PresentOnXTest : public testing::TestWithParam<Screen> {};

TEST_P(PresentOnXTest, ShowsTheGoldenFrameExactlyAsTheDepthKeepsIt)
{
    const std::optional<PixelImage> golden = readPng(GOLDEN_DIR "/start-up.png");
    ASSERT_TRUE(golden);
    // The server outlives the test: the process keeps its connection to the window system until
    // it ends, and would end with a lost display otherwise.
    static const e2e::XServer server(1024, 768, GetParam().setup);
    setenv("DISPLAY", server.displayName().c_str(), 1);
    setenv("CONEVIEW_WINDOW_SYSTEM", "x11", 1);

    std::optional<PixelImage> shown;
    {
        ASSERT_TRUE(windowing::connect());
        const windowing::WindowId window = windowing::createWindow(
            {"golden", {golden->width, golden->height}, std::pair{0, 0}, false});
        ASSERT_NE(window, 0u);
        windowing::setWindowState(window, windowing::WindowState::normal);
        // The server takes the driver's requests and this test's query on two connections, in
        // either order: look until the window is there.
        std::optional<e2e::WindowId> id;
        e2e::waitUntil([&] { return (id = server.findWindow("golden")).has_value(); }, 5s);
        ASSERT_TRUE(id);
        {
            present::Presenter presenter(
                windowing::makePresentBackend(window, present::PresentMode::immediate),
                present::PresentMode::immediate);
            const present::Image image{golden->pixels, golden->width, golden->height,
                                       golden->width};
            const PixelImage expected = asKept(*golden, GetParam().bits);
            // The server shows what it was sent once it has read it: poll with a bound.
            e2e::waitUntil(
                [&] {
                    windowing::takeEvents([](const windowing::WindowEvent&) {});
                    presenter.present(image);
                    shown = server.capture(*id);
                    return shown == expected;
                },
                2s);
            ASSERT_TRUE(shown);
            if (*shown != expected) {
                std::filesystem::create_directories("e2e-failures");
                writePng(std::string("e2e-failures/golden-on-") + GetParam().name + ".png", *shown);
            }
            EXPECT_TRUE(*shown == expected) << "the frame differs from the golden one";
        }
        windowing::destroyWindow(window);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PresentOnXTest,
    testing::Values(Screen{"Depth8", {8, {}}, {3, 3, 2}}, Screen{"Depth24", {24, {}}, {8, 8, 8}},
                    Screen{"Depth24NoSharedMemory", {24, {"-extension", "MIT-SHM"}}, {8, 8, 8}},
                    Screen{"Depth16", {16, {}}, {5, 6, 5}},
                    Screen{"Depth16NoSharedMemory", {16, {"-extension", "MIT-SHM"}}, {5, 6, 5}},
                    Screen{"Depth15", {15, {}}, {5, 5, 5}}, Screen{"Depth30", {30, {}}, {8, 8, 8}},
                    Screen{"Depth30NoSharedMemory", {30, {"-extension", "MIT-SHM"}}, {8, 8, 8}}),
    [](const testing::TestParamInfo<Screen>& info) { return info.param.name; });

}  // namespace
