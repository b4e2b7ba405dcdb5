// Damage-limited presentation against full redraws: over sequences of the program's frames, with
// the user and the window system acting between them, the window shows after every frame exactly
// the back buffer stretched over its client area, as if the whole frame had been drawn.
#include "back_buffer.h"
#include "headless/headless.h"
#include "program_fixture.h"
#include "stretch.h"

#include <window_id.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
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

// A sequence, and whether the device sends the changed pixels alone, as to a remote display, or
// lets them be read from memory.
using Case = std::tuple<Sequence, bool>;

class DamageTest : public ProgramTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        windowing::headless::sendPixels(std::get<1>(GetParam()));
        ProgramTest::SetUp();
        ShowWindow(window, SW_SHOWDEFAULT);  // as WinMain does: a hidden window shows nothing
        pumpMessages();
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        windowing::headless::sendPixels(false);
    }

    const std::vector<Step>& steps() const { return std::get<0>(GetParam()).steps; }

    // Counts the window pixels that differ from the whole back buffer stretched over the window,
    // with the filter its sizes call for.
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
        if (shown.pixels.empty())
            return -1;
        std::vector<std::uint32_t> whole(shown.pixels.size());
        present::StretchPlan stretch;
        stretch.plan(bufferWidth, bufferHeight, shown.width, shown.height,
                     present::filterFor(bufferWidth, bufferHeight, shown.width, shown.height));
        stretch.draw({frame.pixels, bufferWidth, bufferHeight, bufferWidth},
                     {whole.data(), shown.width, shown.height, shown.width},
                     {0, 0, shown.width, shown.height});
        int unlike = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                unlike += shown.at(x, y) != whole[std::size_t(y) * shown.width + x];
        return unlike;
    }
};

TEST_P(DamageTest, EveryFrameEqualsAFullRedraw)
{
    const int bufferWidth = 800, bufferHeight = 600;  // as setupDevice asks
    int frame = 0;
    for (const Step step : steps()) {
        step(window);
        drawFrame();
        ASSERT_EQ(pixelsUnlikeFullRedraw(bufferWidth, bufferHeight), 0) << "frame " << frame;
        ++frame;
    }
}

// The damage each frame reports covers every pixel that changed (the window shows only what the
// damage covers, and the test above finds it right) and, where the window kept its pixels, at most
// twice the pixels that changed: the thin slivers where the flat-shaded stripes move by a pixel,
// not the rows the cone was drawn on. Where the stretch blends, each sliver's damage reaches the
// pixel on either side that its blend may read: three times then.
// Sending the changed pixels alone.
class SentDamageTest : public DamageTest {};

TEST_P(SentDamageTest, IsLittleMoreThanThePixelsThatChanged)
{
    int frame = 0;
    for (const Step step : steps()) {
        step(window);
        const windowing::headless::Frame before =
            windowing::headless::lastFrame(user32::windowId(window));
        drawFrame();
        const windowing::headless::Frame after =
            windowing::headless::lastFrame(user32::windowId(window));
        const bool kept =
            before.width == after.width && before.height == after.height &&
            std::ranges::find(before.pixels, windowing::headless::lostPixel) == before.pixels.end();
        if (kept) {
            std::int64_t changed = 0;
            for (std::size_t i = 0; i < after.pixels.size(); ++i)
                changed += before.pixels[i] != after.pixels[i];
            const bool blends = present::filterFor(800, 600, after.width, after.height) ==
                                present::StretchFilter::bilinear;
            EXPECT_LE(after.damaged, (blends ? 3 : 2) * changed) << "frame " << frame;
        }
        ++frame;
    }
}

const std::vector<Step> spin(6, nothing);

const auto sequences =
    testing::Values(Sequence{"the spin", spin},
                    Sequence{"the camera moving away", {nothing, moveAway, moveAway, moveAway}},
                    Sequence{"the camera sliding sideways", {nothing, slideLeft, slideLeft}},
                    Sequence{"Gouraud off and on", {nothing, flat, nothing, gouraud, nothing}},
                    Sequence{"a resize in the middle", {nothing, nothing, resize, nothing}},
                    Sequence{"an exposure in the middle", {nothing, nothing, expose, nothing}});

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return "Sequence" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DamageTest, testing::Combine(sequences, testing::Bool()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Sequences, SentDamageTest,
                         testing::Combine(sequences, testing::Values(true)), caseName);

}  // namespace
