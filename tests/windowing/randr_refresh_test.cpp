// The exact rate of a display mode from its timings, for the frame clock where the display does
// not pace frames itself, and the monitor whose rate a window follows.
#include "x11/randr_refresh.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <vector>

namespace {

struct ModeCase {
    const char* name;
    windowing::ModeTimings mode;
    double hz;
};

TEST(ModeRefreshRateTest, IsTheDotClockOverTheWholeFrame)
{
    const ModeCase cases[] = {
        // 1920 × 1080 at 148.5 MHz ÷ 1.001, as a "59.94 Hz" television mode runs.
        {"1080p at 59.94", {148'351'648, 2200, 1125, false, false}, 59.94006},
        {"1080p at 60", {148'500'000, 2200, 1125, false, false}, 60.0},
        {"1280 × 1024 at 75", {135'000'000, 1688, 1066, false, false}, 75.02469},
        {"1080i: two fields a frame", {74'250'000, 2200, 1125, true, false}, 60.0},
        {"320 × 200 double-scanned", {25'175'000, 800, 525, false, true}, 29.97024},
    };
    for (const ModeCase& c : cases) {
        const std::optional<double> rate = windowing::modeRefreshRate(c.mode);
        ASSERT_TRUE(rate) << c.name;
        EXPECT_NEAR(*rate, c.hz, 1e-4) << c.name;
    }
}

TEST(ModeRefreshRateTest, IsUnknownWhenATimingIsZero)
{
    // Xvfb's modes have no timings at all.
    EXPECT_FALSE(windowing::modeRefreshRate({0, 1280, 1024, false, false}));
    EXPECT_FALSE(windowing::modeRefreshRate({148'500'000, 0, 1125, false, false}));
    EXPECT_FALSE(windowing::modeRefreshRate({148'500'000, 2200, 0, false, false}));
}

// Two monitors side by side, 60 Hz and 30 Hz, and a window in a window manager's frame: its
// position relative to that frame is a few pixels whichever monitor the frame is on, so only its
// position on the root window tells which monitor's rate it follows.
TEST(RateUnderWindowTest, FollowsTheCrtcUnderTheWindowsCentreOnTheRootWindow)
{
    const std::vector<windowing::CrtcShown> twoMonitors = {
        {{0, 0, 1920, 1080}, 60.0},
        {{1920, 0, 2560, 1600}, 30.0},
    };
    struct Case {
        const char* name;
        std::int16_t parentX, parentY;  // GetGeometry's, in the frame
        std::int16_t rootX, rootY;      // TranslateCoordinates' to the root
        std::vector<windowing::CrtcShown> crtcs;
        std::optional<double> hz;
    };
    const Case cases[] = {
        {"framed on the first monitor", 1, 20, 1, 20, twoMonitors, 60.0},
        {"framed on the second monitor", 1, 20, 2001, 120, twoMonitors, 30.0},
        {"unframed on the second monitor", 2000, 100, 2000, 100, twoMonitors, 30.0},
        {"straddling, its centre on the second", 1, 20, 1600, 20, twoMonitors, 30.0},
        {"straddling, its centre on the first", 1, 20, 1400, 20, twoMonitors, 60.0},
        {"off every monitor: the first's", 1, 20, 5000, 3000, twoMonitors, 60.0},
        {"on a monitor of unknown rate: another's",
         1,
         20,
         2001,
         120,
         {{{0, 0, 1920, 1080}, 60.0}, {{1920, 0, 2560, 1600}, std::nullopt}},
         60.0},
        {"no rate known (Xvfb)", 1, 20, 1, 20, {{{0, 0, 1920, 1080}, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        xcb_get_geometry_reply_t geometry{};
        geometry.x = c.parentX;
        geometry.y = c.parentY;
        geometry.width = 784;
        geometry.height = 561;
        xcb_translate_coordinates_reply_t origin{};
        origin.dst_x = c.rootX;
        origin.dst_y = c.rootY;
        windowing::RateUnderWindow choice(windowing::windowOnRoot(geometry, origin));
        for (const windowing::CrtcShown& crtc : c.crtcs)
            choice.offer(crtc);
        EXPECT_EQ(choice.rate(), c.hz) << c.name;
    }
}

}  // namespace
