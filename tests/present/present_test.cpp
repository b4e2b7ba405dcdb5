// Frames shown in a window under SDL's dummy driver, read back from the window surface.
#include "test_window.h"
#include <present.h>
#include <sdl_window.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {
namespace {

using Present = WindowTest;

// Reads one pixel of the window surface as XRGB8888.
std::uint32_t surfacePixel(HWND hwnd, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow(hwnd));
    std::uint32_t raw = 0;
    std::memcpy(&raw,
                static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                sizeof raw);
    Uint8 r, g, b;
    SDL_GetRGB(raw, surface->format, &r, &g, &b);
    return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

TEST_F(Present, SameSizeImageIsCopiedPixelForPixel)
{
    const HWND hwnd = createWindow();
    const int width = 784, height = 561;
    std::vector<std::uint32_t> pixels(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<std::uint32_t>(x << 12 | y);

    ASSERT_TRUE(
        present::Presenter(user32::sdlWindowId(hwnd)).present({pixels, width, height, width}));
    for (auto [x, y] : {std::pair{0, 0}, {783, 0}, {1, 1}, {400, 300}, {783, 560}})
        EXPECT_EQ(surfacePixel(hwnd, x, y), static_cast<std::uint32_t>(x << 12 | y))
            << x << "," << y;
}

TEST_F(Present, ImageIsStretchedOverTheWholeClientArea)
{
    const HWND hwnd = createWindow();
    // 2x2 quadrants in rows 3 pixels apart; the third column must never show.
    const std::uint32_t junk = 0xABCDEF;
    const std::vector<std::uint32_t> pixels = {0xFF0000, 0x00FF00, junk, 0x0000FF, 0xFFFFFF, junk};
    present::Presenter presenter(user32::sdlWindowId(hwnd));
    ASSERT_TRUE(presenter.present({pixels, 2, 2, 3}));
    EXPECT_EQ(surfacePixel(hwnd, 0, 0), 0xFF0000u);
    EXPECT_EQ(surfacePixel(hwnd, 391, 279), 0xFF0000u);
    EXPECT_EQ(surfacePixel(hwnd, 783, 0), 0x00FF00u);
    EXPECT_EQ(surfacePixel(hwnd, 0, 560), 0x0000FFu);
    EXPECT_EQ(surfacePixel(hwnd, 783, 560), 0xFFFFFFu);

    // After a resize SDL makes a new window surface; the image fills that one.
    SDL_SetWindowSize(sdlWindow(hwnd), 300, 200);
    takePosted();
    ASSERT_TRUE(presenter.present({pixels, 2, 2, 3}));
    EXPECT_EQ(SDL_GetWindowSurface(sdlWindow(hwnd))->w, 300);
    EXPECT_EQ(surfacePixel(hwnd, 299, 199), 0xFFFFFFu);
    EXPECT_EQ(surfacePixel(hwnd, 0, 199), 0x0000FFu);
}

TEST_F(Present, RowsShowTheirFillOutsideTheirRange)
{
    const HWND hwnd = createWindow();
    const std::uint32_t stale = 0x123456, drawn = 0x00FF00, black = 0x000000;
    const std::vector<std::uint32_t> pixels = {drawn, drawn, stale, stale};  // 2x2: row 1 is stale
    present::Presenter presenter(user32::sdlWindowId(hwnd));
    const auto show = [&](std::vector<present::ImageRow> rows) {
        ASSERT_TRUE(presenter.present({pixels, 2, 2, 2, rows}));
    };
    // Frame by frame row 0 switches between drawn, cleared and half drawn; each frame must show
    // its own state, and row 1 its fill.
    show({{black, 0, 2}, {black, 0, 0}});
    EXPECT_EQ(surfacePixel(hwnd, 5, 5), drawn);
    EXPECT_EQ(surfacePixel(hwnd, 5, 555), black);
    show({{black, 0, 0}, {black, 0, 0}});
    EXPECT_EQ(surfacePixel(hwnd, 5, 5), black);
    show({{black, 1, 2}, {black, 0, 0}});
    EXPECT_EQ(surfacePixel(hwnd, 5, 5), black);
    EXPECT_EQ(surfacePixel(hwnd, 783, 5), drawn);
    EXPECT_EQ(surfacePixel(hwnd, 783, 560), black);
}

// Only the rectangles that changed reach the window surface: pixels outside them are left as they
// were, even where something else drew on the surface meanwhile.
TEST_F(Present, OnlyWhatChangedIsDrawn)
{
    const HWND hwnd = createWindow();
    const int width = 784, height = 561;  // the client area: one image pixel a window pixel
    const std::uint32_t black = 0x000000, green = 0x00FF00, marker = 0x0000FF;
    const std::vector<std::uint32_t> pixels(width * height, green);
    std::vector<present::ImageRow> rows(height + 1, {black, 0, 0});  // one more than needed
    present::Presenter presenter(user32::sdlWindowId(hwnd));
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));

    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow(hwnd));
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xFF));
    rows[100] = {black, 10, 20};  // something drawn on row 100
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));
    EXPECT_EQ(surfacePixel(hwnd, 10, 100), green);
    EXPECT_EQ(surfacePixel(hwnd, 9, 100), marker);
    EXPECT_EQ(surfacePixel(hwnd, 20, 100), marker);
    EXPECT_EQ(surfacePixel(hwnd, 10, 99), marker);

    rows[100] = {black, 15, 16};  // the old drawing must be erased, its columns included
    ASSERT_TRUE(presenter.present({pixels, width, height, width, rows}));
    EXPECT_EQ(surfacePixel(hwnd, 10, 100), black);
    EXPECT_EQ(surfacePixel(hwnd, 15, 100), green);
    EXPECT_EQ(surfacePixel(hwnd, 30, 100), marker);
}

// What can happen to a window between two presents that leaves its surface not showing the last
// frame: each must make the next present draw everything again. A new surface may or may not get
// the old one's address; either way it is a new surface.
constexpr int smallWidth = 40, smallHeight = 30;

struct Upset {
    const char* name;
    void (*act)(HWND hwnd);
};

const Upset upsets[] = {
    {"a new surface at the same address and size",
     [](HWND hwnd) {
         SDL_Window* sdl = sdlWindow(hwnd);
         SDL_SetWindowSize(sdl, 300, 200);
         SDL_SetWindowSize(sdl, smallWidth, smallHeight);
     }},
    {"an exposure",
     [](HWND hwnd) {
         SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow(hwnd));
         SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0xFF));  // lost pixels
         pushWindowEvent(hwnd, SDL_WINDOWEVENT_EXPOSED);
     }},
    {"another presenter",
     [](HWND hwnd) {
         const std::vector<std::uint32_t> green(4, 0x00FF00);
         ASSERT_TRUE(present::Presenter(user32::sdlWindowId(hwnd)).present({green, 2, 2, 2}));
     }},
};

TEST_F(Present, WhatTheWindowLostIsDrawnAgain)
{
    const std::uint32_t red = 0xFF0000;
    const std::vector<std::uint32_t> stale(4, 0x123456);
    const std::vector<present::ImageRow> allCleared(2, {red, 0, 0});
    for (const Upset& upset : upsets) {
        SCOPED_TRACE(upset.name);
        const HWND hwnd = createWindow();
        SDL_SetWindowSize(sdlWindow(hwnd), smallWidth, smallHeight);
        present::Presenter presenter(user32::sdlWindowId(hwnd));
        ASSERT_TRUE(presenter.present({stale, 2, 2, 2, allCleared}));
        upset.act(hwnd);
        ASSERT_TRUE(presenter.present({stale, 2, 2, 2, allCleared}));
        for (auto [x, y] : {std::pair{0, 0}, {20, 15}, {smallWidth - 1, smallHeight - 1}})
            EXPECT_EQ(surfacePixel(hwnd, x, y), red) << x << "," << y;
        DestroyWindow(hwnd);
        takePosted();
    }
}

TEST_F(Present, MinimisedWindowShowsNothing)
{
    const HWND hwnd = createWindow();
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow(hwnd));
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 1, 2, 3));
    ShowWindow(hwnd, SW_MINIMIZE);
    const std::vector<std::uint32_t> pixels(4, 0xFFFFFF);
    EXPECT_TRUE(present::Presenter(user32::sdlWindowId(hwnd)).present({pixels, 2, 2, 2}));
    EXPECT_EQ(surfacePixel(hwnd, 10, 10), 0x010203u);
}

TEST_F(Present, ImageLargerThanItsPixelsIsRefused)
{
    const HWND hwnd = createWindow();
    const std::vector<std::uint32_t> pixels(5);
    present::Presenter presenter(user32::sdlWindowId(hwnd));
    EXPECT_FALSE(presenter.present({pixels, 2, 3, 2}));
    EXPECT_FALSE(presenter.present({pixels, 3, 1, 2}));
    EXPECT_TRUE(presenter.present({pixels, 1, 3, 2}));
}

}  // namespace
}  // namespace test
