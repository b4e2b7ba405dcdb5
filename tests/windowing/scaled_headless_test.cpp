// The headless window system at the scale CONEVIEW_SCALE=1.5 gives, set before the tests run and
// read once by the driver: a window's device pixels against the program's units, in sizes, in
// what the window manager reports, and in the frame the presenter lays over the window.
#include "geometry_printers.h"
#include "headless/headless_driver.h"
#include "reference_stretch.h"

#include <gtest/gtest.h>

#include <present.h>

#include <cstdlib>
#include <vector>

namespace windowing {
namespace {

using Kind = WindowEvent::Kind;
using present::PresentMode;

// Before main(), so before anything reads the setting.
const bool scaleSet = setenv("CONEVIEW_SCALE", "1.5", 1) == 0;

// The sizes the window manager reported, in order.
std::vector<ClientSize> reportedSizes(HeadlessDriver& driver)
{
    std::vector<ClientSize> sizes;
    driver.takeEvents([&](const WindowEvent& e) {
        if (e.kind == Kind::resized)
            sizes.push_back(e.size);
    });
    return sizes;
}

// What the window shows once the presenter has shown the image in it.
headless::Frame shownImage(HeadlessDriver& driver, WindowId window, const PixelImage& image)
{
    present::Presenter presenter(
        present::own(driver.makePresentBackend(window, PresentMode::immediate)),
        PresentMode::immediate);
    EXPECT_TRUE(presenter.present({image.pixels, image.width, image.height, image.width}));
    return driver.findWindow(window)->shown;
}

TEST(ScaledHeadlessWindow, HasItsUnitsTimesTheScaleInDevicePixels)
{
    ASSERT_TRUE(scaleSet);
    ASSERT_EQ(scaleSetting(), 1.5);
    HeadlessDriver driver;
    const WindowId window = driver.createWindow({"t", {784, 561}, {}, true});
    EXPECT_EQ(driver.clientSize(window), (ClientSize{784, 561}));
    EXPECT_EQ(driver.findWindow(window)->info.deviceSize, (ClientSize{1176, 842}));
    driver.setWindowState(window, WindowState::normal);
    EXPECT_TRUE(reportedSizes(driver).empty()) << "showing it is no resize";

    // The back buffer's 800 × 600, blended over the device pixels at this fractional scale.
    PixelImage image{800, 600, std::vector<std::uint32_t>(800 * 600)};
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            image.pixels[y * 800 + x] = ((x / 3 + y / 2) % 2) ? 0xFF2000u : 0x10FFE0u;
    const headless::Frame frame = shownImage(driver, window, image);
    ASSERT_EQ(frame.width, 1176);
    ASSERT_EQ(frame.height, 842);
    EXPECT_LE(largestChannelDifference({frame.width, frame.height, frame.pixels},
                                       referenceStretch(image, 1176, 842, true)),
              1);
}

TEST(ScaledHeadlessWindow, ReportsWhatTheWindowManagerDidInUnits)
{
    HeadlessDriver driver;
    const WindowId window = driver.createWindow({"t", {784, 561}, {}, true});
    driver.setWindowState(window, WindowState::normal);
    driver.inject({.kind = Kind::resized, .window = window, .size = {1000, 700}});
    EXPECT_EQ(reportedSizes(driver), (std::vector<ClientSize>{{667, 467}}));
    EXPECT_EQ(driver.clientSize(window), (ClientSize{667, 467}));

    // Maximised to the screen's 1024 × 768 device pixels, and back to the size before.
    driver.setWindowState(window, WindowState::maximised);
    EXPECT_EQ(reportedSizes(driver), (std::vector<ClientSize>{{683, 512}}));
    driver.setWindowState(window, WindowState::normal);
    EXPECT_EQ(reportedSizes(driver), (std::vector<ClientSize>{{667, 467}}));
    EXPECT_EQ(driver.findWindow(window)->info.deviceSize, (ClientSize{1000, 700}));

    const PixelImage white{2, 2, std::vector<std::uint32_t>(4, 0xFFFFFF)};
    const headless::Frame frame = shownImage(driver, window, white);
    EXPECT_EQ(frame.width, 1000);
    EXPECT_EQ(frame.pixels, std::vector<std::uint32_t>(1000 * 700, 0xFFFFFF))
        << "the frame covers the whole window";
}

}  // namespace
}  // namespace windowing
