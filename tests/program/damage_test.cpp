// Damage-limited presentation against full redraws: over sequences of the program's frames, with
// the user and the window system acting between them, the window shows after every frame exactly
// the back buffer stretched over its client area, as if the whole frame had been drawn.
#include "back_buffer.h"
#include "headless/headless.h"
#include "program_fixture.h"

#include <window_id.h>

#include <cstdint>
#include <vector>

namespace {

// Takes, translates and dispatches the queued messages, as the main loop does between frames.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What happens before a frame.
using Step = void (*)(HWND window);

void nothing(HWND) {}

void moveAway(HWND)
{
    for (int i = 0; i < 4; ++i)
        runKeyCommand(VK_NEXT);
}

void slideLeft(HWND)
{
    runKeyCommand(VK_LEFT);
}

void flat(HWND)
{
    runKeyCommand(VK_F4);
}

void gouraud(HWND)
{
    runKeyCommand(VK_F5);
}

void resize(HWND window)
{
    windowing::headless::inject({.kind = windowing::WindowEvent::Kind::resized,
                                 .window = user32::windowId(window),
                                 .size = {500, 330}});
    pumpMessages();
}

// The window system loses the window's pixels and says so.
void expose(HWND window)
{
    windowing::headless::expose(user32::windowId(window));
    pumpMessages();
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;  // one a frame
};

void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class DamageTest : public ProgramTest, public testing::WithParamInterface<Sequence> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ShowWindow(window, SW_SHOWDEFAULT);  // as WinMain does: a hidden window shows nothing
        pumpMessages();
    }

    // Counts the window pixels that differ from the back buffer stretched over the window.
    int pixelsUnlikeFullRedraw(int bufferWidth, int bufferHeight)
    {
        const PixelImage frame = readBackBuffer(device, bufferWidth, bufferHeight);
        EXPECT_EQ(frame.pixels.size(), std::size_t(bufferWidth) * bufferHeight)
            << "the back buffer could not be read";
        if (frame.pixels.empty())
            return -1;
        const windowing::headless::Frame shown =
            windowing::headless::lastFrame(user32::windowId(window));
        EXPECT_FALSE(shown.pixels.empty()) << "the window shows no frame";
        const auto nearest = [](int i, int from, int to) {
            return static_cast<int>((2 * std::int64_t{i} + 1) * from / (2 * std::int64_t{to}));
        };
        int unlike = 0;
        for (int y = 0; y < shown.height; ++y) {
            const int fromY = nearest(y, bufferHeight, shown.height);
            for (int x = 0; x < shown.width; ++x) {
                const int fromX = nearest(x, bufferWidth, shown.width);
                unlike += shown.at(x, y) != frame.pixels[fromY * bufferWidth + fromX];
            }
        }
        return shown.pixels.empty() ? -1 : unlike;
    }
};

TEST_P(DamageTest, EveryFrameEqualsAFullRedraw)
{
    const int bufferWidth = 800, bufferHeight = 600;  // as setupDevice asks
    int frame = 0;
    for (const Step step : GetParam().steps) {
        step(window);
        drawFrame();
        ASSERT_EQ(pixelsUnlikeFullRedraw(bufferWidth, bufferHeight), 0) << "frame " << frame;
        ++frame;
    }
}

const std::vector<Step> spin(6, nothing);

INSTANTIATE_TEST_SUITE_P(
    Sequences, DamageTest,
    testing::Values(Sequence{"the spin", spin},
                    Sequence{"the camera moving away", {nothing, moveAway, moveAway, moveAway}},
                    Sequence{"the camera sliding sideways", {nothing, slideLeft, slideLeft}},
                    Sequence{"Gouraud off and on", {nothing, flat, nothing, gouraud, nothing}},
                    Sequence{"a resize in the middle", {nothing, nothing, resize, nothing}},
                    Sequence{"an exposure in the middle", {nothing, nothing, expose, nothing}}),
    [](const testing::TestParamInfo<Sequence>& info) {
        return "Sequence" + std::to_string(info.index);
    });

}  // namespace
