// Frames shown in a window of the headless window system, read back from what the window shows.
#include "headless/headless.h"
#include "test_window.h"

#include <present.h>
#include <window_id.h>

#include <cstdint>
#include <vector>

namespace test {
namespace {

using present::PresentMode;
using windowing::WindowEvent;
using windowing::headless::lastFrame;

// A shown window, as the viewer's is when it presents.
class Present : public WindowTest {
protected:
    HWND createShownWindow()
    {
        const HWND hwnd = createWindow();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        takeReceived();
        return hwnd;
    }
};

// A presenter of the window, presenting at once.
present::Presenter presenterOf(HWND hwnd)
{
    return present::Presenter(
        windowing::makePresentBackend(user32::windowId(hwnd), PresentMode::immediate),
        PresentMode::immediate);
}

// One pixel of what the window shows.
std::uint32_t shownPixel(HWND hwnd, int x, int y)
{
    return lastFrame(user32::windowId(hwnd)).at(x, y);
}

TEST_F(Present, SameSizeImageIsCopiedPixelForPixel)
{
    const HWND hwnd = createShownWindow();
    const int width = 784, height = 561;
    std::vector<std::uint32_t> pixels(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<std::uint32_t>(x << 12 | y);

    ASSERT_TRUE(presenterOf(hwnd).present({pixels, width, height, width}));
    for (auto [x, y] : {std::pair{0, 0}, {783, 0}, {1, 1}, {400, 300}, {783, 560}})
        EXPECT_EQ(shownPixel(hwnd, x, y), static_cast<std::uint32_t>(x << 12 | y)) << x << "," << y;
}

TEST_F(Present, ImageIsStretchedOverTheWholeClientArea)
{
    const HWND hwnd = createShownWindow();
    // 2x2 quadrants in rows 3 pixels apart; the third column must never show.
    const std::uint32_t junk = 0xABCDEF;
    const std::vector<std::uint32_t> pixels = {0xFF0000, 0x00FF00, junk, 0x0000FF, 0xFFFFFF, junk};
    present::Presenter presenter = presenterOf(hwnd);
    ASSERT_TRUE(presenter.present({pixels, 2, 2, 3}));
    EXPECT_EQ(shownPixel(hwnd, 0, 0), 0xFF0000u);
    EXPECT_EQ(shownPixel(hwnd, 100, 100), 0xFF0000u);  // blended only near the middle
    EXPECT_EQ(shownPixel(hwnd, 783, 0), 0x00FF00u);
    EXPECT_EQ(shownPixel(hwnd, 0, 560), 0x0000FFu);
    EXPECT_EQ(shownPixel(hwnd, 783, 560), 0xFFFFFFu);

    // After a resize the window system wants a buffer of the new size; the image fills that one.
    inject(hwnd, {.kind = WindowEvent::Kind::resized, .size = {300, 200}});
    takePosted();
    ASSERT_TRUE(presenter.present({pixels, 2, 2, 3}));
    EXPECT_EQ(lastFrame(user32::windowId(hwnd)).width, 300);
    EXPECT_EQ(shownPixel(hwnd, 299, 199), 0xFFFFFFu);
    EXPECT_EQ(shownPixel(hwnd, 0, 199), 0x0000FFu);
}

TEST_F(Present, RowsShowTheirFillOutsideTheirRange)
{
    const HWND hwnd = createShownWindow();
    const std::uint32_t stale = 0x123456, drawn = 0x00FF00, black = 0x000000;
    const std::vector<std::uint32_t> pixels = {drawn, drawn, stale, stale};  // 2x2: row 1 is stale
    present::Presenter presenter = presenterOf(hwnd);
    const auto show = [&](std::vector<present::ImageRow> rows) {
        ASSERT_TRUE(presenter.present({pixels, 2, 2, 2, rows}));
    };
    // Frame by frame row 0 switches between drawn, cleared and half drawn; each frame must show
    // its own state, and row 1 its fill.
    show({{black, 0, 2}, {black, 0, 0}});
    EXPECT_EQ(shownPixel(hwnd, 5, 5), drawn);
    EXPECT_EQ(shownPixel(hwnd, 5, 555), black);
    show({{black, 0, 0}, {black, 0, 0}});
    EXPECT_EQ(shownPixel(hwnd, 5, 5), black);
    show({{black, 1, 2}, {black, 0, 0}});
    EXPECT_EQ(shownPixel(hwnd, 5, 5), black);
    EXPECT_EQ(shownPixel(hwnd, 783, 5), drawn);
    EXPECT_EQ(shownPixel(hwnd, 783, 560), black);
}

// Only the rectangles that changed reach the window: pixels outside them are left as they were,
// even where something else drew on the window meanwhile.
TEST_F(Present, OnlyWhatChangedIsDrawn)
{
    const HWND hwnd = createShownWindow();
    const int width = 784, height = 561;  // the client area: one image pixel a window pixel
    const std::uint32_t black = 0x000000, green = 0x00FF00, marker = 0x0000FF;
    const std::vector<std::uint32_t> pixels(width * height, green);
    std::vector<present::ImageRow> rows(height + 1, {black, 0, 0});  // one more than needed
    present::Presenter presenter = presenterOf(hwnd);
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));

    windowing::headless::overdraw(user32::windowId(hwnd), marker);
    rows[100] = {black, 10, 20};  // something drawn on row 100
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));
    EXPECT_EQ(shownPixel(hwnd, 10, 100), green);
    EXPECT_EQ(shownPixel(hwnd, 9, 100), marker);
    EXPECT_EQ(shownPixel(hwnd, 20, 100), marker);
    EXPECT_EQ(shownPixel(hwnd, 10, 99), marker);

    rows[100] = {black, 15, 16};  // the old drawing must be erased, its columns included
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));
    EXPECT_EQ(shownPixel(hwnd, 10, 100), black);
    EXPECT_EQ(shownPixel(hwnd, 15, 100), green);
    EXPECT_EQ(shownPixel(hwnd, 30, 100), marker);
}

// What can happen to a window between two presents that leaves it not showing the last frame:
// each must make the next present draw everything again.
constexpr int smallWidth = 40, smallHeight = 30;

struct Upset {
    const char* name;
    void (*act)(HWND hwnd);
};

const Upset upsets[] = {
    {"a resize and back",
     [](HWND hwnd) {
         inject(hwnd, {.kind = WindowEvent::Kind::resized, .size = {300, 200}});
         inject(hwnd, {.kind = WindowEvent::Kind::resized, .size = {smallWidth, smallHeight}});
     }},
    {"an exposure", [](HWND hwnd) { windowing::headless::expose(user32::windowId(hwnd)); }},
    {"a restore from minimised",
     [](HWND hwnd) {
         ShowWindow(hwnd, SW_MINIMIZE);
         ShowWindow(hwnd, SW_RESTORE);
     }},
    {"another presenter",
     [](HWND hwnd) {
         const std::vector<std::uint32_t> green(4, 0x00FF00);
         ASSERT_TRUE(presenterOf(hwnd).present({green, 2, 2, 2}));
     }},
};

TEST_F(Present, WhatTheWindowLostIsDrawnAgain)
{
    const std::uint32_t red = 0xFF0000;
    const std::vector<std::uint32_t> stale(4, 0x123456);
    const std::vector<present::ImageRow> allCleared(2, {red, 0, 0});
    for (const Upset& upset : upsets) {
        SCOPED_TRACE(upset.name);
        const HWND hwnd = createShownWindow();
        inject(hwnd, {.kind = WindowEvent::Kind::resized, .size = {smallWidth, smallHeight}});
        present::Presenter presenter = presenterOf(hwnd);
        ASSERT_TRUE(presenter.present({stale, 2, 2, 2, allCleared}));
        upset.act(hwnd);
        ASSERT_TRUE(presenter.present({stale, 2, 2, 2, allCleared}));
        for (auto [x, y] : {std::pair{0, 0}, {20, 15}, {smallWidth - 1, smallHeight - 1}})
            EXPECT_EQ(shownPixel(hwnd, x, y), red) << x << "," << y;
        DestroyWindow(hwnd);
        takePosted();
    }
}

TEST_F(Present, HiddenOrMinimisedWindowShowsNothing)
{
    const HWND hwnd = createWindow();
    const std::vector<std::uint32_t> white(4, 0xFFFFFF), red(4, 0xFF0000);
    present::Presenter presenter = presenterOf(hwnd);
    EXPECT_TRUE(presenter.present({white, 2, 2, 2}));
    EXPECT_TRUE(lastFrame(user32::windowId(hwnd)).pixels.empty()) << "hidden";

    ShowWindow(hwnd, SW_SHOWNORMAL);
    ASSERT_TRUE(presenter.present({white, 2, 2, 2}));
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(presenter.present({red, 2, 2, 2}));
    EXPECT_EQ(shownPixel(hwnd, 10, 10), 0xFFFFFFu) << "minimised";
}

TEST_F(Present, ImageLargerThanItsPixelsIsRefused)
{
    const HWND hwnd = createShownWindow();
    const std::vector<std::uint32_t> pixels(5);
    present::Presenter presenter = presenterOf(hwnd);
    EXPECT_FALSE(presenter.present({pixels, 2, 3, 2}));
    EXPECT_FALSE(presenter.present({pixels, 3, 1, 2}));
    EXPECT_TRUE(presenter.present({pixels, 1, 3, 2}));
}

}  // namespace
}  // namespace test
