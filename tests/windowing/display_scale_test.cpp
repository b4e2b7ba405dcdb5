// The desktop's scale as X resources and CONEVIEW_SCALE give it, and sizes between the program's
// units and device pixels.
#include "display_scale.h"
#include "geometry_printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace windowing {
namespace {

using namespace std::string_view_literals;

struct Case {
    std::string_view given;
    std::optional<double> scale;
    bool problem;  // said on stderr
};

TEST(DisplayScale, XftDpiInTheResourcesGivesTheScale)
{
    const Case cases[] = {
        {"", std::nullopt, false},
        {"Xft.antialias:\t1\nXcursor.size:\t24\n", std::nullopt, false},
        {"Xft.dpi:\t96\n", 1.0, false},
        {"Xft.dpi:\t144\n", 1.5, false},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0, false},
        {"Xft.dpi: 120", 1.25, false},
        {"  Xft.dpi  :  168.0 \r\n", 1.75, false},
        {"Xft.dpix:\t192\nXft.dpi:\t192\n", 2.0, false},  // another name that begins alike
        {"*Xft.dpi:\t192\n", std::nullopt, false},        // a pattern, not the resource
        {"Xft.dpi:\t0\n", std::nullopt, true},
        {"Xft.dpi:\t-96\n", std::nullopt, true},
        {"Xft.dpi:\t96000000\n", std::nullopt, true},
        {"Xft.dpi:\t1e400\n", std::nullopt, true},
        {"Xft.dpi:\tnan\n", std::nullopt, true},
        {"Xft.dpi:\tbig\n", std::nullopt, true},
        {"Xft.dpi:\t192dpi\n", std::nullopt, true},
        {"Xft.dpi:\n", std::nullopt, true},
        {"Xft.dpi:\t\xff\xfe\0\x01"sv, std::nullopt, true},
        {"\0\0\0\xff\n\n"sv, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.given) << '"');
        const ScaleReading reading = scaleFromResources(c.given);
        EXPECT_EQ(reading.scale, c.scale);
        EXPECT_EQ(!reading.problem.empty(), c.problem) << reading.problem;
    }
}

TEST(DisplayScale, TheSettingIsANumberFromAHalfToFour)
{
    const Case cases[] = {
        {"1", 1.0, false},
        {"1.5", 1.5, false},
        {" 2 ", 2.0, false},
        {"0.5", 0.5, false},
        {"4", 4.0, false},
        {"0", std::nullopt, true},
        {"-2", std::nullopt, true},
        {"4.5", std::nullopt, true},
        {"1,5", std::nullopt, true},
        {"two", std::nullopt, true},
        {"150%", std::nullopt, true},
        {"inf", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.given << '"');
        const ScaleReading reading = scaleFromSetting(c.given);
        EXPECT_EQ(reading.scale, c.scale);
        EXPECT_EQ(!reading.problem.empty(), c.problem);
    }
}

TEST(DisplayScale, SizesRoundToTheNearestPixelBothWays)
{
    struct Sizes {
        double scale;
        ClientSize units;
        ClientSize device;
    };
    // openbox's client area of the program's 800 × 600 window at the desktop's usual scales.
    const Sizes table[] = {
        {1, {784, 561}, {784, 561}},
        {1.25, {784, 561}, {980, 701}},
        {1.5, {784, 561}, {1176, 842}},
        {2, {784, 561}, {1568, 1122}},
        {0.5, {3, 1}, {2, 1}},                          // never below a pixel
        {4, {20000, 2147483647}, {80000, 2147483647}},  // never beyond an int
    };
    for (const Sizes& s : table) {
        SCOPED_TRACE(testing::Message() << "scale " << s.scale);
        EXPECT_EQ(toDevice(s.units, s.scale), s.device);
        if (s.scale >= 1 && s.device.height < std::numeric_limits<int>::max()) {
            EXPECT_EQ(toUnits(s.device, s.scale), s.units);
        }
    }
    // What the window manager makes of the window is reported in units, to the nearest.
    EXPECT_EQ(toUnits({1001, 701}, 2), (ClientSize{501, 351}));
    EXPECT_EQ(toUnits({1000, 700}, 1.5), (ClientSize{667, 467}));
    EXPECT_EQ(toUnits({1, 1}, 4), (ClientSize{1, 1}));
}

}  // namespace
}  // namespace windowing
