// The exact rate of a display mode from its timings, for the frame clock where the display does
// not pace frames itself.
#include "x11/randr_refresh.h"

#include <gtest/gtest.h>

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

}  // namespace
